/*
 * Checks Layer geometry and bookkeeping. It covers how frame follows from bounds, position, anchor
 * point and transform, and how sublayer order changes under insertion, moving and removal. It also
 * checks that a superlayer's sublayerTransform perspective enters point conversion but not frame,
 * and the defaults for stored values, shadows and GradientLayer.
 */
#include "platform/ui/Layer.hpp"
#include "platform/ui/GradientLayer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using plat::Layer;
using plat::Point;
using plat::Rect;
using plat::Transform3D;

namespace {

// Compares each rect component within a tolerance because rotations produce floating-point values.
void expectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

}

TEST(Layer, TheAnchorPointSitsAtThePositionAndIsWhereTransformsPivot)
{
    Layer layer;
    layer.setBounds({ 0, 0, 100, 50 });
    layer.setPosition({ 10, 10 });
    // The default anchor is the centre, so the origin is position minus half the bounds: 10-50=-40
    // and 10-25=-15.
    expectNear(layer.frame(), { -40, -15, 100, 50 });
    layer.setAnchorPoint({ 0, 0 });
    expectNear(layer.frame(), { 10, 10, 100, 50 });
    layer.setTransform(Transform3D::makeRotation(std::numbers::pi / 2, 0, 0, 1));
    // The quarter turn about z pivots on the anchor at (10,10): corner (100,0) goes to (0,100) and
    // corner (0,50) to (-50,0), so x spans -40 to 10 and y spans 10 to 110.
    expectNear(layer.frame(), { -40, 10, 50, 100 });
    // Setting the frame keeps the anchor where it belongs.
    layer.setTransform({});
    layer.setFrame({ 0, 0, 20, 20 });
    EXPECT_EQ(layer.position(), (Point { 0, 0 }));
    layer.setAnchorPoint({ 1, 0.5 });
    layer.setFrame({ 0, 0, 20, 20 });
    // With anchor (1,0.5), the position is the frame's right edge at mid-height: x=20, y=10.
    EXPECT_EQ(layer.position(), (Point { 20, 10 }));
}

TEST(Layer, SublayersKeepTheirOrder)
{
    auto root = std::make_shared<Layer>();
    auto a = std::make_shared<Layer>(), b = std::make_shared<Layer>(), c = std::make_shared<Layer>();
    root->addSublayer(a);
    root->addSublayer(b);
    // Inserting below a puts c first.
    root->insertSublayerBelow(c, a.get());
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>> { c, a, b }));
    // Inserting a layer that is already a sublayer moves it, and the count stays at three.
    root->insertSublayerAbove(c, b.get());
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>> { a, b, c }));
    root->insertSublayer(b, 0);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>> { b, a, c }));
    a->removeFromSuperlayer();
    EXPECT_EQ(a->superlayer(), nullptr);
    EXPECT_EQ(root->sublayers().size(), 2u);
    // Adding a layer to itself leaves it without a superlayer.
    root->addSublayer(root);
    EXPECT_EQ(root->superlayer(), nullptr);
}

TEST(Layer, PerspectiveFromTheSublayerTransformReachesTurnedSublayers)
{
    // The covers of a strip: turned about y, seen through the strip's
    // perspective. The edge turned towards the eye looks taller.
    auto strip = std::make_shared<Layer>();
    strip->setBounds({ 0, 0, 400, 200 });
    strip->setPosition({ 200, 100 });
    auto cover = std::make_shared<Layer>();
    cover->setBounds({ 0, 0, 100, 100 });
    cover->setPosition({ 200, 100 });
    cover->setTransform(Transform3D::makeRotation(0.8, 0, 1, 0));
    strip->addSublayer(cover);

    auto edgeHeight = [&](double x) {
        // Vertical distance in strip coordinates between the bottom and top of the cover's edge at
        // cover x.
        return cover->convertPointToLayer({ x, 100 }, strip.get()).y - cover->convertPointToLayer({ x, 0 }, strip.get()).y;
    };
    // Without perspective a turn about y only narrows the cover.
    EXPECT_NEAR(edgeHeight(0), 100, 1e-9);
    EXPECT_NEAR(edgeHeight(100), 100, 1e-9);
    Transform3D eye;
    // m34 adds perspective, so the edge at x=0 comes out taller and the edge at x=100 shorter.
    eye.m34 = -1.0 / 500;
    strip->setSublayerTransform(eye);
    EXPECT_GT(edgeHeight(0), 105);
    EXPECT_LT(edgeHeight(100), 95);
    // And back again.
    const Point inStrip = cover->convertPointToLayer({ 30, 70 }, strip.get());
    // Converting back undoes the perspective projection and returns the original point.
    const Point back = cover->convertPointFromLayer(inStrip, strip.get());
    EXPECT_NEAR(back.x, 30, 1e-9);
    EXPECT_NEAR(back.y, 70, 1e-9);
    // The frame is the cover's own, without the strip's perspective.
    expectNear(cover->frame(), { 200 - 50 * std::cos(0.8), 50, 100 * std::cos(0.8), 100 });
}

TEST(Layer, KeepsCallersValuesAndGradientDefaults)
{
    Layer layer;
    EXPECT_TRUE(layer.value("marker").isNull());
    layer.setValue("marker", true);
    EXPECT_TRUE(layer.value("marker").boolValue());
    EXPECT_EQ(layer.shadowOffset(), (plat::Size { 0, -3 }));
    EXPECT_EQ(layer.shadowOpacity(), 0);

    plat::GradientLayer gradient;
    // Gradient points default to the middle of the top and bottom edges in unit coordinates.
    EXPECT_EQ(gradient.startPoint(), (Point { 0.5, 0 }));
    EXPECT_EQ(gradient.endPoint(), (Point { 0.5, 1 }));
    EXPECT_EQ(gradient.className(), "CAGradientLayer");
}
