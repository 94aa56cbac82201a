/*
 * Shows a still picture, or its highlighted one when highlighted and set, or cycles animation
 * frames on a repeating timer. Every change goes through show, which sets the layer's contents and
 * scale. showStill does nothing while the timer exists, so setting a still picture mid-animation
 * waits until it stops.
 */
#include "platform/ui/ImageView.hpp"

#include "platform/core/RunLoop.hpp"

namespace plat {

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(Image image, Image highlightedImage)
    : ImageView(Rect { { 0, 0 }, image.size() })
{
    m_highlightedImage = std::move(highlightedImage);
    setImage(std::move(image));
}

ImageView::~ImageView()
{
    if (m_timer)
        m_timer->invalidate();
}

void ImageView::show(const Image& image)
{
    layer()->setContents(image);
    // An empty image's own scale is not used; the layer takes 1.
    layer()->setContentsScale(image.isEmpty() ? 1 : image.scale());
}

void ImageView::showStill()
{
    if (!isAnimating())
        show(m_highlighted && !m_highlightedImage.isEmpty() ? m_highlightedImage : m_image);
}

void ImageView::setImage(Image image)
{
    m_image = std::move(image);
    showStill();
}

void ImageView::setHighlightedImage(Image image)
{
    m_highlightedImage = std::move(image);
    showStill();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    showStill();
}

void ImageView::setAnimationImages(std::vector<Image> images)
{
    m_animationImages = std::move(images);
    if (m_animationImages.empty())
        stopAnimating();
}

const Image& ImageView::displayedImage() const
{
    return layer()->contents();
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image.size();
}

void ImageView::startAnimating()
{
    if (isAnimating() || m_animationImages.empty())
        return;
    const double count = double(m_animationImages.size());
    // Ten frames over 2 s last 0.2 s each; with no duration, each frame lasts 1/30 s whatever the
    // count.
    const double frameTime = m_animationDuration > 0 ? m_animationDuration / count : 1.0 / 30;
    m_frame = 0;
    m_passes = 0;
    show(m_animationImages.front());
    // The timer holds the view weakly; the destructor invalidates it as well.
    std::weak_ptr<View> weak = weak_from_this();
    m_timer = Timer::scheduled(frameTime, true, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<ImageView>(weak.lock()))
            self->advanceFrame();
    });
}

void ImageView::advanceFrame()
{
    // With 3 frames and a repeat count of 2, the sixth tick ends the second pass and stops the
    // animation, leaving frame 2 or the still picture.
    if (++m_frame >= m_animationImages.size()) {
        ++m_passes;
        if (m_animationRepeatCount > 0 && m_passes >= m_animationRepeatCount) {
            stopAnimating();
            return;
        }
        m_frame = 0;
    }
    show(m_animationImages[m_frame]);
}

void ImageView::stopAnimating()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    m_timer = nullptr;
    // A still picture, even one set while the frames ran, comes back; with
    // none the last frame stays.
    if (!m_image.isEmpty())
        showStill();
}

}
