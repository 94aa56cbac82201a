#pragma once

#include "src/library/grid/GvGridViewCell.hpp"

#include "platform/graphics/Image.hpp"

#include <filesystem>
#include <memory>

namespace plat {
class ImageView;
}

// A grid cell that shows one clip's thumbnail, filling the cell.
class ThumbNailViewCell : public GvGridViewCell {
public:
    ThumbNailViewCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "ThumbNailViewCell"; }

    const plat::Image& image() const;
    void setImage(plat::Image image);
    const std::shared_ptr<plat::ImageView>& imageView() const { return m_imageView; }
    // The clip whose picture the cell shows, so that a picture made later
    // finds the cell that still shows that clip.
    const std::filesystem::path& clip() const { return m_clip; }
    void setClip(std::filesystem::path clip) { m_clip = std::move(clip); }

    // A thumbnail larger than the content view on either axis is scaled to
    // cover it, centred; a smaller one keeps its frame.
    void layoutSubviews() override;

private:
    std::shared_ptr<plat::ImageView> m_imageView;
    std::filesystem::path m_clip;
};
