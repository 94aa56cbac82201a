#pragma once

#include "platform/core/IndexSet.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/View.hpp"
#include "src/library/grid/GvHighlightable.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace plat {
class Timer;
}

// The grid's default separator colour: white level 221/255.
plat::Color GvDefaultGridCellSeparatorColor();

// The base of every cell a grid view shows. Subclasses put their views in
// the content view. The grid tells the cell its item index, separator style,
// editing state and whether it hides during an update animation; selection
// and highlight show as a background image fading in behind the cell's
// subviews (styles 1 to 5) or as a glow round the content view (style 6).
class GvGridViewCell : public plat::View, public GvHighlightable {
public:
    enum SelectionStyle : unsigned {
        SelectionStyleNone = 0,
        SelectionStyleBlue = 1,
        SelectionStyleGray = 2,
        SelectionStyleBlueGray = 3,
        SelectionStyleGreen = 4,
        SelectionStyleRed = 5,
        SelectionStyleGlow = 6,
    };
    enum SeparatorStyle : unsigned {
        SeparatorStyleNone = 0,
        SeparatorStyleEmptySpace = 1,
        SeparatorStyleSingleLine = 2,
    };
    enum SeparatorEdge : unsigned {
        SeparatorEdgeBottom = 1,
        SeparatorEdgeRight = 2,
        SeparatorEdgeBoth = 3,
    };
    // Tag of a cell built from an interface: awakeFromNib sets it up.
    struct FromInterface { };

    static constexpr const char* kHighlightAnimationID = "GvGridCellViewHighlightAnimation";
    // The flag on the content view's layer that marks it as a cell's
    // content view.
    static constexpr const char* kContentViewLayerKey = "GvGridViewCellContentView";
    static constexpr double kHighlightFlipDelay = 0.1;

    GvGridViewCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    GvGridViewCell(const plat::Rect& frame, FromInterface);
    ~GvGridViewCell() override;
    std::string className() const override { return "GvGridViewCell"; }
    virtual void awakeFromNib();

    // The built-in selected background: 1 × 43 opaque RGBA pixels, a blue
    // gradient from (5, 140, 245) at the top to (1, 93, 230) at the bottom.
    static plat::Image defaultSelectionImage();

    // Negative, zero or positive as this cell's origin comes before, with or
    // after the other's (rows first, then columns).
    int compareOriginAgainstCell(const GvGridViewCell& other) const;

    const std::shared_ptr<plat::View>& contentView();
    void setContentView(std::shared_ptr<plat::View> view) { m_contentView = std::move(view); }
    // The layer the glow style shadows; null until the content view exists.
    plat::Layer* glowSelectionLayer() const { return m_contentView ? m_contentView->layer().get() : nullptr; }

    unsigned selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(unsigned style);
    unsigned separatorEdge() const { return m_separatorEdge; }
    void setSeparatorEdge(unsigned edge);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const override { return m_highlighted; }
    void setHighlighted(bool highlighted) override { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    const std::shared_ptr<plat::View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<plat::View> view);
    const std::shared_ptr<plat::View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<plat::View> view);
    const std::optional<plat::Color>& selectionGlowColor() const { return m_selectionGlowColor; }
    void setSelectionGlowColor(std::optional<plat::Color> color);
    float selectionGlowShadowRadius() const { return m_selectionGlowShadowRadius; }
    void setSelectionGlowShadowRadius(float radius) { m_selectionGlowShadowRadius = radius; }
    const std::optional<std::string>& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::optional<std::string> identifier) { m_reuseIdentifier = std::move(identifier); }

    void layoutSubviews() override;
    virtual void prepareForReuse();

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);

    // Set by the grid view.
    const std::optional<plat::Color>& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(std::optional<plat::Color> color);
    unsigned separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(unsigned style);
    std::uint32_t displayIndex() const { return m_displayIndex; }
    void setDisplayIndex(std::uint32_t index) { m_displayIndex = index; }
    bool isHiddenForAnimation() const { return m_hiddenForAnimation; }
    // Hiding sets the flag and hides the cell; clearing only clears the flag,
    // the grid shows the cell itself.
    void setHiddenForAnimation(bool hidden);

    // The views the highlight changed, for those who check them.
    bool remembersSubview(const plat::View* view) const { return m_selectionColorInfo.contains(view); }
    bool isAnimatingSelection() const { return m_animatingSelection; }

    // The subview walks of the background highlight. Each visits the direct
    // subviews in order and recurses.
    void makeSubviewsOfViewNonOpaque(plat::View& view, const std::optional<plat::Color>& color);
    void makeSubviewsOfViewOpaqueAgain(plat::View& view);
    void highlightSubviewsOfView(plat::View& view);
    void resetHighlightForSubviewsOfView(plat::View& view);

private:
    struct RememberedLook {
        std::shared_ptr<plat::View> view;
        // Outer: whether a colour was remembered; inner: none for no colour.
        std::optional<std::optional<plat::Color>> backgroundColor;
        std::optional<bool> highlighted;
    };

    void sharedSetup();
    void beginBackgroundHighlight(bool on, bool animated);
    void applyGlow(bool on);
    void flipHighlightTimerFired(bool highlight);
    void highlightAnimationStopped();
    plat::Rect frameInsideSeparators() const;
    RememberedLook& rememberedLook(plat::View& view);

    std::optional<std::string> m_reuseIdentifier;
    std::shared_ptr<plat::View> m_contentView;
    std::shared_ptr<plat::View> m_backgroundView;
    std::shared_ptr<plat::View> m_selectedBackgroundView;
    std::optional<plat::Color> m_separatorColor;
    std::optional<plat::Color> m_selectionGlowColor;
    float m_selectionGlowShadowRadius { 0 };
    std::shared_ptr<plat::View> m_bottomSeparatorView;
    std::shared_ptr<plat::View> m_rightSeparatorView;
    std::shared_ptr<plat::Timer> m_fadeTimer;
    std::map<const plat::View*, RememberedLook> m_selectionColorInfo;
    std::uint32_t m_displayIndex { 0 };

    unsigned m_separatorStyle { SeparatorStyleNone };
    unsigned m_selectionStyle { SelectionStyleNone };
    unsigned m_separatorEdge { 0 };
    bool m_animatingSelection { false };
    bool m_selectionGlowColorSet { false };
    bool m_usingDefaultSelectedBackgroundView { false };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_becomingHighlighted { false };
    bool m_setShadowPath { false };
    bool m_editing { false };
    bool m_hiddenForAnimation { false };
};
