#pragma once

// Zebra-striped row views of the feedback lists, and the idea row.

#include "platform/ui/View.hpp"

#include <memory>

namespace plat {
class Label;
}
class FdSuggestion;
class FdSuggestionChickletView;

class FdCellViewWithIndex : public plat::View {
public:
    static constexpr double kRowHeight = 71;

    // Always the screen's width by 71 points, coloured for `index`, with a
    // one-point line along the top. The index property is left as it was.
    explicit FdCellViewWithIndex(int index);
    std::string className() const override { return "FdCellViewWithIndex"; }

    // Dark for an even index, light for an odd one.
    void setZebraColorFromIndex(int index);
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

protected:
    int m_index { 0 };
};

class FdSuggestionButton : public FdCellViewWithIndex {
public:
    enum Tag {
        TitleTag = 9000,
        CategoryTag = 9001,
        BadgeTag = 9002
    };
    static constexpr double kTextLeft = 75;
    static constexpr double kTextWidth = 225;

    explicit FdSuggestionButton(int index);
    std::string className() const override { return "FdSuggestionButton"; }

    // The idea is not owned; the screen's list keeps it.
    void showSuggestion(const std::shared_ptr<FdSuggestion>& suggestion, int index);
    std::shared_ptr<FdSuggestion> suggestion() const { return m_suggestion.lock(); }

    const std::shared_ptr<plat::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<plat::Label>& categoryLabel() const { return m_categoryLabel; }
    const std::shared_ptr<FdSuggestionChickletView>& badge() const { return m_badge; }

private:
    std::weak_ptr<FdSuggestion> m_suggestion;
    std::shared_ptr<plat::Label> m_titleLabel;
    std::shared_ptr<plat::Label> m_categoryLabel;
    std::shared_ptr<FdSuggestionChickletView> m_badge;
};
