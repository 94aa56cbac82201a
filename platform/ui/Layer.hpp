#pragma once

#include "platform/core/Value.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Transform3D.hpp"
#include "platform/ui/PlaneTransform.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class GraphicsContext;
class View;

// Where contents go in the bounds when their sizes differ (y down).
enum class ContentsGravity {
    Resize,
    ResizeAspect,
    ResizeAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// A rectangle in a tree of layers: its geometry (bounds, position, anchor
// point, 3D transform), its look (background, border, corner radius, shadow,
// opacity) and its contents. Every property is a plain model value that
// takes effect at once, so animations can set them.
class Layer {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    virtual std::string className() const { return "CALayer"; }

    const Rect& bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds) { m_bounds = bounds; }
    // The anchor point's place in the superlayer.
    Point position() const { return m_position; }
    void setPosition(Point position) { m_position = position; }
    // The point of the bounds, in unit coordinates, that sits at the position
    // and that transforms turn and scale about; (0.5, 0.5) is the centre.
    Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point anchorPoint) { m_anchorPoint = anchorPoint; }
    const Transform3D& transform() const { return m_transform; }
    void setTransform(const Transform3D& transform) { m_transform = transform; }
    // Applied to the sublayers, about the anchor point.
    const Transform3D& sublayerTransform() const { return m_sublayerTransform; }
    void setSublayerTransform(const Transform3D& transform) { m_sublayerTransform = transform; }

    // The smallest rectangle of the superlayer that holds the transformed
    // bounds.
    Rect frame() const;
    // Moves the layer so its frame is `frame`; the bounds take the size that
    // gives it where the transform only scales, turns by quarter turns or
    // does nothing, and keep theirs otherwise.
    void setFrame(const Rect& frame);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity) { m_opacity = opacity; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    // Cuts the contents and sublayers to the bounds, corners rounded.
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color) { m_backgroundColor = color; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color) { m_borderColor = color; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool isDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool doubleSided) { m_doubleSided = doubleSided; }

    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color) { m_shadowColor = color; }
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity) { m_shadowOpacity = opacity; }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset) { m_shadowOffset = offset; }
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius) { m_shadowRadius = radius; }
    // The shape that casts the shadow; without one, the layer's own pixels.
    const std::optional<Path>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<Path> path) { m_shadowPath = std::move(path); }

    const Image& contents() const { return m_contents; }
    void setContents(Image contents) { m_contents = std::move(contents); }
    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity gravity) { m_contentsGravity = gravity; }
    // Pixels of the contents per point.
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale) { m_contentsScale = scale > 0 ? scale : 1; }

    // Values callers keep on a layer under their own keys.
    void setValue(const std::string& key, Value value);
    Value value(const std::string& key) const;

    Layer* superlayer() const { return m_superlayer; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    // Each of these first takes the layer out of its old superlayer.
    void addSublayer(std::shared_ptr<Layer> layer);
    // An index past the end appends.
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
    void removeFromSuperlayer();
    // The view this layer backs; null for a layer of its own.
    View* view() const { return m_view; }

    // Between this layer's coordinates and another's in the same tree; null
    // stands for the root of this layer's tree.
    Point convertPointToLayer(Point point, const Layer* layer) const;
    Point convertPointFromLayer(Point point, const Layer* layer) const;
    Rect convertRectToLayer(const Rect& rect, const Layer* layer) const;
    Rect convertRectFromLayer(const Rect& rect, const Layer* layer) const;

    // The anchor point in the layer's own coordinates.
    Point anchorInBounds() const;
    // Own coordinates to the superlayer's, in 3D: about the anchor point,
    // then moved to the position.
    Transform3D localTransform() const;
    // The sublayer transform as it acts in this layer's coordinates.
    Transform3D sublayerTransformAboutAnchor() const;
    // Own plane to the superlayer's: the local transform and the
    // superlayer's sublayer transform together, projected onto the
    // superlayer's plane (which is how perspective reaches sublayers).
    PlaneTransform toSuperlayer() const;
    // Own coordinates to the root's.
    PlaneTransform toRoot() const;
    // What the layer and its sublayers draw, in its own coordinates: its
    // bounds, widened by flat sublayers that reach outside them unless it
    // masks to them.
    Rect drawnExtent() const;
    // toSuperlayer() as the layer is drawn, or nullopt when part of what it
    // draws would fall behind the eye: such a layer is not drawn at all, so
    // it takes no touch either.
    std::optional<PlaneTransform> drawnToSuperlayer() const;

    // Paints what the layer shows of its own above its background and
    // contents, in its own coordinates. Nothing here; gradient layers paint
    // their gradient.
    virtual void drawInContext(GraphicsContext& context);

private:
    friend class View;

    Rect m_bounds;
    Point m_position;
    Point m_anchorPoint { 0.5, 0.5 };
    Transform3D m_transform;
    Transform3D m_sublayerTransform;
    double m_opacity { 1 };
    bool m_hidden { false };
    bool m_masksToBounds { false };
    std::optional<Color> m_backgroundColor;
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    Color m_borderColor { 0, 0, 0, 1 };
    bool m_opaque { false };
    bool m_doubleSided { true };
    std::optional<Color> m_shadowColor { Color { 0, 0, 0, 1 } };
    double m_shadowOpacity { 0 };
    Size m_shadowOffset { 0, -3 };
    double m_shadowRadius { 3 };
    std::optional<Path> m_shadowPath;
    Image m_contents;
    ContentsGravity m_contentsGravity { ContentsGravity::Resize };
    double m_contentsScale { 1 };
    Dictionary m_values;

    // The superlayer and the view own this layer; these point back.
    Layer* m_superlayer { nullptr };
    View* m_view { nullptr };
    std::vector<std::shared_ptr<Layer>> m_sublayers;
};

}
