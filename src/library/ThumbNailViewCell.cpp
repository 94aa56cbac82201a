/*
 * Shows one clip's picture inside a grid cell. Setting an image asks for a new layout, and the
 * layout makes the image view cover the content view when the picture is larger than it on either
 * axis.
 */
#include "src/library/ThumbNailViewCell.hpp"

#include "platform/ui/ImageView.hpp"

#include <algorithm>
#include <cmath>

ThumbNailViewCell::ThumbNailViewCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier)
    : GvGridViewCell(frame, std::move(reuseIdentifier))
    , m_imageView(std::make_shared<plat::ImageView>(plat::Rect {}))
{
    // The image view starts with an empty frame; layoutSubviews or the caller gives it its size.
    contentView()->addSubview(m_imageView);
}

const plat::Image& ThumbNailViewCell::image() const
{
    return m_imageView->image();
}

void ThumbNailViewCell::setImage(plat::Image image)
{
    m_imageView->setImage(std::move(image));
    setNeedsLayout();
}

void ThumbNailViewCell::layoutSubviews()
{
    GvGridViewCell::layoutSubviews();
    // An empty image counts as size zero, which always fits and leaves the current frame as it is.
    const plat::Size imageSize = m_imageView->image().isEmpty() ? plat::Size {} : m_imageView->image().size();
    const plat::Size bounds = contentView()->bounds().size;
    if (imageSize.width <= bounds.width && imageSize.height <= bounds.height)
        return;
    // In the platform's 32-bit float geometry, so that a ratio such as
    // 1.16 floors to whole points as it does there.
    const float ratio = std::max(float(bounds.width) / float(imageSize.width), float(bounds.height) / float(imageSize.height));
    const float width = std::floor(float(imageSize.width) * ratio);
    const float height = std::floor(float(imageSize.height) * ratio);
    const float x = std::floor((float(bounds.width) - width) * 0.5f);
    const float y = std::floor((float(bounds.height) - height) * 0.5f);
    m_imageView->setFrame({ x, y, width, height });
}
