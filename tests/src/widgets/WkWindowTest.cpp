/*
 * Checks that WkWindow posts one notification for each shake phase, named after the motion hook
 * and sent by the window, including a shake that a subview reports.
 */
#include "src/widgets/WkWindow.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/Event.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WkWindow, PostsEachShakePhase)
{
    auto window = std::make_shared<WkWindow>(plat::Rect { 0, 0, 320, 480 });
    auto child = std::make_shared<plat::View>(plat::Rect { 0, 0, 10, 10 });
    window->addSubview(child);
    std::vector<std::string> posted;
    // nullopt observes every notification name, but only those sent by this window.
    auto observer = plat::NotificationCenter::defaultCenter().addObserver(std::nullopt, window.get(),
        [&](const plat::Notification& notification) { posted.push_back(notification.name); });

    plat::Event shake(plat::Event::Type::Motion, plat::Event::Subtype::MotionShake, 0);
    window->motionBegan(&shake);
    // A view's hooks pass the shake up to the window.
    child->motionEnded(&shake);
    window->motionCancelled(&shake);
    EXPECT_EQ(posted, (std::vector<std::string> { "motionBegan", "motionEnded", "motionCancelled" }));
    // The observer must be removed because its lambda captures the local posted vector.
    plat::NotificationCenter::defaultCenter().removeObserver(observer);
}

}
