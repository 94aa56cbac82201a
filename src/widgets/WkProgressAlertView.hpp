#pragma once

#include "platform/ui/AlertView.hpp"

#include <memory>
#include <optional>
#include <string>

class WkProgressBarView;

namespace plat {
class Label;
}

// A modal alert for long work without buttons: a dark translucent rounded
// panel with a title and a thin progress bar in place of the alert's look.
class WkProgressAlertView : public plat::AlertView {
public:
    // Room for the title and the bar under it.
    static constexpr plat::Size kPanelSize { 284, 80 };

    explicit WkProgressAlertView(std::optional<std::string> title);
    std::string className() const override { return "WkProgressAlertView"; }

    // Shows the alert with the platform's panel hidden and the label and bar
    // on top; modal as any alert, it waits while another shows.
    void show() override;
    void hide();

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

    // Made on first use: a thin bar at (37, 42).
    const std::shared_ptr<WkProgressBarView>& progressBar();
    void setProgressBar(std::shared_ptr<WkProgressBarView> bar) { m_progressBar = std::move(bar); }
    // Made on first use: white bold 16-point text, centred, at (20, 10, 245, 25).
    const std::shared_ptr<plat::Label>& label();
    void setLabel(std::shared_ptr<plat::Label> label) { m_label = std::move(label); }

protected:
    // The platform sizes an alert by its texts and buttons, of which this
    // one has none: the panel keeps room for the label and the bar.
    plat::Size boxSize() const override { return kPanelSize; }

private:
    std::shared_ptr<WkProgressBarView> m_progressBar;
    std::shared_ptr<plat::Label> m_label;
};
