/*
 * Declares the round progress view: a progress fraction and an annular flag, each of whose setters
 * triggers a redraw.
 */
#pragma once

#include "platform/ui/View.hpp"

// A determinate progress display: a filling pie, or a ring when annular.
class PvRoundProgressView : public plat::View {
public:
    // Side of the default square frame. The drawing takes its radius from the width alone.
    static constexpr double kDefaultSide = 37;

    explicit PvRoundProgressView(const plat::Rect& frame = { 0, 0, kDefaultSide, kDefaultSide });
    std::string className() const override { return "PvRoundProgressView"; }

    float progress() const { return m_progress; }
    void setProgress(float progress);
    bool isAnnular() const { return m_annular; }
    void setAnnular(bool annular);

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    float m_progress { 0 };
    bool m_annular { false };
};
