/*
 * Computes a layer tree's geometry from each layer's bounds, anchor point, position and
 * transforms, and keeps the tree's links. Each layer's matrix to its superlayer folds in the
 * superlayer's sublayer transform and is flattened to a plane transform; chains of these give
 * toRoot, through which the conversion methods go both ways. Sublayers are owned by shared
 * pointers in m_sublayers while m_superlayer points back raw, so every change of parent first goes
 * through removeFromSuperlayer.
 */
#include "platform/ui/Layer.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

Rect boundingBox(const PlaneTransform& transform, const Rect& rect)
{
    // Maps the four corners and takes their extremes: a quarter turn about the origin maps a
    // 100×50 rect to a 50×100 box.
    const Point corners[] = {
        transform.apply(Point { rect.x(), rect.y() }),
        transform.apply(Point { rect.maxX(), rect.y() }),
        transform.apply(Point { rect.x(), rect.maxY() }),
        transform.apply(Point { rect.maxX(), rect.maxY() }),
    };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

}

Layer::Layer() = default;

Layer::~Layer()
{
    // Sublayers may still be held elsewhere; clearing their back pointers keeps them from pointing
    // at a destroyed layer.
    for (const auto& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
}

Point Layer::anchorInBounds() const
{
    // Bounds {0, 0, 100, 50} with the default anchor give (50, 25).
    return { m_bounds.x() + m_anchorPoint.x * m_bounds.width(), m_bounds.y() + m_anchorPoint.y * m_bounds.height() };
}

Transform3D Layer::localTransform() const
{
    const Point anchor = anchorInBounds();
    // Applied left to right: the anchor goes to the origin, the transform acts about it, then the
    // result moves to the position. With an identity transform, that anchor and position (160,
    // 240), the bounds' origin lands at (110, 215).
    return Transform3D::makeTranslation(-anchor.x, -anchor.y, 0)
        .concat(m_transform)
        .concat(Transform3D::makeTranslation(m_position.x, m_position.y, 0));
}

Transform3D Layer::sublayerTransformAboutAnchor() const
{
    if (m_sublayerTransform.isIdentity())
        return {};
    const Point anchor = anchorInBounds();
    return Transform3D::makeTranslation(-anchor.x, -anchor.y, 0)
        .concat(m_sublayerTransform)
        .concat(Transform3D::makeTranslation(anchor.x, anchor.y, 0));
}

PlaneTransform Layer::toSuperlayer() const
{
    if (!m_superlayer)
        return PlaneTransform::flattened(localTransform());
    return PlaneTransform::flattened(localTransform().concat(m_superlayer->sublayerTransformAboutAnchor()));
}

PlaneTransform Layer::toRoot() const
{
    PlaneTransform transform;
    // The root's own transform is never applied: the walk stops at the layer without a superlayer,
    // so root coordinates are that layer's own.
    for (const Layer* layer = this; layer->m_superlayer; layer = layer->m_superlayer)
        transform = transform.concat(layer->toSuperlayer());
    return transform;
}

Rect Layer::drawnExtent() const
{
    if (m_masksToBounds)
        return m_bounds;
    double left = m_bounds.x(), top = m_bounds.y(), right = m_bounds.maxX(), bottom = m_bounds.maxY();
    for (const auto& sublayer : m_sublayers) {
        const PlaneTransform toHere = sublayer->toSuperlayer();
        // Hidden sublayers and those under perspective add nothing to the extent.
        if (sublayer->isHidden() || !toHere.isAffine())
            continue;
        const Rect inner = sublayer->drawnExtent();
        for (Point corner : { Point { inner.x(), inner.y() }, Point { inner.maxX(), inner.y() },
                 Point { inner.x(), inner.maxY() }, Point { inner.maxX(), inner.maxY() } }) {
            const Point mapped = toHere.apply(corner);
            left = std::min(left, mapped.x);
            right = std::max(right, mapped.x);
            top = std::min(top, mapped.y);
            bottom = std::max(bottom, mapped.y);
        }
    }
    return { left, top, right - left, bottom - top };
}

std::optional<PlaneTransform> Layer::drawnToSuperlayer() const
{
    const PlaneTransform transform = toSuperlayer();
    // A flat transform is returned as it is; only under perspective are the drawn extent's corners
    // checked.
    if (transform.isAffine())
        return transform;
    const Rect extent = drawnExtent();
    for (Point corner : { Point { extent.x(), extent.y() }, Point { extent.maxX(), extent.y() },
             Point { extent.x(), extent.maxY() }, Point { extent.maxX(), extent.maxY() } })
        if (!transform.keepsInFront(corner))
            return std::nullopt;
    return transform;
}

Rect Layer::frame() const
{
    return boundingBox(PlaneTransform::flattened(localTransform()), m_bounds);
}

void Layer::setFrame(const Rect& frame)
{
    Size size = frame.size;
    // An identity transform takes the frame's size as it stands; any other keeps the bounds' size
    // unless a case below applies.
    if (!m_transform.isIdentity()) {
        size = m_bounds.size;
        if (m_transform.isAffine()) {
            const double a = std::fabs(m_transform.m11), b = std::fabs(m_transform.m12);
            const double c = std::fabs(m_transform.m21), d = std::fabs(m_transform.m22);
            // Turns stored as single-precision angles leave dust where the
            // cosine or sine should be 0.
            const double tolerance = 1e-6 * std::max({ a, b, c, d, 1.0 });
            // A pure scale divides by it; a quarter turn swaps the sides. Scale 2 and a 200×100
            // frame give 100×50 bounds; a quarter turn gives 100×200 bounds.
            if (b < tolerance && c < tolerance && a > tolerance && d > tolerance)
                size = { frame.width() / a, frame.height() / d };
            else if (a < tolerance && d < tolerance && b > tolerance && c > tolerance)
                size = { frame.height() / b, frame.width() / c };
        }
    }
    m_bounds.size = size;
    // Measuring the frame at position zero gives the offset the position must add, since the
    // position only translates.
    m_position = {};
    const Rect placed = this->frame();
    m_position = { frame.x() - placed.x(), frame.y() - placed.y() };
}

void Layer::setValue(const std::string& key, Value value)
{
    m_values.set(key, std::move(value));
}

Value Layer::value(const std::string& key) const
{
    const Value* found = m_values.find(key);
    return found ? *found : Value();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    // The index is clamped after the layer leaves any old superlayer, so this appends.
    insertSublayer(std::move(layer), m_sublayers.size() + 1);
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index)
{
    if (!layer || layer.get() == this)
        return;
    // Removed before clamping, so a layer moved within the same superlayer is counted once.
    layer->removeFromSuperlayer();
    index = std::min(index, m_sublayers.size());
    layer->m_superlayer = this;
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling)
{
    if (!layer || layer.get() == sibling)
        return;
    // Taken out before the search, so the index is in the list without it; a sibling not found
    // puts the layer at the end.
    layer->removeFromSuperlayer();
    auto found = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const auto& l) { return l.get() == sibling; });
    insertSublayer(std::move(layer), found == m_sublayers.end() ? m_sublayers.size() : std::size_t(found - m_sublayers.begin()) + 1);
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling)
{
    if (!layer || layer.get() == sibling)
        return;
    layer->removeFromSuperlayer();
    auto found = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const auto& l) { return l.get() == sibling; });
    // Here too a sibling not found puts the layer at the end, on top.
    insertSublayer(std::move(layer), found == m_sublayers.end() ? m_sublayers.size() : std::size_t(found - m_sublayers.begin()));
}

void Layer::removeFromSuperlayer()
{
    if (!m_superlayer)
        return;
    auto& siblings = m_superlayer->m_sublayers;
    auto found = std::find_if(siblings.begin(), siblings.end(), [&](const auto& l) { return l.get() == this; });
    m_superlayer = nullptr;
    if (found == siblings.end())
        return;
    // Erasing may drop the last owner; this layer must outlive the erase.
    std::shared_ptr<Layer> keep = std::move(*found);
    siblings.erase(found);
}

Point Layer::convertPointToLayer(Point point, const Layer* layer) const
{
    const Point inRoot = toRoot().apply(point);
    // Both directions pass through root coordinates, then through the inverse of the other chain.
    return layer ? layer->toRoot().inverted().apply(inRoot) : inRoot;
}

Point Layer::convertPointFromLayer(Point point, const Layer* layer) const
{
    const Point inRoot = layer ? layer->toRoot().apply(point) : point;
    return toRoot().inverted().apply(inRoot);
}

Rect Layer::convertRectToLayer(const Rect& rect, const Layer* layer) const
{
    PlaneTransform transform = toRoot();
    if (layer)
        transform = transform.concat(layer->toRoot().inverted());
    return boundingBox(transform, rect);
}

Rect Layer::convertRectFromLayer(const Rect& rect, const Layer* layer) const
{
    PlaneTransform transform = layer ? layer->toRoot() : PlaneTransform {};
    return boundingBox(transform.concat(toRoot().inverted()), rect);
}

void Layer::drawInContext(GraphicsContext&)
{
}

}
