/*
 * Declares the bolt view, whose flip flag picks which vertex set is drawn.
 */
#pragma once

#include "platform/ui/View.hpp"

// A small lightning-bolt glyph, mirrored when flipped.
class InAppSettingsLightningBolt : public plat::View {
public:
    explicit InAppSettingsLightningBolt(const plat::Rect& frame = {});
    std::string className() const override { return "InAppSettingsLightningBolt"; }

    bool flip() const { return m_flip; }
    void setFlip(bool flip);

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    // The default, false, draws the unmirrored set; setFlip triggers a redraw.
    bool m_flip { false };
};
