#pragma once

// src/camera/slider: the slide-to-select control and its delegate.

#include "platform/ui/View.hpp"
#include "src/camera/slider/SlSliderDelegate.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plat {
class Timer;
}

// A three-way choice: drag the button far enough left or right and let go
// to choose that side, or tap it in the middle to choose the centre. Each
// choice goes to the delegate and its block; the button then springs back.
class SlSlider : public plat::View {
public:
    static constexpr const char* kCenterAnimationID = "kSlSliderAnimationCenterButton";
    // How far the button must travel (as a ratio of the track) to choose a side.
    static constexpr double kSelectThreshold = 0.8;
    // How close to the middle a tap chooses the centre.
    static constexpr double kTapThreshold = 0.2;
    static constexpr double kResetDelay = 0.8;
    enum Choice {
        Left = 0,
        Center = 1,
        Right = 2
    };

    static std::shared_ptr<SlSlider> sliderWithFrame(const plat::Rect& frame, std::optional<std::string> centerTitle,
        std::optional<std::string> leftTitle, std::optional<std::string> rightTitle, std::weak_ptr<SlSliderDelegate> delegate);
    static std::shared_ptr<SlSlider> sliderWithFrame(const plat::Rect& frame, std::weak_ptr<SlSliderDelegate> delegate);
    // Made through sliderWithFrame only: the parts need the slider in place.
    struct ConstructionToken {
    private:
        friend class SlSlider;
        ConstructionToken() = default;
    };
    SlSlider(ConstructionToken, const plat::Rect& frame, std::weak_ptr<SlSliderDelegate> delegate);
    ~SlSlider() override;
    std::string className() const override { return "SlSlider"; }

    using Block = std::function<void()>;
    void setLeftExecuteBlock(Block block) { m_leftExecuteBlock = std::move(block); }
    void setCenterExecuteBlock(Block block) { m_centerExecuteBlock = std::move(block); }
    void setRightExecuteBlock(Block block) { m_rightExecuteBlock = std::move(block); }

    bool isHighlighted() const { return m_highlighted; }
    const std::shared_ptr<SlSliderTrack>& trackView() const { return m_trackView; }
    const std::shared_ptr<SlCenterView>& centerView() const { return m_centerView; }
    const std::shared_ptr<SlSideView>& leftView() const { return m_leftView; }
    const std::shared_ptr<SlSideView>& rightView() const { return m_rightView; }
    // -1 with the button at the left end, 0 in the middle, +1 at the right end.
    float currentSlideRatio() const { return m_currentSlideRatio; }
    float slideRatio() const { return m_currentSlideRatio; }
    bool suppressCallbacks() const { return m_suppressCallbacks; }
    std::shared_ptr<SlSliderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SlSliderDelegate> delegate) { m_delegate = std::move(delegate); }

    void setLoading(bool loading);
    void resetToCenter();
    void updateWithSlideRatio(float ratio);
    // Moves at once; a centre beyond either end of the track is ignored.
    void setButtonCenterPosition(plat::Point center, bool animated);
    void setHighlightSlider(bool highlighted);
    // The finger left the button (lifted or cancelled alike).
    void releaseDragShouldCancel(bool cancel);
    void tappedCenterView();

    // The lowest and highest x the button's centre may take.
    double trackLowCenter() const;
    double trackHighCenter() const;
    double centerViewWidth() const;

    void layoutSubviews() override;

private:
    void buildParts(std::optional<std::string> centerTitle, std::optional<std::string> leftTitle, std::optional<std::string> rightTitle);
    void select(Choice choice, const Block& block);

    Block m_leftExecuteBlock;
    Block m_centerExecuteBlock;
    Block m_rightExecuteBlock;
    bool m_highlighted { false };
    std::shared_ptr<SlSliderTrack> m_trackView;
    std::shared_ptr<SlCenterView> m_centerView;
    std::shared_ptr<SlSideView> m_leftView;
    std::shared_ptr<SlSideView> m_rightView;
    float m_currentSlideRatio { 0 };
    bool m_suppressCallbacks { false };
    std::weak_ptr<SlSliderDelegate> m_delegate;
    std::shared_ptr<plat::Timer> m_resetTimer;
};
