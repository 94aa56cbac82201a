#pragma once

// The feedback client opened over a host screen on a window, against the
// loopback service, with the network's reachability forced and the clock
// stepped by hand.

#include "platform/net/NetworkReachability.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/Ideawell.hpp"
#include "src/feedback/json/FdJson.hpp"
#include "src/feedback/screens/FdConnectScreens.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"
#include "tests/support/FeedbackTestService.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace fdscreens {

using Service = lctest::FeedbackTestService;

class ForcedReachability : public plat::ReachabilityFlagSource {
public:
    bool online { true };
    std::optional<std::uint32_t> flagsFor(const plat::ReachabilityTarget&) override
    {
        return online ? plat::NetworkReachability::kReachable : 0u;
    }
};

struct DismissalCounter : IdeawellDelegate {
    int dismissals { 0 };
    void userVoiceWasDismissed() override { ++dismissals; }
};

struct Client {
    lctest::VirtualClock clock;
    Service service;
    std::shared_ptr<ForcedReachability> network { std::make_shared<ForcedReachability>() };
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 }) };
    std::shared_ptr<plat::ViewController> host { std::make_shared<plat::ViewController>() };
    DismissalCounter delegate;

    Client()
    {
        plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::Portrait);
        plat::Screen::mainScreen().setBounds({ 0, 0, 320, 480 });
        plat::NetworkReachability::setFlagSource(network);
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        Ideawell::setDelegate(&delegate);
        // The signed-in user of plain http replies is 9; what it supports.
        service.plain.route("/api/v1/forums/12/users/9/suggestions.json",
            [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(R"({"suggestions":[]})", 200, "application/json"); });
    }
    ~Client()
    {
        // Usage reports still on their way are let finish before the
        // service goes.
        lctest::pumpUntil([] { return false; }, 0.2);
        plat::NetworkReachability::setFlagSource(nullptr);
        Ideawell::setDelegate(nullptr);
    }

    // As the application runs: a phone on its side, 480 × 320, no status bar.
    void turnOnItsSide()
    {
        plat::Application::sharedApplication().setStatusBarHidden(true);
        plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
        plat::Screen::mainScreen().setBounds({ 0, 0, 480, 320 });
        window->setFrame({ 0, 0, 480, 320 });
        host->view()->setFrame(plat::Screen::mainScreen().applicationFrame());
    }

    static std::shared_ptr<FdConfig> anonymous() { return FdConfig::configWithSite(Service::kSite, Service::kConsumerKey, Service::kConsumerSecret); }

    void open(std::shared_ptr<FdConfig> config = anonymous())
    {
        Ideawell::presentIdeawellInterfaceForParentViewController(*host, config);
        settle();
    }
    std::shared_ptr<plat::NavigationController> navigation() const
    {
        return std::dynamic_pointer_cast<plat::NavigationController>(host->presentedViewController());
    }
    template<typename Screen>
    std::shared_ptr<Screen> top() const
    {
        auto shown = navigation();
        return shown ? std::dynamic_pointer_cast<Screen>(shown->topViewController()) : nullptr;
    }
    std::size_t depth() const { return navigation() ? navigation()->viewControllers().size() : 0; }

    // Animations and transitions end, replies that are in are delivered.
    void settle(double seconds = 1)
    {
        clock.advance(seconds);
        lctest::pumpUntil([] { return false; }, 0.05);
        window->layoutIfNeeded();
    }
    // Replies come over loopback in real time; the clock moves between looks.
    bool waitFor(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 200; ++i) {
            if (lctest::pumpUntil(condition, 0.05))
                return true;
            clock.advance(0.5);
            window->layoutIfNeeded();
        }
        return condition();
    }
    // Waits for every request so far to be answered and delivered.
    void drain()
    {
        std::size_t seen = service.requestLog().size();
        for (int quiet = 0; quiet < 4;) {
            settle(0.5);
            std::size_t now = service.requestLog().size();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
    }
    // Paths of the signed requests, in order ("GET /api/v1/client.json -> 200").
    std::vector<std::string> requestPaths() const
    {
        std::vector<std::string> paths;
        for (std::string line : service.requestLog()) {
            auto scheme = line.find("://");
            auto path = line.find('/', scheme + 3);
            auto query = line.find_first_of("? ", path);
            auto status = line.rfind(" -> ");
            paths.push_back(line.substr(0, line.find(' ')) + " " + line.substr(path, query - path) + line.substr(status));
        }
        return paths;
    }
    std::shared_ptr<plat::AlertView> alert() const { return plat::AlertView::topAlert(); }

    // The composited window, kept as an artifact.
    plat::Image screenshot(const std::string& name)
    {
        window->layoutIfNeeded();
        auto shot = lctest::testHome() / name;
        plat::Error error;
        EXPECT_TRUE(plat::Compositor::writePNG(*window, shot, 1, &error)) << name << " " << error.code;
        std::filesystem::copy_file(shot, lctest::artifactsDir() / name, std::filesystem::copy_options::overwrite_existing);
        return plat::Image::fromFile(shot).value_or(plat::Image());
    }
};

inline std::shared_ptr<FdSuggestion> idea(const std::string& json) { return std::make_shared<FdSuggestion>(JSONValue(json).value()); }
inline std::shared_ptr<FdClientConfig> clientConfig(const std::string& json) { return std::make_shared<FdClientConfig>(JSONValue(json).value()); }

// Signed in as Ann, with no ideas of her own.
inline void signInAsAnn()
{
    auto user = std::make_shared<FdUser>(JSONValue(R"({"id":8,"name":"Ann","email":"someone@example.com"})").value());
    user->didLoadSuggestions(FdSuggestions {});
    FdSession::currentSession().setUser(user);
}

// An idea's comments pushed onto the client's stack, their comment field
// tapped open and "First!" typed into it.
inline std::shared_ptr<FdCommentListViewController> typeACommentOnAnIdea(Client& client)
{
    auto comments = std::make_shared<FdCommentListViewController>(idea(lctest::FeedbackTestService::ideaJson(2)));
    client.navigation()->pushViewController(comments, false);
    client.settle();
    EXPECT_TRUE(client.waitFor([&] { return comments->allCommentsRetrieved(); }));
    auto header = comments->viewForHeaderInSection(*comments->tableView(), 0);
    auto field = std::dynamic_pointer_cast<plat::TextField>(header->subviews().front());
    EXPECT_TRUE(field);
    if (field)
        plat::TouchInjector(*client.window).tap(field->convertRectToView(field->bounds(), nullptr).center());
    client.settle();
    plat::Keyboard::sharedInstance().typeText("First!");
    return comments;
}

}
