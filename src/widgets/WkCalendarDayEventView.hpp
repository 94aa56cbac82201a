#pragma once

#include "platform/core/Date.hpp"
#include "src/widgets/TapDetectingView.hpp"

#include <optional>
#include <string>

// One event box of the day timeline: a translucent rounded balloon with a
// vertical two-colour gradient, the title in bold and, where it fits, the
// location below. The timeline reads the times to place it.
class WkCalendarDayEventView : public TapDetectingView {
public:
    explicit WkCalendarDayEventView(const plat::Rect& frame = {});

    static std::shared_ptr<WkCalendarDayEventView> eventViewWithFrame(const plat::Rect& frame,
        std::optional<long long> id, std::optional<plat::Date> startDate, std::optional<plat::Date> endDate,
        std::optional<std::string> title, std::optional<std::string> location);

    std::string className() const override { return "WkCalendarDayEventView"; }

    const std::optional<long long>& id() const { return m_id; }
    void setId(std::optional<long long> id) { m_id = id; }
    const std::optional<plat::Date>& startDate() const { return m_startDate; }
    void setStartDate(std::optional<plat::Date> date) { m_startDate = date; }
    const std::optional<plat::Date>& endDate() const { return m_endDate; }
    void setEndDate(std::optional<plat::Date> date) { m_endDate = date; }
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    const std::optional<std::string>& location() const { return m_location; }
    void setLocation(std::optional<std::string> location) { m_location = std::move(location); }

    const plat::Color& balloonColorTop() const { return m_balloonColorTop; }
    void setBalloonColorTop(const plat::Color& color);
    // Unset: a darker shade of the top colour.
    const std::optional<plat::Color>& balloonColorBottom() const { return m_balloonColorBottom; }
    void setBalloonColorBottom(std::optional<plat::Color> color);
    const plat::Color& textColor() const { return m_textColor; }
    void setTextColor(const plat::Color& color) { m_textColor = color; }

    // The bottom colour the gradient ends in.
    plat::Color effectiveBalloonColorBottom() const;
    // Whether the balloon is one flat colour (the bottom was set to the top
    // colour itself) shown through the background colour.
    bool isFlat() const { return m_flat; }

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    std::optional<long long> m_id;
    std::optional<plat::Date> m_startDate;
    std::optional<plat::Date> m_endDate;
    std::optional<std::string> m_title;
    std::optional<std::string> m_location;
    plat::Color m_balloonColorTop { plat::Color::purpleColor() };
    std::optional<plat::Color> m_balloonColorBottom;
    plat::Color m_textColor { plat::Color::whiteColor() };
    bool m_flat { false };
};
