#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/ui/View.hpp"
#include "src/camera/controls/PoPopoverArrowDirection.hpp"
#include "src/camera/controls/PoPopoverContainerViewProperties.hpp"

#include <memory>

// The bubble of a popover: a stretchable background with an arrow on one
// side pointing at the anchor, and the content inside. Rectangles are in the
// presenting view's coordinates until the controller converts the frame.
class PoPopoverContainerView : public plat::View {
public:
    PoPopoverContainerView(plat::Size size, const plat::Rect& anchorRect, const plat::Rect& displayArea,
        unsigned permittedArrowDirections, std::shared_ptr<PoPopoverContainerViewProperties> properties);
    std::string className() const override { return "PoPopoverContainerView"; }

    void updatePositionWithAnchorRect(const plat::Rect& anchorRect, const plat::Rect& displayArea, unsigned permittedArrowDirections);

    const std::shared_ptr<plat::View>& contentView() const { return m_contentView; }
    void setContentView(std::shared_ptr<plat::View> view);
    unsigned arrowDirection() const { return m_arrowDirection; }

    // The geometry, in the view's own coordinates once framed.
    plat::Size correctedSize() const { return m_correctedSize; }
    const plat::Rect& bgRect() const { return m_bgRect; }
    const plat::Rect& arrowRect() const { return m_arrowRect; }
    plat::Point offset() const { return m_offset; }
    plat::Point arrowOffset() const { return m_arrowOffset; }
    const plat::Image& bgImage() const { return m_bgImage; }
    const plat::Image& arrowImage() const { return m_arrowImage; }
    const std::shared_ptr<PoPopoverContainerViewProperties>& properties() const { return m_properties; }
    plat::Rect contentRect() const;
    plat::Size contentSize() const { return contentRect().size; }

    // Only the content takes touches: the arrow and the margins let them
    // through to whatever lies below.
    bool pointInside(plat::Point point, const plat::Event* event) override;
    void touchesBegan(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*) override { }
    void touchesMoved(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*) override { }
    void touchesEnded(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*) override { }
    void touchesCancelled(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*) override { }
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    void setProperties(std::shared_ptr<PoPopoverContainerViewProperties> properties);
    void determineGeometryForSize(plat::Size size, const plat::Rect& anchorRect, const plat::Rect& displayArea,
        unsigned permittedArrowDirections);
    void initFrame();

    plat::Size m_correctedSize;
    std::shared_ptr<PoPopoverContainerViewProperties> m_properties;
    plat::Image m_bgImage;
    plat::Rect m_bgRect;
    plat::Image m_arrowImage;
    plat::Rect m_arrowRect;
    std::shared_ptr<plat::View> m_contentView;
    unsigned m_arrowDirection { PoPopoverArrowDirectionUnknown };
    plat::Point m_offset;
    plat::Point m_arrowOffset;
};
