#include "src/library/ThumbNailViewCell.hpp"

#include "platform/ui/ImageView.hpp"

#include <algorithm>
#include <cmath>

ThumbNailViewCell::ThumbNailViewCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier)
    : GvGridViewCell(frame, std::move(reuseIdentifier))
    , m_imageView(std::make_shared<plat::ImageView>(plat::Rect {}))
{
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
    const plat::Size imageSize = m_imageView->image().isEmpty() ? plat::Size {} : m_imageView->image().size();
    const plat::Size bounds = contentView()->bounds().size;
    if (imageSize.width <= bounds.width && imageSize.height <= bounds.height)
        return;
    const double ratio = std::max(bounds.width / imageSize.width, bounds.height / imageSize.height);
    const double width = std::floor(imageSize.width * ratio);
    const double height = std::floor(imageSize.height * ratio);
    m_imageView->setFrame({ std::floor((bounds.width - width) * 0.5), std::floor((bounds.height - height) * 0.5), width, height });
}
