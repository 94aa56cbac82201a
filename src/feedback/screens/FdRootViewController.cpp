/*
 * Runs the connecting screen shown before any feedback screen: a "Connecting" label, a Cancel
 * button and a spinner. On appearing it checks, in order, for internet access, a stored token, the
 * client configuration in FdSession and a current user, and sends only the requests still needed.
 * Replies come back through Relay objects and each one may call pushNextView. pushNextView moves
 * on only once the session holds what it needs and this screen is still alone on the navigation
 * stack. An auth error drops the stored token, raises m_tokenGeneration and starts again from a
 * new request token. Any reply still carrying the old generation is then ignored.
 */
#include "src/feedback/screens/FdConnectScreens.hpp"

#include "platform/core/Log.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/NavigationController.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdSuggestion.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

// Carries the connecting screen's requests, each stamped with the token
// generation it was sent in, so a late reply to a request signed with a
// token already dropped is told apart. It holds the screen weakly: a reply
// that finds the screen gone does nothing.
class FdRootViewController::Relay : public FdToken::Delegate,
                                    public FdUser::Delegate,
                                    public FdClientConfig::Delegate,
                                    public FdSuggestion::Delegate {
public:
    // The generation is fixed when the relay is made and never changes, so it always names the
    // token round its request was signed in.
    Relay(std::weak_ptr<FdRootViewController> screen, int generation)
        : m_screen(std::move(screen))
        , m_generation(generation)
    {
    }
    void didRetrieveRequestToken(const std::shared_ptr<FdToken>& token) override
    {
        if (auto screen = m_screen.lock())
            screen->didRetrieveRequestToken(token);
    }
    void didCreateUser(const std::shared_ptr<FdUser>& user) override
    {
        if (auto screen = m_screen.lock())
            screen->didCreateUser(user);
    }
    void didRetrieveClientConfig(const std::shared_ptr<FdClientConfig>& config) override
    {
        if (auto screen = m_screen.lock())
            screen->didRetrieveClientConfig(config);
    }
    void didRetrieveCurrentUser(const std::shared_ptr<FdUser>& user) override
    {
        if (auto screen = m_screen.lock())
            screen->didRetrieveCurrentUser(user);
    }
    void didRetrieveUserSuggestions(const FdSuggestions& suggestions) override
    {
        if (auto screen = m_screen.lock())
            screen->didRetrieveUserSuggestions(suggestions);
    }
    void didReceiveError(const plat::Error& error) override
    {
        if (auto screen = m_screen.lock())
            screen->didReceiveError(error, m_generation);
    }

private:
    std::weak_ptr<FdRootViewController> m_screen;
    int m_generation;
};

FdRootViewController::FdRootViewController(std::string viewToLoad)
    : m_viewToLoad(std::move(viewToLoad))
{
}

std::shared_ptr<FdRootViewController::Relay> FdRootViewController::relay()
{
    // Every request gets a fresh relay stamped with the current generation. For example, relays
    // made before m_tokenGeneration went from 0 to 1 still report 0.
    return std::make_shared<Relay>(weakSelf<FdRootViewController>(), m_tokenGeneration);
}

void FdRootViewController::requestToken() { FdToken::getRequestTokenWithDelegate(relay()); }
void FdRootViewController::requestClientConfig() { FdClientConfig::getWithDelegate(relay()); }

// The bar is hidden before the base loadView runs, so the screen is built without it.
void FdRootViewController::loadView()
{
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
    FdBaseViewController::loadView();

    auto view = std::make_shared<plat::View>(contentFrameWithNavBar(false));
    view->setBackgroundColor(fdGroupTableBackgroundColor());
    // Everything is placed around the screen's middle. With a height of 480, the label sits at y
    // 250, the button at y 280 and the spinner's center at y 180.
    const double width = FdClientConfig::getScreenWidth();
    const double height = FdClientConfig::getScreenHeight();

    auto label = std::make_shared<plat::Label>(plat::Rect { 0, height / 2 + 10, width, 20 });
    label->setBackgroundColor(plat::Color::clearColor());
    label->setFont(plat::Font::systemFont(15));
    label->setTextColor(plat::Color::darkGrayColor());
    label->setTextAlignment(plat::TextAlignment::Center);
    label->setText(fdLocalized("Connecting to Ideawell"));
    view->addSubview(label);

    // Centers an 80-wide button: with a width of 320, x is (320 - 80) / 2 = 120.
    auto cancel = std::make_shared<plat::Button>(plat::Rect { (width - 80) / 2, height / 2 + 40, 80, 20 });
    cancel->setTitle(fdLocalized("Cancel"), plat::Control::Normal);
    cancel->titleLabel()->setFont(plat::Font::systemFont(12));
    cancel->setTitleColor(plat::Color::darkGrayColor(), plat::Control::Normal);
    cancel->setBackgroundColor(plat::Color::withRed(0.9, 0.9, 0.9, 1.0));
    cancel->layer()->setCornerRadius(6);
    // The button's action holds the screen weakly, so the button does not keep a closed screen
    // alive.
    auto weak = weakSelf<FdRootViewController>();
    cancel->addTarget([weak](plat::Control&, const plat::Event*) {
        if (auto self = weak.lock())
            self->dismissIdeawell();
    },
        plat::Control::TouchUpInside);
    view->addSubview(cancel);

    auto spinner = std::make_shared<plat::ActivityIndicatorView>(plat::ActivityIndicatorView::Style::WhiteLarge);
    spinner->setCenter({ width / 2, height / 2 - 60 });
    view->addSubview(spinner);
    spinner->startAnimating();

    setView(view);
}

void FdRootViewController::viewWillAppear(bool)
{
    FdSession& session = FdSession::currentSession();
    auto* navigation = navigationController();
    if (!FdNetworkUtils::hasInternetAccess()) {
        // The bar comes back so that Close can be reached.
        if (navigation)
            navigation->setNavigationBarHidden(false, false);
        m_noConnectionView = std::make_shared<plat::ImageView>(fdImageNamed("uv_error_connection.png"));
        m_noConnectionView->setFrame(view()->frame());
        m_noConnectionView->setContentMode(plat::View::ContentMode::Center);
        m_noConnectionView->setBackgroundColor(plat::Color::withRed(0.78, 0.80, 0.83, 1.0));
        m_noConnectionView->setClipsToBounds(true);
        view()->addSubview(m_noConnectionView);
        return;
    }
    if (!FdToken::exists()) {
        requestToken();
        return;
    }
    // A stored token but no configuration: the stored token is installed, then the configuration
    // and the current user are requested at once. Their replies may arrive in either order.
    if (!session.clientConfig()) {
        session.setCurrentToken(FdToken::initWithExisting());
        requestClientConfig();
        FdUser::retrieveCurrentUser(relay());
        return;
    }
    // The configuration is known but the user is not, so only the user is fetched.
    if (!session.user()) {
        session.setCurrentToken(FdToken::initWithExisting());
        FdUser::retrieveCurrentUser(relay());
        return;
    }
    // Session already complete: no request is needed.
    pushNextView();
}

void FdRootViewController::viewWillDisappear(bool)
{
    // Screens pushed after this one show the navigation bar.
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
}

void FdRootViewController::didRetrieveRequestToken(const std::shared_ptr<FdToken>& token)
{
    // A reply without a token leaves nothing to sign with: the screen stays,
    // and Cancel leaves.
    if (!token)
        return;
    FdSession& session = FdSession::currentSession();
    session.setCurrentToken(token);
    const auto& config = session.config();
    // SSO token first, then GUID with email. With neither, no user is made and the visitor goes on
    // anonymously with only the configuration requested.
    if (config && config->ssoToken())
        FdUser::findOrCreateWithSsoToken(*config->ssoToken(), relay());
    else if (config && config->email())
        FdUser::findOrCreateWithGUID(config->guid(), config->email(), config->displayName(), relay());
    else
        requestClientConfig();
}

void FdRootViewController::didCreateUser(const std::shared_ptr<FdUser>& user)
{
    FdSession& session = FdSession::currentSession();
    // Without a user the visitor goes on as an anonymous one: a token kept
    // for nobody would make every later opening wait for a user.
    if (user) {
        session.setUser(user);
        // The token is stored only once a user exists for it.
        if (const auto& token = session.currentToken())
            token->persist();
    }
    requestClientConfig();
}

void FdRootViewController::didRetrieveClientConfig(const std::shared_ptr<FdClientConfig>&)
{
    // Set when the user arrived before the configuration; the ideas could not be asked for then.
    if (m_userSuggestionsWaitForConfig) {
        m_userSuggestionsWaitForConfig = false;
        if (auto user = std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user()))
            requestUserSuggestions(*user);
    }
    // Returns early by itself if the session is not yet complete.
    pushNextView();
}

void FdRootViewController::didRetrieveCurrentUser(const std::shared_ptr<FdUser>& user)
{
    if (!user)
        return;
    FdSession& session = FdSession::currentSession();
    session.setUser(user);
    // The two replies race: before the configuration no forum is known, and
    // asking in a forum that does not exist would fail the whole visit.
    if (!session.clientConfig()) {
        m_userSuggestionsWaitForConfig = true;
        return;
    }
    // Without a forum there are no ideas to wait for.
    if (!requestUserSuggestions(*user))
        pushNextView();
}

// Returns true only when a request was sent and a reply will come. False means there is no
// configuration or no forum.
bool FdRootViewController::requestUserSuggestions(const FdUser& user)
{
    const auto& config = FdSession::currentSession().clientConfig();
    if (!config || !config->forum())
        return false;
    FdSuggestion::getWithForumAndUser(*config->forum(), user, relay());
    return true;
}

void FdRootViewController::didRetrieveUserSuggestions(const FdSuggestions& suggestions)
{
    if (auto user = std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user()))
        user->didLoadSuggestions(suggestions);
    // The user's ideas are loaded before the next screen opens.
    pushNextView();
}

void FdRootViewController::pushNextView()
{
    FdSession& session = FdSession::currentSession();
    // Ready means a configuration exists, plus a user whenever a token is stored. With no stored
    // token, as on the anonymous path, no user is needed.
    if ((FdToken::exists() && !session.user()) || !session.clientConfig())
        return;
    auto* navigation = navigationController();
    // Several replies call this. Once a screen has been pushed the stack holds more than one
    // controller, so a later call does nothing instead of pushing twice.
    if (!navigation || navigation->viewControllers().size() != 1)
        return;
    navigation->setNavigationBarHidden(false, false);
    // Any other value of m_viewToLoad pushes nothing and leaves this screen showing.
    if (m_viewToLoad == "welcome") {
        navigation->pushViewController(std::make_shared<FdWelcomeViewController>(), true);
    } else if (m_viewToLoad == "suggestions") {
        // Replacing the stack puts the welcome screen under the list, so Back leads there and not
        // to this screen.
        navigation->setViewControllers({ std::make_shared<FdWelcomeViewController>(),
                                           std::make_shared<FdSuggestionListViewController>(session.clientConfig()->forum()) },
            true);
    } else if (m_viewToLoad == "new_ticket") {
        std::vector<std::shared_ptr<plat::ViewController>> screens { std::make_shared<FdWelcomeViewController>() };
        // With no newTicket maker registered, only the welcome screen is shown.
        if (const auto& newTicket = FdScreenMakers::shared().newTicket)
            screens.push_back(newTicket());
        navigation->setViewControllers(std::move(screens), true);
    }
}

// Errors reported without a generation take the current one, so they are never treated as stale.
void FdRootViewController::didReceiveError(const plat::Error& error) { didReceiveError(error, m_tokenGeneration); }

void FdRootViewController::didReceiveError(const plat::Error& error, int tokenGeneration)
{
    // Example: two requests sent with generation 0 both fail. The first drops the token, raises
    // the generation to 1 and asks for a new token. The second arrives with 0, which differs from
    // 1, so it returns.
    if (isAuthError(error)) {
        // The other request signed with a token already dropped: the road
        // has started again and this answer says nothing new.
        if (tokenGeneration != m_tokenGeneration)
            return;
        if (FdToken::exists()) {
            FdToken::remove();
            // The rejected token signs nothing more.
            FdSession::currentSession().setCurrentToken(nullptr);
            ++m_tokenGeneration;
            requestToken();
            return;
        }
        // An auth error with no stored token cannot be cured by a new token. The alert's dismissal
        // closes the whole feedback flow through alertViewDidDismissWithButtonIndex.
        auto alert = std::make_shared<plat::AlertView>(fdLocalized("Error"), fdLocalized("This application didn't configure Ideawell properly"),
            std::weak_ptr<plat::AlertViewDelegate>(as<plat::AlertViewDelegate>()), fdLocalized("OK"));
        alert->show();
        return;
    }
    FdBaseViewController::didReceiveError(error);
}

// Whichever button is pressed, the flow closes.
void FdRootViewController::alertViewDidDismissWithButtonIndex(plat::AlertView&, int) { dismissIdeawell(); }
