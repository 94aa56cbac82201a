/*
 * Draws and handles one month as a seven-column grid of day tiles, padded with greyed days of the
 * neighbouring months so every row is full. The constructor derives the first weekday, the month's
 * length, today's day and the leading days of the previous month, then sizes the view to the rows
 * needed. drawRect paints the tiles, numbers and marks. selectDay and touches move one selection
 * image, holding a day label and a dot, over the chosen tile, and touches report the choice
 * through the action. rangeOfDatesInMonthGrid gives the first and last dates such a grid shows.
 */
#include "src/widgets/WkCalendarMonthTiles.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "src/widgets/WkCalendarDateCategory.hpp"
#include "src/widgets/WkDateCategory.hpp"
#include "src/widgets/WkGlobal.hpp"
#include "src/widgets/WkImageCategory.hpp"

#include <algorithm>
#include <cmath>

namespace {

const plat::Color kCalendarInk = plat::Color::withRed(59 / 255.0, 73 / 255.0, 88 / 255.0, 1);
const plat::Color kGreyInk = plat::Color::withRed(144 / 255.0, 152 / 255.0, 162 / 255.0, 1);

const char* const kDateTile = "Widgetry.bundle/Images/calendar/Month Calendar Date Tile.png";
const char* const kTodayTile = "Widgetry.bundle/Images/calendar/Month Calendar Today Tile.png";
const char* const kTodaySelectedTile = "Widgetry.bundle/Images/calendar/Month Calendar Today Selected Tile.png";
const char* const kSelectedTile = "Widgetry.bundle/Images/calendar/Month Calendar Date Tile Selected.png";
const char* const kGreyTile = "Widgetry.bundle/Images/calendar/Month Calendar Date Tile Gray.png";

plat::Image bundleImage(const char* path)
{
    return plat::Image::fromFile(WkGlobal::fullBundlePath(path)).value_or(plat::Image {});
}

int leadingFor(int firstWeekday, bool startOnSunday)
{
    // Counts the columns before day 1. On a Sunday-first grid, weekday 1 takes the first column,
    // so weekday 4 gives 3. On a Monday-first grid, weekday 1 moves to the last column with 6
    // leading, and weekday 4 gives 2.
    if (startOnSunday)
        return firstWeekday - 1;
    return firstWeekday == 1 ? 6 : firstWeekday - 2;
}

WkDateInformation gmtInformation(plat::Date date)
{
    return WkCategory::dateInformationWithTimeZone(date, plat::TimeZone::gmt());
}

plat::Date gmtDate(WkDateInformation information)
{
    // Zeroes the time fields so the result is midnight GMT. A failed conversion yields a default
    // Date.
    information.hour = information.minute = information.second = 0;
    return WkCategory::dateFromDateInformation(information, plat::TimeZone::gmt()).value_or(plat::Date {});
}

std::string number(int value)
{
    return std::to_string(value);
}

}

std::pair<plat::Date, plat::Date> WkCalendarMonthTiles::rangeOfDatesInMonthGrid(plat::Date date, bool startOnSunday)
{
    WkDateInformation information = gmtInformation(date);
    information.day = 1;
    const plat::Date first = gmtDate(information);
    const int weekday = gmtInformation(first).weekday;
    const plat::Date previous = WkCalendarCategory::previousMonth(first);
    const plat::Date next = WkCalendarCategory::nextMonth(first);
    // The day count from the previous month's first to this first is the previous month's length.
    const int previousLength = WkCategory::daysBetweenDate(previous, first);

    plat::Date start = first;
    const int leading = leadingFor(weekday, startOnSunday);
    if (leading > 0) {
        WkDateInformation startInformation = gmtInformation(previous);
        // The range starts on the earliest leading day: a 30-day previous month with 3 leading
        // columns starts on day 28.
        startInformation.day = previousLength - leading + 1;
        start = gmtDate(startInformation);
    }

    WkDateInformation lastInformation = gmtInformation(first);
    // The last day of the month is the day count from this first to the next month's first.
    lastInformation.day = WkCategory::daysBetweenDate(first, next);
    const plat::Date last = gmtDate(lastInformation);
    const int lastWeekday = gmtInformation(last).weekday;
    int trailing;
    // Counts the next month's days needed to end the last row. On a Monday-first grid, weekday 1
    // closes the row, so a last day on weekday 4 needs 4 more. On a Sunday-first grid, weekday 7
    // closes it.
    if (startOnSunday)
        trailing = lastWeekday == 7 ? 0 : 7 - lastWeekday;
    else
        trailing = lastWeekday == 1 ? 0 : 8 - lastWeekday;

    plat::Date end = last;
    if (trailing > 0) {
        WkDateInformation endInformation = gmtInformation(first);
        // The month is advanced by hand, rolling 12 over to month 1 of the next year.
        endInformation.month += 1;
        if (endInformation.month > 12) {
            endInformation.month = 1;
            ++endInformation.year;
        }
        endInformation.day = trailing;
        end = gmtDate(endInformation);
    }
    return { start, end };
}

WkCalendarMonthTiles::WkCalendarMonthTiles(plat::Date month, std::vector<bool> marks, bool startOnSunday)
    : View(plat::Rect {})
    , m_marks(std::move(marks))
    , m_startOnSunday(startOnSunday)
    , m_monthDate(month)
{
    // The weekday is taken from the given date itself, so the date must be the first of its month
    // for the grid to line up.
    const WkDateInformation monthInformation = gmtInformation(month);
    m_firstWeekday = monthInformation.weekday;
    m_daysInMonth = WkCategory::daysBetweenDate(WkCalendarCategory::nextMonth(month), month);

    const WkDateInformation now = WkCategory::dateInformation(plat::Date::now());
    // Today is read in the device time zone and compared with the GMT month. The value -5 marks
    // any other month and never equals a real day.
    m_today = (now.month == monthInformation.month && now.year == monthInformation.year) ? now.day : -5;

    const int previousLength = WkCategory::daysBetweenDate(WkCalendarCategory::previousMonth(month), month);
    const int leading = leadingTiles();
    if (leading > 0) {
        // Leading tiles show the previous month's last days, for example 28 to 30 for a 30-day
        // month with 3 leading tiles.
        m_firstOfPrev = previousLength - leading + 1;
        m_lastOfPrev = previousLength;
    }

    // The view is 320 wide and as tall as its rows plus one point.
    setFrame({ 0, 1, 320, rows() * kTileHeight + 1 });
    // The day label and dot live inside the selection image, so they move with it.
    selectedImageView()->addSubview(currentDay());
    selectedImageView()->addSubview(dot());
}

int WkCalendarMonthTiles::leadingTiles() const
{
    return leadingFor(m_firstWeekday, m_startOnSunday);
}

int WkCalendarMonthTiles::rows() const
{
    // Rounds cells up to whole rows: 2 leading tiles and 31 days give 39 / 7, which is 5 rows.
    return (leadingTiles() + m_daysInMonth + 6) / 7;
}

plat::Rect WkCalendarMonthTiles::rectForCellAtIndex(int index) const
{
    // Cells fill left to right, then down, each 6 points below its row's top.
    return { (index % 7) * kTileWidth, (index / 7) * kTileHeight + 6, 47, 45 };
}

const std::shared_ptr<plat::ImageView>& WkCalendarMonthTiles::selectedImageView()
{
    if (!m_selectedImageView)
        m_selectedImageView = std::make_shared<plat::ImageView>(
            WkCategory::imageNamedTK("Widgetry.bundle/Images/calendar/Month Calendar Date Tile Selected"));
    return m_selectedImageView;
}

const std::shared_ptr<plat::Label>& WkCalendarMonthTiles::currentDay()
{
    if (!m_currentDay) {
        plat::Rect frame = selectedImageView()->bounds();
        // The label is lifted 2 points. Its text "1" is replaced on each selection.
        frame.origin.y -= 2;
        m_currentDay = std::make_shared<plat::Label>(frame);
        m_currentDay->setText("1");
        m_currentDay->setTextColor(plat::Color::whiteColor());
        m_currentDay->setBackgroundColor(plat::Color::clearColor());
        m_currentDay->setFont(plat::Font::boldSystemFont(22));
        m_currentDay->setTextAlignment(plat::TextAlignment::Center);
        m_currentDay->setShadowColor(plat::Color::darkGrayColor());
        m_currentDay->setShadowOffset({ 0, -1 });
    }
    return m_currentDay;
}

const std::shared_ptr<plat::Label>& WkCalendarMonthTiles::dot()
{
    if (!m_dot) {
        // The dot sits 29 points down and is 31 points shorter than the tile, in its lower part.
        plat::Rect frame = selectedImageView()->bounds();
        frame.origin.y += 29;
        frame.size.height -= 31;
        m_dot = std::make_shared<plat::Label>(frame);
        m_dot->setText("•");
        m_dot->setTextColor(plat::Color::whiteColor());
        m_dot->setBackgroundColor(plat::Color::clearColor());
        m_dot->setFont(plat::Font::boldSystemFont(18));
        m_dot->setTextAlignment(plat::TextAlignment::Center);
        m_dot->setShadowColor(plat::Color::darkGrayColor());
        m_dot->setShadowOffset({ 0, -1 });
    }
    return m_dot;
}

bool WkCalendarMonthTiles::markAt(int cell) const
{
    // A short marks array leaves the cells past its end unmarked.
    return cell >= 0 && static_cast<std::size_t>(cell) < m_marks.size() && m_marks[static_cast<std::size_t>(cell)];
}

void WkCalendarMonthTiles::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    // The blank tile is repeated over the whole bounds first, and skipped if the image did not
    // load.
    const plat::Image tile = bundleImage(kDateTile);
    if (!tile.isEmpty()) {
        const plat::Rect box = bounds();
        for (double y = 0; y < box.height(); y += kTileHeight)
            for (double x = 0; x < box.width(); x += kTileWidth)
                context.drawImageInRect(tile, { x, y, kTileWidth, kTileHeight });
    }

    const int leading = leadingTiles();
    // The today tile is drawn under the numbers, 7 points above the cell rect.
    if (m_today >= 1) {
        plat::Rect rect = rectForCellAtIndex(leading + m_today - 1);
        rect.origin.y -= 7;
        context.drawImageInRect(bundleImage(kTodayTile), rect);
    }

    const plat::Font numberFont = plat::Font::boldSystemFont(22);
    const plat::Font markFont = plat::Font::boldSystemFont(18);
    // Numbers fill the cell less 2 points at the bottom, and a mark dot sits 18 points below the
    // cell top. Marks are indexed by cell, so leading and trailing tiles can carry them too.
    auto drawTile = [&](int cell, int day) {
        const plat::Rect rect = rectForCellAtIndex(cell);
        plat::drawInRect(context, number(day), { rect.x(), rect.y(), rect.width(), rect.height() - 2 }, numberFont,
            plat::LineBreakMode::WordWrap, plat::TextAlignment::Center);
        if (markAt(cell))
            plat::drawInRect(context, "•", { rect.x(), rect.y() + 18, rect.width(), 10 }, markFont,
                plat::LineBreakMode::WordWrap, plat::TextAlignment::Center);
    };

    context.setFillColor(kGreyInk);
    // Leading tiles are grey and count up from the previous month's first shown day.
    for (int cell = 0; cell < leading; ++cell)
        drawTile(cell, m_firstOfPrev + cell);

    context.setFillColor(kCalendarInk);
    for (int day = 1; day <= m_daysInMonth; ++day) {
        // Today's number is white on the today tile, and the ink is restored for the next day.
        if (day == m_today) {
            context.setFillColor(plat::Color::whiteColor());
            drawTile(leading + day - 1, day);
            context.setFillColor(kCalendarInk);
        } else {
            drawTile(leading + day - 1, day);
        }
    }

    context.setFillColor(kGreyInk);
    const int filled = leading + m_daysInMonth;
    // Grey days 1, 2 and so on of the next month fill the row to its end. None are drawn when the
    // month ends a row.
    for (int cell = filled, day = 1; cell % 7 != 0; ++cell, ++day)
        drawTile(cell, day);
}

void WkCalendarMonthTiles::useSelectionImage(const char* path, double shadowY, bool special)
{
    currentDay()->setShadowOffset({ 0, shadowY });
    dot()->setShadowOffset({ 0, shadowY });
    selectedImageView()->setImage(bundleImage(path));
    // A special image (today's or grey) is noted so the next plain selection switches back to the
    // ordinary selected tile. While the ordinary one is shown, it is not reloaded.
    m_markWasOnToday = special;
}

void WkCalendarMonthTiles::showSelection(int day, int cell, plat::Point origin)
{
    // Adding again puts the image on top of this view. The dot follows the cell's mark.
    addSubview(selectedImageView());
    currentDay()->setText(number(day));
    if (markAt(cell))
        selectedImageView()->addSubview(dot());
    else
        dot()->removeFromSuperview();
    plat::Rect frame = selectedImageView()->frame();
    frame.origin = origin;
    selectedImageView()->setFrame(frame);
}

void WkCalendarMonthTiles::selectDay(int day)
{
    m_selectedDay = day;
    m_selectedPortion = 1;
    // The variable pre counts the leading tiles. The column comes out one lower than the cell's
    // own, so a day in the last column gives -1 with a row one too high: with pre 2, day 5 gives
    // 7, row 1 and column -1.
    const int pre = m_firstOfPrev >= 0 ? m_lastOfPrev - m_firstOfPrev + 1 : 0;
    int row = (day + pre) / 7;
    const int column = (day + pre) % 7 - 1;

    // Selecting by day does not call the action.
    if (day == m_today)
        useSelectionImage(kTodaySelectedTile, 1, true);
    else if (m_markWasOnToday)
        useSelectionImage(kSelectedTile, -1, false);

    // The cell is computed before the row is corrected, because -1 plus 7 already gives cell 6.
    // The row then drops to 0, and x 276 places the image in the last column.
    const int cell = column + row * 7;
    if (column == -1)
        --row;
    showSelection(day, cell, { column == -1 ? 276 : column * kTileWidth, row * kTileHeight - 1 });
}

std::optional<plat::Date> WkCalendarMonthTiles::dateSelected() const
{
    // Only a day of this month gives a date, built at midnight GMT within the month.
    if (m_selectedDay <= 0 || m_selectedPortion != 1)
        return std::nullopt;
    WkDateInformation information = gmtInformation(m_monthDate);
    information.day = m_selectedDay;
    return gmtDate(information);
}

void WkCalendarMonthTiles::reactToTouch(plat::Point point, bool lifted)
{
    const double height = bounds().height();
    // Touches above or below the grid are ignored. Columns are clamped instead.
    if (point.y > height || point.y < 0)
        return;
    int row = static_cast<int>(point.y / kTileHeight);
    // Columns past either edge count as the edge's day.
    const int column = std::clamp(static_cast<int>(point.x / kTileWidth), 0, 6);
    // A touch on the bottom edge would give a row past the last one, so it is moved into the last
    // row.
    if (row == static_cast<int>(height / kTileHeight))
        --row;

    const int leading = leadingTiles();
    int day;
    int portion;
    // Leading tiles are portion 0 (previous month). Days past the month's length wrap to portion 2
    // (next month): with 2 leading tiles and 30 days, row 4 column 5 gives 32, so day 2 of portion
    // 2.
    if (row == 0 && column < leading) {
        day = column + m_firstOfPrev;
        portion = 0;
    } else {
        day = row * 7 + column - leading + 1;
        portion = 1;
        if (day > m_daysInMonth) {
            day -= m_daysInMonth;
            portion = 2;
        }
    }

    // Neighbouring days use the grey tile and keep the label's current shadow offset.
    if (portion != 1)
        useSelectionImage(kGreyTile, currentDay()->shadowOffset().height, true);
    else if (day == m_today)
        useSelectionImage(kTodaySelectedTile, 1, true);
    else if (m_markWasOnToday)
        useSelectionImage(kSelectedTile, -1, false);

    // The selection follows the finger even when the chosen day has not changed.
    showSelection(day, row * 7 + column, { column * kTileWidth, row * kTileHeight - 1 });

    // Dragging within the same tile fires nothing more.
    if (day == m_selectedDay && portion == m_selectedPortion)
        return;
    // The action may swap this grid out of its calendar.
    const auto keepAlive = shared_from_this();
    // A day of this month is chosen at once, while dragging too, and reported by day alone. A
    // neighbouring day is reported with its portion on release, and only then recorded as
    // selected.
    if (portion == 1) {
        m_selectedDay = day;
        m_selectedPortion = 1;
        if (m_action)
            m_action({ day });
    } else if (lifted) {
        // Only a release on a neighbouring month's day counts; passing over
        // one is not a choice.
        if (m_action)
            m_action({ day, portion });
        m_selectedDay = day;
        m_selectedPortion = portion;
    }
}

void WkCalendarMonthTiles::touchesBegan(const plat::TouchSet& touches, const plat::Event*)
{
    // Only the first touch counts. Only touchesEnded passes lifted, so only a release can choose a
    // neighbouring month's day.
    if (!touches.empty())
        reactToTouch(touches.front()->locationInView(this), false);
}

void WkCalendarMonthTiles::touchesMoved(const plat::TouchSet& touches, const plat::Event*)
{
    if (!touches.empty())
        reactToTouch(touches.front()->locationInView(this), false);
}

void WkCalendarMonthTiles::touchesEnded(const plat::TouchSet& touches, const plat::Event*)
{
    if (!touches.empty())
        reactToTouch(touches.front()->locationInView(this), true);
}
