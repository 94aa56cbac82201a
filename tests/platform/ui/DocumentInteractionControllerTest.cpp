/*
 * Checks the open-in menu of DocumentInteractionController. A controller made for a written file
 * presents the menu from a view and stays listed in controllersShowingMenu after the test drops
 * its own pointer. On sendToApplication it reports to its delegate in order and leaves the list. A
 * controller for a missing file cannot present.
 */
#include "platform/ui/DocumentInteractionController.hpp"
#include "platform/core/Files.hpp"
#include "platform/ui/View.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::DocumentInteractionController;

namespace {

// Records each delegate callback, with the application's name where one is given, so the order of
// calls can be compared.
class OpenInRecorder : public plat::DocumentInteractionControllerDelegate {
public:
    std::vector<std::string> log;
    void documentInteractionControllerWillPresentOpenInMenu(DocumentInteractionController&) override { log.push_back("willPresent"); }
    void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) override { log.push_back("didDismiss"); }
    void willBeginSendingToApplication(DocumentInteractionController&, const std::string& app) override { log.push_back("willSend " + app); }
    void didEndSendingToApplication(DocumentInteractionController&, const std::string& app) override { log.push_back("didSend " + app); }
};

}

TEST(DocumentInteractionController, TheOpenInMenuIsRecordedAndAnApplicationCanBePicked)
{
    auto clip = lctest::testHome() / "clip.m4v";
    ASSERT_TRUE(plat::writeFileAtomically(clip, std::string_view("movie")));
    auto recorder = std::make_shared<OpenInRecorder>();
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    {
        // Made inside a block so that, once the block ends, only the shown menu can keep the
        // controller alive.
        auto controller = DocumentInteractionController::interactionControllerWithURL(clip);
        controller->setDelegate(recorder);
        EXPECT_EQ(controller->name(), "clip.m4v");
        EXPECT_TRUE(controller->presentOpenInMenuFromRect(view->frame(), *view, true));
    }
    auto showing = DocumentInteractionController::controllersShowingMenu();
    ASSERT_EQ(showing.size(), 1u) << "the menu keeps its controller alive";
    EXPECT_EQ(showing[0]->menu()->url, clip);
    EXPECT_EQ(showing[0]->menu()->view, view.get());
    showing[0]->sendToApplication("Photos");
    // The send is announced before the menu is dismissed, and its end is reported after.
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "willPresent", "willSend Photos", "didDismiss", "didSend Photos" }));
    EXPECT_TRUE(DocumentInteractionController::controllersShowingMenu().empty());

    auto missing = DocumentInteractionController::interactionControllerWithURL(lctest::testHome() / "gone.m4v");
    // gone.m4v was never written, so presenting is refused.
    EXPECT_FALSE(missing->presentOpenInMenuFromRect({}, *view, false));
}
