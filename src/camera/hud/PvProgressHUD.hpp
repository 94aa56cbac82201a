#pragma once

// src/camera/hud: the progress box shown over a view while work goes on.

#include "platform/core/NotificationCenter.hpp"
#include "platform/graphics/AffineTransform.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/View.hpp"
#include "src/camera/hud/PvProgressHUDDelegate.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class Label;
class Timer;
}

// A translucent box over a view or window while work goes on: a spinner, a
// round progress display or a custom view, a label and a details label. It
// can run a task on a thread of its own and hide when the task ends, wait a
// grace time before it appears and stay a minimum time once it has.
class PvProgressHUD : public plat::View {
public:
    enum class Mode {
        Indeterminate = 0,
        Determinate = 1,
        AnnularDeterminate = 2,
        CustomView = 3,
        Text = 4
    };
    enum class AnimationType {
        Fade = 0,
        Zoom = 1
    };
    static constexpr double kPadding = 4;
    static constexpr double kAnimationDuration = 0.3;

    static std::shared_ptr<PvProgressHUD> showHUDAddedTo(const std::shared_ptr<plat::View>& view, bool animated);
    static bool hideHUDForView(plat::View& view, bool animated);
    static std::size_t hideAllHUDsForView(plat::View& view, bool animated);
    static std::shared_ptr<PvProgressHUD> HUDForView(plat::View& view);
    static std::vector<std::shared_ptr<PvProgressHUD>> allHUDsForView(plat::View& view);

    explicit PvProgressHUD(const plat::Rect& frame);
    // Over the view's bounds; on a window it takes the interface orientation.
    static std::shared_ptr<PvProgressHUD> createWithView(plat::View& view);
    ~PvProgressHUD() override;
    std::string className() const override { return "PvProgressHUD"; }

    void show(bool animated);
    void hide(bool animated);
    void hideAfterDelay(bool animated, double delay);
    // Runs `task` on a new thread, shows the HUD meanwhile and hides it once
    // the task has returned; the HUD lives at least until then.
    void showWhileExecuting(std::function<void()> task, bool animated);
    void setTransformForCurrentOrientation(bool animated);

    // Properties that reach the views on the main thread, from any thread.
    Mode mode() const;
    void setMode(Mode mode);
    std::shared_ptr<plat::View> customView() const;
    void setCustomView(std::shared_ptr<plat::View> view);
    std::optional<std::string> labelText() const;
    void setLabelText(std::optional<std::string> text);
    std::optional<std::string> detailsLabelText() const;
    void setDetailsLabelText(std::optional<std::string> text);
    plat::Font labelFont() const;
    void setLabelFont(const plat::Font& font);
    plat::Font detailsLabelFont() const;
    void setDetailsLabelFont(const plat::Font& font);
    float progress() const;
    void setProgress(float progress);

    AnimationType animationType() const { return m_animationType; }
    void setAnimationType(AnimationType type) { m_animationType = type; }
    std::shared_ptr<PvProgressHUDDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PvProgressHUDDelegate> delegate) { m_delegate = std::move(delegate); }
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    float xOffset() const { return m_xOffset; }
    void setXOffset(float offset) { m_xOffset = offset; }
    float yOffset() const { return m_yOffset; }
    void setYOffset(float offset) { m_yOffset = offset; }
    plat::Size minSize() const { return m_minSize; }
    void setMinSize(plat::Size size) { m_minSize = size; }
    bool isSquare() const { return m_square; }
    void setSquare(bool square) { m_square = square; }
    float margin() const { return m_margin; }
    void setMargin(float margin) { m_margin = margin; }
    bool dimBackground() const { return m_dimBackground; }
    void setDimBackground(bool dim) { m_dimBackground = dim; }
    float graceTime() const { return m_graceTime; }
    void setGraceTime(float seconds) { m_graceTime = seconds; }
    float minShowTime() const { return m_minShowTime; }
    void setMinShowTime(float seconds) { m_minShowTime = seconds; }
    bool taskInProgress() const { return m_taskInProgress; }
    void setTaskInProgress(bool inProgress) { m_taskInProgress = inProgress; }
    bool removeFromSuperViewOnHide() const { return m_removeFromSuperViewOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeFromSuperViewOnHide = remove; }
    // When the HUD became visible, on the run loop's clock; none while hidden.
    std::optional<double> showStarted() const { return m_showStarted; }
    plat::Size size() const { return m_size; }
    const std::shared_ptr<plat::View>& indicator() const { return m_indicator; }
    const std::shared_ptr<plat::Label>& label() const { return m_label; }
    const std::shared_ptr<plat::Label>& detailsLabel() const { return m_detailsLabel; }
    const plat::AffineTransform& rotationTransform() const { return m_rotationTransform; }
    const std::shared_ptr<plat::Timer>& graceTimer() const { return m_graceTimer; }
    const std::shared_ptr<plat::Timer>& minShowTimer() const { return m_minShowTimer; }

    void layoutSubviews() override;
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    enum class Key {
        Mode,
        CustomView,
        LabelText,
        LabelFont,
        DetailsLabelText,
        DetailsLabelFont,
        Progress
    };

    std::shared_ptr<PvProgressHUD> self() { return std::static_pointer_cast<PvProgressHUD>(shared_from_this()); }
    void setupLabels();
    void updateIndicators();
    void propertyChanged(Key key);
    void updateUIForKey(Key key);
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated);
    void handleGraceTimer();
    void cleanUp();
    void done();
    void deviceOrientationDidChange();

    bool m_useAnimation { false };
    std::shared_ptr<plat::Label> m_label;
    std::shared_ptr<plat::Label> m_detailsLabel;
    plat::AffineTransform m_rotationTransform;
    AnimationType m_animationType { AnimationType::Fade };
    std::weak_ptr<PvProgressHUDDelegate> m_delegate;
    float m_opacity { 0.8f };
    std::shared_ptr<plat::View> m_indicator;
    float m_xOffset { 0 };
    float m_yOffset { 0 };
    plat::Size m_minSize;
    bool m_square { false };
    float m_margin { 20 };
    bool m_dimBackground { false };
    float m_graceTime { 0 };
    float m_minShowTime { 0 };
    std::shared_ptr<plat::Timer> m_graceTimer;
    std::shared_ptr<plat::Timer> m_minShowTimer;
    bool m_taskInProgress { false };
    bool m_removeFromSuperViewOnHide { false };
    std::optional<double> m_showStarted;
    plat::Size m_size;

    // The properties a task thread may set, read by the main thread.
    mutable std::mutex m_propertyMutex;
    Mode m_mode { Mode::Indeterminate };
    std::shared_ptr<plat::View> m_customView;
    std::optional<std::string> m_labelText;
    std::optional<std::string> m_detailsLabelText;
    plat::Font m_labelFont { plat::Font::boldSystemFont(16) };
    plat::Font m_detailsLabelFont { plat::Font::boldSystemFont(12) };
    float m_progress { 0 };

    plat::ScopedObserver m_orientationObserver;
};
