#pragma once

#include "platform/ui/Control.hpp"

namespace plat {

// A row of dots, one per page, the current one bright. A tap left of the
// middle goes one page back, right of it one forward, and reports value
// changed. With deferred display the dots keep showing the old page until
// updateCurrentPageDisplay.
class PageControl : public Control {
public:
    explicit PageControl(const Rect& frame = {});
    std::string className() const override { return "UIPageControl"; }

    int numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_currentPage; }
    // Clamped to the pages there are.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    bool defersCurrentPageDisplay() const { return m_defersCurrentPageDisplay; }
    void setDefersCurrentPageDisplay(bool defers) { m_defersCurrentPageDisplay = defers; }
    void updateCurrentPageDisplay();
    // The page the dots show.
    int displayedPage() const { return m_displayedPage; }

    Size sizeForNumberOfPages(int pages) const;
    void endTracking(const Touch* touch, const Event* event) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    static constexpr double dotDiameter = 6;
    static constexpr double dotSpacing = 10;

private:
    int m_numberOfPages { 0 };
    int m_currentPage { 0 };
    int m_displayedPage { 0 };
    bool m_hidesForSinglePage { false };
    bool m_defersCurrentPageDisplay { false };
};

}
