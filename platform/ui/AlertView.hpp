#pragma once

#include "platform/ui/AlertViewDelegate.hpp"
#include "platform/ui/DrawnButtonTracker.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class ImageView;
class Timer;

// A box with a title, a message and buttons over the key window. The cancel
// button, when there is one, has index 0 and the others follow in the order
// given. A button highlights while a finger is on it and is pressed when
// the finger lifts inside it. The alert is modal: while it shows, the
// window behind it is dimmed and takes no touch, and an alert shown
// meanwhile waits its turn. Alerts on show are recorded, so tests can read
// the one on top and press its buttons by index.
class AlertView : public View {
public:
    static constexpr double kWidth = 284;
    static constexpr double kDismissDuration = 0.2;

    AlertView(std::optional<std::string> title, std::optional<std::string> message,
        std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
        std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;
    std::string className() const override { return "UIAlertView"; }

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    const std::optional<std::string>& message() const { return m_message; }
    void setMessage(std::optional<std::string> message);
    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Answers the new button's index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    // Empty for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    // -1 when there is none.
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    void setCancelButtonIndex(int index) { m_cancelButtonIndex = index; }
    int firstOtherButtonIndex() const;
    // What Return presses: the only button, else the first that is not
    // cancel; -1 when there is none.
    int defaultButtonIndex() const;
    // What Escape presses: the cancel button, else the only button; -1
    // when there is none.
    int escapeButtonIndex() const;

    // Puts the alert over the key window (or nowhere when there is none)
    // and records it as showing. While another alert shows on the key
    // window, this one waits and shows once those before it are dismissed.
    virtual void show();
    bool isVisible() const { return m_visible; }
    bool isWaitingToShow() const { return m_waiting; }
    // The button under the finger that went down on it; -1 when none.
    int highlightedButtonIndex() const { return m_buttons.highlightedIndex(); }
    // What a tap on a button does: clicked, will dismiss, then did dismiss
    // once the alert has faded. An index out of range does nothing.
    void pressButtonAtIndex(int index);
    // Goes away as if the button had been pressed, without the clicked call.
    // An alert still waiting to show leaves the queue, its delegate told of
    // the dismissal.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // Where each button sits, in index order.
    std::vector<Rect> buttonRects() const;

    // The alerts showing, oldest first; the last one is on top.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static std::shared_ptr<AlertView> topAlert();

    // The panel is a picture in an image view behind everything else, as
    // on the platform, so that a subclass can hide it and draw its own; the
    // texts and buttons are drawn by a child in front of it.
    const std::shared_ptr<ImageView>& backgroundImageView() const { return m_backgroundView; }

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

protected:
    // The panel's size: here, room for the texts and the buttons.
    virtual Size boxSize() const;

private:
    class ContentView;
    // Shows the first waiting alert unless one shows on the key window.
    static void showNextWaiting();
    void present();
    void drawContents(GraphicsContext& context);
    void finishDismissal(int index);
    // Sized to its texts and buttons, in the middle of its superview.
    void placeBox();
    std::vector<std::size_t> drawingOrder() const;

    std::optional<std::string> m_title;
    std::optional<std::string> m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    int m_cancelButtonIndex { -1 };
    bool m_visible { false };
    bool m_waiting { false };
    bool m_dismissing { false };
    std::shared_ptr<Timer> m_dismissTimer;
    std::shared_ptr<ImageView> m_backgroundView;
    std::shared_ptr<View> m_contentView;
    DrawnButtonTracker m_buttons { *this, [this] { return buttonRects(); }, [this] {
                                      if (m_contentView)
                                          m_contentView->setNeedsDisplay(); } };
};

}
