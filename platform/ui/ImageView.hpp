#pragma once

#include "platform/ui/View.hpp"

namespace plat {

class Timer;

// Shows a picture in its layer, placed by the content mode; or plays a
// list of pictures frame by frame on the run loop's clock. Stopping keeps
// the frame last shown. Takes no touches.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    // As large as the image.
    explicit ImageView(Image image, Image highlightedImage = {});
    ~ImageView() override;
    std::string className() const override { return "UIImageView"; }

    const Image& image() const { return m_image; }
    void setImage(Image image);
    const Image& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(Image image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    const std::vector<Image>& animationImages() const { return m_animationImages; }
    void setAnimationImages(std::vector<Image> images);
    // One pass over every frame; 0 means 1/30 s per frame.
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds) { m_animationDuration = seconds; }
    // Passes to play; 0 repeats for ever.
    int animationRepeatCount() const { return m_animationRepeatCount; }
    void setAnimationRepeatCount(int count) { m_animationRepeatCount = count; }
    // Starting while playing changes nothing.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer != nullptr; }

    // What the layer shows now.
    const Image& displayedImage() const;
    Size sizeThatFits(Size size) const override;

private:
    void show(const Image& image);
    void showStill();
    void advanceFrame();

    Image m_image;
    Image m_highlightedImage;
    bool m_highlighted { false };
    std::vector<Image> m_animationImages;
    double m_animationDuration { 0 };
    int m_animationRepeatCount { 0 };
    std::shared_ptr<Timer> m_timer;
    std::size_t m_frame { 0 };
    int m_passes { 0 };
};

}
