#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::BarButtonItem;
using plat::NavigationController;
using plat::ViewController;
using Log = std::vector<std::string>;

namespace {

class Screen : public ViewController {
public:
    Screen(std::string name, Log& log)
        : m_name(std::move(name))
        , m_log(log)
    {
        setTitle(m_name);
    }
    void viewDidLoad() override { m_log.push_back(m_name + " didLoad"); }
    void viewWillAppear(bool) override { m_log.push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " didDisappear"); }

private:
    std::string m_name;
    Log& m_log;
};

// A window showing a navigation controller, as the key window's root shows it.
struct OnScreen {
    lctest::VirtualClock clock;
    Log log;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    std::shared_ptr<Screen> root = std::make_shared<Screen>("root", log);
    std::shared_ptr<NavigationController> navigation = std::make_shared<NavigationController>(root);

    OnScreen()
    {
        navigation->view()->setFrame(window->bounds());
        window->addSubview(navigation->view());
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        log.clear();
    }
    void finishAnimations()
    {
        clock.advance(1);
        plat::RunLoop::main().runOnce();
    }
};

}

TEST(NavigationController, PushAndPopCallTheLifecycleInOrderAfterTheSlide)
{
    OnScreen screen;
    auto detail = std::make_shared<Screen>("detail", screen.log);
    screen.navigation->pushViewController(detail, true);
    EXPECT_EQ(screen.log, (Log { "detail didLoad", "root willDisappear", "detail willAppear" }));
    EXPECT_EQ(detail->navigationController(), screen.navigation.get());
    screen.finishAnimations();
    EXPECT_EQ(screen.log, (Log { "detail didLoad", "root willDisappear", "detail willAppear", "root didDisappear", "detail didAppear" }));
    EXPECT_EQ(detail->view()->superview(), screen.navigation->view().get());
    EXPECT_EQ(detail->view()->frame(), (plat::Rect { 0, 44, 480, 276 }));
    EXPECT_EQ(screen.root->view()->superview(), nullptr);

    screen.log.clear();
    EXPECT_EQ(screen.navigation->popViewControllerAnimated(false), detail);
    EXPECT_EQ(screen.log, (Log { "detail willDisappear", "root willAppear", "detail didDisappear", "root didAppear" }));
    EXPECT_EQ(detail->navigationController(), nullptr);
    EXPECT_EQ(screen.navigation->popViewControllerAnimated(false), nullptr);
}

TEST(NavigationController, PopToRootTakesEveryScreenAboveAndOnlyTheTopOneDisappears)
{
    OnScreen screen;
    auto second = std::make_shared<Screen>("second", screen.log);
    auto third = std::make_shared<Screen>("third", screen.log);
    screen.navigation->pushViewController(second, false);
    screen.navigation->pushViewController(third, false);
    screen.log.clear();
    auto popped = screen.navigation->popToRootViewControllerAnimated(false);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], second);
    EXPECT_EQ(popped[1], third);
    EXPECT_EQ(screen.log, (Log { "third willDisappear", "root willAppear", "third didDisappear", "root didAppear" }));
    EXPECT_EQ(screen.navigation->viewControllers().size(), 1u);
}

TEST(NavigationController, ASecondPushDuringTheSlideFinishesTheFirst)
{
    OnScreen screen;
    auto second = std::make_shared<Screen>("second", screen.log);
    auto third = std::make_shared<Screen>("third", screen.log);
    screen.navigation->pushViewController(second, true);
    screen.navigation->pushViewController(third, true);
    screen.finishAnimations();
    EXPECT_EQ(screen.log, (Log { "second didLoad", "root willDisappear", "second willAppear", "root didDisappear", "second didAppear",
                              "third didLoad", "second willDisappear", "third willAppear", "second didDisappear", "third didAppear" }));
}

TEST(NavigationController, TheBarShowsTheTopItemWithTheBackButtonAndPressingBackPops)
{
    OnScreen screen;
    auto detail = std::make_shared<Screen>("detail", screen.log);
    int added = 0;
    detail->navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Add, [&](BarButtonItem&) { ++added; }));
    screen.root->navigationItem()->setBackBarButtonItem(std::make_shared<BarButtonItem>(std::string("Clips"), BarButtonItem::Style::Plain));
    auto& bar = *screen.navigation->navigationBar();
    EXPECT_EQ(bar.backButtonTitle(), std::nullopt);
    screen.navigation->pushViewController(detail, false);
    EXPECT_EQ(bar.topItem(), detail->navigationItem());
    EXPECT_EQ(bar.backButtonTitle(), "Clips");
    EXPECT_GT(bar.rightButtonRect().origin.x, bar.titleRect().maxX());
    EXPECT_LT(bar.leftButtonRect().maxX(), bar.titleRect().origin.x);
    EXPECT_TRUE(detail->navigationItem()->rightBarButtonItem()->press());
    EXPECT_EQ(added, 1);

    detail->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Cancel));
    EXPECT_EQ(bar.backButtonTitle(), std::nullopt) << "a left item replaces the back button";
    detail->navigationItem()->setLeftBarButtonItem(nullptr);
    EXPECT_TRUE(bar.pressBackButton());
    screen.finishAnimations();
    EXPECT_EQ(screen.navigation->topViewController(), screen.root);
}

TEST(NavigationController, HidingTheBarsMovesTheContent)
{
    OnScreen screen;
    screen.navigation->setNavigationBarHidden(true);
    EXPECT_EQ(screen.root->view()->frame(), (plat::Rect { 0, 0, 480, 320 }));
    screen.navigation->setToolbarHidden(false);
    EXPECT_EQ(screen.root->view()->frame(), (plat::Rect { 0, 0, 480, 276 }));
    screen.root->setToolbarItems({ std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::FlexibleSpace),
        std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Trash) });
    auto rects = screen.navigation->toolbar()->itemRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_NEAR(rects[1].maxX(), 480 - 6, 1e-9) << "the flexible space pushes the trash button to the right";
}

TEST(ModalPresentation, PresentAndDismissCallTheLifecycleInOrder)
{
    OnScreen screen;
    auto sheet = std::make_shared<Screen>("sheet", screen.log);
    sheet->setModalTransitionStyle(ViewController::ModalTransitionStyle::CrossDissolve);
    bool presented = false;
    screen.root->presentViewController(sheet, true, [&] { presented = true; });
    EXPECT_EQ(screen.log, (Log { "sheet didLoad", "root willDisappear", "sheet willAppear" }));
    EXPECT_FALSE(presented);
    screen.finishAnimations();
    EXPECT_TRUE(presented);
    EXPECT_EQ(screen.log, (Log { "sheet didLoad", "root willDisappear", "sheet willAppear", "root didDisappear", "sheet didAppear" }));
    EXPECT_EQ(screen.root->modalViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), screen.navigation.get());
    EXPECT_EQ(sheet->view()->superview(), screen.window.get());
    EXPECT_EQ(screen.navigation->view()->superview(), nullptr);

    screen.log.clear();
    sheet->dismissModalViewControllerAnimated(true);
    screen.finishAnimations();
    EXPECT_EQ(screen.log, (Log { "sheet willDisappear", "root willAppear", "sheet didDisappear", "root didAppear" }));
    EXPECT_EQ(screen.root->modalViewController(), nullptr);
    EXPECT_EQ(screen.navigation->view()->superview(), screen.window.get());
    EXPECT_EQ(sheet->view()->superview(), nullptr);
}

TEST(ModalPresentation, APresenterThatIsAlreadyPresentingPresentsNothingMore)
{
    OnScreen screen;
    auto first = std::make_shared<Screen>("first", screen.log);
    auto second = std::make_shared<Screen>("second", screen.log);
    screen.root->presentModalViewController(first, false);
    screen.root->presentModalViewController(second, false);
    EXPECT_EQ(screen.root->modalViewController(), first);
    EXPECT_FALSE(second->isViewLoaded());
}
