#pragma once

#include "src/widgets/WkGradientView.hpp"

#include "platform/graphics/Image.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {
class GraphicsContext;
class ImageView;
class Label;
}

// The built-in empty-state icons, by code; any other code is the star.
enum WkEmptyViewImage {
    WkEmptyViewImageChatBubble = 0,
    WkEmptyViewImageClock,
    WkEmptyViewImageCompass,
    WkEmptyViewImageEye,
    WkEmptyViewImageHeart,
    WkEmptyViewImageMovieClip,
    WkEmptyViewImageNote,
    WkEmptyViewImagePhotos,
    WkEmptyViewImagePictureFrame,
    WkEmptyViewImageSearch,
    WkEmptyViewImageSign,
    WkEmptyViewImageStar,
    WkEmptyViewImageStopwatch,
    WkEmptyViewImageKey,
    WkEmptyViewImageMalePerson,
    WkEmptyViewImageTelevision,
};

// What a list shows when it has nothing to show: a light grey gradient, a
// large grey icon a little above the middle, a bold title and a subtitle.
class WkEmptyView : public WkGradientView {
public:
    // `mask` gives the icon's shape (its alpha); it is shaded grey here.
    WkEmptyView(const plat::Rect& frame, const plat::Image& mask, std::optional<std::string> title,
        std::optional<std::string> subtitle);
    WkEmptyView(const plat::Rect& frame, int emptyViewImage, std::optional<std::string> title,
        std::optional<std::string> subtitle);
    // The star, with empty texts.
    explicit WkEmptyView(const plat::Rect& frame = {});
    std::string className() const override { return "WkEmptyView"; }

    void layoutSubviews() override;

    // The icon becomes the image's shaded silhouette; an empty image empties it.
    void setImage(const plat::Image& image);
    void setEmptyImage(int emptyViewImage);

    // The built-in icon's file, "@2x" on a screen of scale 2 or more.
    static std::string predefinedImagePath(int emptyViewImage);
    static plat::Image predefinedImage(int emptyViewImage);
    // The image's shape in the icon gradient, one point lower over a soft
    // shadow, two points taller than the image; empty for an empty image.
    static plat::Image maskedImageWithImage(const plat::Image& image);

    const std::shared_ptr<plat::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<plat::Label>& subtitleLabel() const { return m_subtitleLabel; }
    const std::shared_ptr<plat::ImageView>& imageView() const { return m_imageView; }

private:
    std::shared_ptr<plat::Label> m_titleLabel;
    std::shared_ptr<plat::Label> m_subtitleLabel;
    std::shared_ptr<plat::ImageView> m_imageView;
};

// Drawing helpers of the empty view (WkEmptyViewCategory).
namespace WkEmptyViewCategory {

// A vertical gradient of evenly spread colours from y 0 to the rect's
// height, clipped to the rect and carried on past both ends.
void drawGradientInRect(plat::GraphicsContext& context, const plat::Rect& rect, const std::vector<plat::Color>& colors);
// The gradient painted inside the image's shape in the rect.
void drawMaskedGradientInRect(plat::GraphicsContext& context, const plat::Image& image, const plat::Rect& rect,
    const std::vector<plat::Color>& colors);

}
