/*
 * Shows a looping frame animation in an image view laid over this controller's view. All frames
 * are loaded in the constructor, so starting and stopping only add the view and switch playback on
 * and off.
 */
#include "src/library/FramewickActivityViewController.hpp"

#include "src/camera/CameraPictures.hpp"

#include "platform/core/Log.hpp"
#include "platform/ui/ImageView.hpp"

FramewickActivityViewController::FramewickActivityViewController(const plat::Rect& frame)
    : m_activityView(std::make_shared<plat::ImageView>(frame))
{
    prepareActivityViewForDisplay();
}

void FramewickActivityViewController::prepareActivityViewForDisplay()
{
    std::vector<plat::Image> frames;
    for (int frame = kFirstFrame; frame <= kLastFrame; ++frame)
        frames.push_back(CameraPictures::pictureNamed(plat::format("Icon_512_%05d@2x.png", frame)));
    m_activityView->setAnimationImages(std::move(frames));
    m_activityView->setAnimationDuration(kAnimationDuration);
    // A repeat count of zero plays the frames until stopAnimatingSequence is called.
    m_activityView->setAnimationRepeatCount(0);
}

bool FramewickActivityViewController::startAnimatingSequence()
{
    m_activityView->startAnimating();
    view()->addSubview(m_activityView);
    return true;
}

bool FramewickActivityViewController::stopAnimatingSequence()
{
    m_activityView->stopAnimating();
    return true;
}

bool FramewickActivityViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    return plat::isLandscape(orientation);
}
