#pragma once

#include "platform/ui/Touch.hpp"
#include "platform/ui/View.hpp"

#include <memory>

class TapDetectingView;

// Every method is optional: the defaults do nothing.
class TapDetectingViewDelegate {
public:
    virtual ~TapDetectingViewDelegate() = default;
    virtual void tapDetectingViewGotSingleTapAtPoint(TapDetectingView&, plat::Point) { }
    virtual void tapDetectingViewGotDoubleTapAtPoint(TapDetectingView&, plat::Point) { }
    virtual void tapDetectingViewGotTwoFingerTapAtPoint(TapDetectingView&, plat::Point) { }
};

// A view that tells single, double and two-finger taps apart from raw
// touches. A single tap is held back 0.35 s so that a second tap can turn
// it into a double tap.
class TapDetectingView : public plat::View {
public:
    static constexpr double kSingleTapDelay = 0.35;

    explicit TapDetectingView(const plat::Rect& frame = {});
    ~TapDetectingView() override;

    std::string className() const override { return "TapDetectingView"; }

    // Not owned.
    std::shared_ptr<TapDetectingViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TapDetectingViewDelegate> delegate) { m_delegate = std::move(delegate); }

    plat::Point tapLocation() const { return m_tapLocation; }
    bool twoFingerTapIsPossible() const { return m_twoFingerTapIsPossible; }
    bool multipleTouches() const { return m_multipleTouches; }

    void touchesBegan(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event* event) override;

    void handleSingleTap();
    void handleDoubleTap();
    void handleTwoFingerTap();

protected:
    void setTwoFingerTapIsPossible(bool possible) { m_twoFingerTapIsPossible = possible; }

private:
    void scheduleSingleTap();

    std::weak_ptr<TapDetectingViewDelegate> m_delegate;
    plat::Point m_tapLocation;
    bool m_multipleTouches { false };
    bool m_twoFingerTapIsPossible { true };
};
