#pragma once

#include "platform/ui/ActionSheetDelegate.hpp"
#include "platform/ui/DrawnButtonTracker.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class BarButtonItem;
class Timer;

// A column of choices rising from the bottom of a view. Button indices run
// destructive first, then the others in the order given, then cancel. A
// button highlights while a finger is on it and is pressed when the finger
// lifts inside it. In a window the sheet is modal: what is behind it is
// dimmed and takes no touch. Sheets on show are recorded, so tests can read
// the one on top and press its buttons by index.
class ActionSheet : public View {
public:
    enum class Style {
        Automatic = -1,
        Default = 0,
        BlackTranslucent = 1,
        BlackOpaque = 2
    };
    static constexpr double kDismissDuration = 0.3;

    ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
        std::vector<std::string> otherButtonTitles = {});
    ~ActionSheet() override;
    std::string className() const override { return "UIActionSheet"; }

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    std::shared_ptr<ActionSheetDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { m_delegate = std::move(delegate); }
    Style actionSheetStyle() const { return m_style; }
    void setActionSheetStyle(Style style);

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    // -1 when there is none.
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    void setCancelButtonIndex(int index) { m_cancelButtonIndex = index; }
    int destructiveButtonIndex() const { return m_destructiveButtonIndex; }
    void setDestructiveButtonIndex(int index) { m_destructiveButtonIndex = index; }
    int firstOtherButtonIndex() const;

    // Along the bottom of `view`, as wide as it.
    void showInView(View& view);
    // From a bar or a bar button: along the bottom of the key window here.
    void showFromBarButtonItem(const BarButtonItem& item, bool animated);
    void showFromToolbar(View& toolbar);
    void showFromRect(const Rect& rect, View& view, bool animated);
    bool isVisible() const { return m_visible; }
    // What the view it was shown from is, while it shows.
    View* shownInView() const { return m_shownIn; }

    // Clicked, will dismiss, then did dismiss once the sheet has slid away.
    void pressButtonAtIndex(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);
    std::vector<Rect> buttonRects() const;
    // The button under the finger that went down on it; -1 when none.
    int highlightedButtonIndex() const { return m_buttons.highlightedIndex(); }

    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
    static std::shared_ptr<ActionSheet> topSheet();

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

private:
    void finishDismissal(int index);
    double sheetHeight() const;
    double titleHeight() const;

    std::optional<std::string> m_title;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    int m_cancelButtonIndex { -1 };
    int m_destructiveButtonIndex { -1 };
    Style m_style { Style::Automatic };
    bool m_visible { false };
    bool m_dismissing { false };
    View* m_shownIn { nullptr };
    std::shared_ptr<Timer> m_dismissTimer;
    DrawnButtonTracker m_buttons { *this, [this] { return buttonRects(); }, [this] { setNeedsDisplay(); } };
};

}
