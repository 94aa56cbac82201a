#include "apps/lenscrest/PlaceholderAppDelegate.hpp"

#include "platform/core/Log.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

namespace {

class PlaceholderView : public plat::View {
public:
    using plat::View::View;

    void drawRect(plat::GraphicsContext& context, const plat::Rect&) override
    {
        const plat::Rect area = bounds();
        context.setFillColor(plat::Color::whiteColor());
        // Rows are placed from the vertical centre. With a height of 768 the centre is 384, so the
        // title spans 324–364, the notice 374–398 and the count 414–438.
        plat::drawInRect(context, "Lenscrest", { 0, area.size.height / 2 - 60, area.size.width, 40 },
            plat::Font::boldSystemFont(30), plat::LineBreakMode::WordWrap, plat::TextAlignment::Center);
        // The light grey fill is not reset, so it colours the count line below as well.
        context.setFillColor(plat::Color::lightGrayColor());
        plat::drawInRect(context, "The camera screen is not built yet.", { 0, area.size.height / 2 - 10, area.size.width, 24 },
            plat::Font::systemFont(16), plat::LineBreakMode::WordWrap, plat::TextAlignment::Center);
        plat::drawInRect(context, plat::format("Touches: %d", m_touches), { 0, area.size.height / 2 + 30, area.size.width, 24 },
            plat::Font::systemFont(16), plat::LineBreakMode::WordWrap, plat::TextAlignment::Center);
    }

    // The count rises once per call, not once per touch in the vector, so two touches ending
    // together add one.
    void touchesEnded(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*) override
    {
        ++m_touches;
        plat::logf("Touches: %d", m_touches);
        setNeedsDisplay();
    }

private:
    int m_touches { 0 };
};

class PlaceholderViewController : public plat::ViewController {
public:
    void loadView() override
    {
        // The view takes the main screen's bounds, matching the window's size.
        auto view = std::make_shared<PlaceholderView>(plat::Screen::mainScreen().bounds());
        view->setBackgroundColor(plat::Color::withRed(0.1, 0.1, 0.12));
        setView(view);
    }
};

}

bool PlaceholderAppDelegate::applicationDidFinishLaunchingWithOptions(plat::Application& application, const plat::Dictionary&)
{
    application.setStatusBarHidden(true);
    m_window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
    m_window->setRootViewController(std::make_shared<PlaceholderViewController>());
    m_window->makeKeyAndVisible();
    application.setIdleTimerDisabled(true);
    plat::log("Lenscrest started; the camera screen is not built yet, a placeholder screen shows instead.");
    return true;
}

void PlaceholderAppDelegate::applicationWillTerminate(plat::Application&)
{
    plat::log("Lenscrest ends.");
}
