/*
 * Fills every empty slot of the shared FdScreenMakers registry with a lambda that builds the
 * matching screen controller. Each slot is checked on its own, so a maker assigned before this
 * call is kept. A second call changes nothing.
 */
#include "src/feedback/screens/FdConnectScreens.hpp"
#include "src/feedback/screens/FdFormScreens.hpp"
#include "src/feedback/screens/FdProfileScreens.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

void fdInstallScreenMakers()
{
    auto& makers = FdScreenMakers::shared();
    if (!makers.info)
        makers.info = [] { return std::make_shared<FdInfoViewController>(); };
    if (!makers.signIn)
        makers.signIn = [] { return std::make_shared<FdSignInViewController>(); };
    if (!makers.newTicket)
        makers.newTicket = [] { return std::make_shared<FdNewTicketViewController>(); };
    if (!makers.profileForUserId) {
        // The profile maker comes in two forms: one takes an id and name, the other a user object.
        // Both build the same controller type.
        makers.profileForUserId = [](std::int64_t userId, const std::string& name) {
            return std::make_shared<FdProfileViewController>(userId, name);
        };
    }
    if (!makers.profileForUser)
        makers.profileForUser = [](const std::shared_ptr<FdUser>& user) { return std::make_shared<FdProfileViewController>(user); };
    if (!makers.newSuggestion) {
        makers.newSuggestion = [](const std::shared_ptr<FdForum>& forum, const std::string& title) {
            return std::make_shared<FdNewSuggestionViewController>(forum, title);
        };
    }
}
