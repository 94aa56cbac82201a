#pragma once

#include "src/camera/slider/SlSliderComponent.hpp"

#include <memory>

namespace plat {
class ActivityIndicatorView;
class Font;
}

// The slider's round button: dragged to either side, tapped in the middle.
class SlCenterView : public SlSliderComponent {
public:
    // The button with its tap recogniser; replacements are made here too.
    static std::shared_ptr<SlCenterView> sliderButtonForSlider(SlSlider* slider, std::optional<std::string> title);
    SlCenterView(SlSlider* slider, std::optional<std::string> title);
    std::string className() const override { return "SlCenterView"; }

    static plat::Font titleFont();

    plat::Point touchStartPoint() const { return m_touchStartPoint; }
    const std::shared_ptr<plat::ActivityIndicatorView>& activityView() const { return m_activityView; }
    // A spinner in place of the title while loading.
    void setLoading(bool loading);

    void touchesBegan(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event* event) override;
    void touchesMoved(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event* event) override;
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    plat::Point m_touchStartPoint;
    std::shared_ptr<plat::ActivityIndicatorView> m_activityView;
};
