#pragma once

#include "platform/ui/View.hpp"

#include <optional>
#include <string>

// One toast notice: a dark rounded square with an optional picture above a
// line or two of white bold text. Each setter re-measures the view.
class WkAlertView : public plat::View {
public:
    WkAlertView();

    std::string className() const override { return "WkAlertView"; }

    const std::optional<std::string>& messageText() const { return m_text; }
    void setMessageText(std::optional<std::string> text);
    const plat::Image& image() const { return m_image; }
    // The empty image for none.
    void setImage(plat::Image image);
    // Where the text is drawn, in the view's own coordinates.
    const plat::Rect& messageRect() const { return m_messageRect; }

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    void adjust();

    plat::Rect m_messageRect;
    std::optional<std::string> m_text;
    plat::Image m_image;
};
