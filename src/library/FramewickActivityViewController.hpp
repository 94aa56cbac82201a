#pragma once

#include "platform/graphics/Rect.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace plat {
class ImageView;
}

// A busy indicator: the frames "Icon_512_00025@2x.png" to
// "Icon_512_00143@2x.png" played in a loop, one pass in five seconds.
class FramewickActivityViewController : public plat::ViewController {
public:
    static constexpr int kFirstFrame = 25;
    static constexpr int kLastFrame = 143;
    static constexpr double kAnimationDuration = 5.0;

    explicit FramewickActivityViewController(const plat::Rect& frame);
    std::string className() const override { return "FramewickActivityViewController"; }

    void prepareActivityViewForDisplay();
    // Both answer yes. Starting puts the picture on top of this screen's view.
    bool startAnimatingSequence();
    // The last frame shown stays.
    bool stopAnimatingSequence();
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    const std::shared_ptr<plat::ImageView>& activityView() const { return m_activityView; }
    void setActivityView(std::shared_ptr<plat::ImageView> view) { m_activityView = std::move(view); }

private:
    std::shared_ptr<plat::ImageView> m_activityView;
};
