/*
 * Exercises the view tree. It covers subview order kept in step with layer order, moving and
 * removing views and who owns them, refusal of cycles, tag search, the callbacks sent when a
 * subtree joins or leaves a window, layout passes, hit testing, and drawing into layer contents.
 * Small helpers build tagged views and read tag sequences back, so each expected order reads as a
 * list of numbers. RecordingView writes one log line per callback so that exact call orders can be
 * compared.
 */
#include "platform/core/Exception.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

using plat::Point;
using plat::Rect;
using plat::View;
using plat::Window;

namespace {

// Tags are how the tests tell views apart. The default 10 × 10 frame suits tests that only care
// about order.
std::shared_ptr<View> tagged(int tag, Rect frame = { 0, 0, 10, 10 })
{
    auto view = std::make_shared<View>(frame);
    view->setTag(tag);
    return view;
}

// Reads the subviews in stored order, back first and front last, as the reordering checks below
// show.
std::vector<int> tags(const View& view)
{
    std::vector<int> out;
    for (const auto& subview : view.subviews())
        out.push_back(subview->tag());
    return out;
}

// The tags of the views behind the superview's sublayers, 0 for a layer of
// its own.
std::vector<int> layerTags(const View& view)
{
    std::vector<int> out;
    for (const auto& layer : view.layer()->sublayers())
        out.push_back(layer->view() ? layer->view()->tag() : 0);
    return out;
}

// Records the move callbacks it receives.
class RecordingView : public View {
public:
    // Holds only a reference to the log, so the vector must outlive the view; each test declares
    // its log first.
    RecordingView(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    // Each override notes whether a superview or window exists at the moment it runs. The logs
    // therefore show whether each callback comes before or after the change.
    void didMoveToSuperview() override { m_log.push_back(m_name + " superview " + (superview() ? "set" : "none")); }
    void willMoveToWindow(Window* window) override { m_log.push_back(m_name + " will window " + (window ? "set" : "none")); }
    void didMoveToWindow() override { m_log.push_back(m_name + " did window " + (window() ? "set" : "none")); }
    void layoutSubviews() override { m_log.push_back(m_name + " layout"); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// Takes touches only in the left half of its bounds.
class LeftHalfView : public View {
public:
    using View::View;
    // Keeps the base bounds check and also rejects the right half, so hit testing falls through to
    // the views behind.
    bool pointInside(Point point, const plat::Event* event) override
    {
        return View::pointInside(point, event) && point.x < bounds().width() / 2;
    }
};

}

TEST(ViewTree, SubviewOrderAndLayerOrderChangeTogether)
{
    auto root = tagged(100, { 0, 0, 100, 100 });
    auto a = tagged(1), b = tagged(2), c = tagged(3), d = tagged(4);
    root->addSubview(a);
    root->addSubview(b);
    // A layer of its own stays among the views' layers where it was put.
    root->layer()->addSublayer(std::make_shared<plat::Layer>());
    root->addSubview(c);
    // The plain layer added after b stays between the layers of b and c, where it shows as 0.
    EXPECT_EQ(layerTags(*root), (std::vector<int> { 1, 2, 0, 3 }));

    // Inserting at index 1 puts d between a and b.
    root->insertSubviewAtIndex(d, 1);
    EXPECT_EQ(tags(*root), (std::vector<int> { 1, 4, 2, 3 }));
    // The front is the end of the list, so a moves from first to last.
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(tags(*root), (std::vector<int> { 4, 2, 3, 1 }));
    root->sendSubviewToBack(c.get());
    EXPECT_EQ(tags(*root), (std::vector<int> { 3, 4, 2, 1 }));
    // c is taken out and placed right after b.
    root->insertSubviewAboveSubview(c, b.get());
    EXPECT_EQ(tags(*root), (std::vector<int> { 4, 2, 3, 1 }));
    // a goes just before d, which is at the start.
    root->insertSubviewBelowSubview(a, d.get());
    EXPECT_EQ(tags(*root), (std::vector<int> { 1, 4, 2, 3 }));
    // Adding a subview again moves it to the front.
    root->addSubview(a);
    EXPECT_EQ(tags(*root), (std::vector<int> { 4, 2, 3, 1 }));
    // Views' layers keep the views' order.
    std::vector<int> viewLayers;
    // Dropping the plain layer's 0 leaves the views' layers, which must follow the subview order.
    for (int tag : layerTags(*root))
        if (tag)
            viewLayers.push_back(tag);
    EXPECT_EQ(viewLayers, tags(*root));
}

TEST(ViewTree, MovingAndRemovingViews)
{
    auto first = tagged(1, { 0, 0, 100, 100 });
    auto second = tagged(2, { 0, 0, 100, 100 });
    std::weak_ptr<View> child;
    {
        auto made = tagged(3);
        child = made;
        first->addSubview(made);
    }
    // Adding the child to a new superview takes it out of the old one and moves its layer as well.
    second->addSubview(child.lock());
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(child.lock()->superview(), second.get());
    EXPECT_EQ(child.lock()->layer()->superlayer(), second->layer().get());

    auto held = child.lock();
    held->removeFromSuperview();
    EXPECT_EQ(held->superview(), nullptr);
    EXPECT_EQ(held->layer()->superlayer(), nullptr);
    second->addSubview(held);
    // After this reset, second holds the only strong reference.
    held.reset();
    // The superview was the last owner: removing lets the view go.
    child.lock()->removeFromSuperview();
    EXPECT_TRUE(child.expired());
}

TEST(ViewTree, AViewCannotContainItselfOrItsAncestors)
{
    auto root = tagged(1, { 0, 0, 100, 100 });
    auto child = tagged(2);
    root->addSubview(child);
    try {
        child->addSubview(root);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.name(), plat::Exception::kInvalidArgument);
        EXPECT_EQ(e.reason(), "Can't add self as subview");
    }
    // Adding a view to itself also throws. Neither failed call moves the child out of root.
    EXPECT_THROW(child->addSubview(child), plat::Exception);
    EXPECT_EQ(child->superview(), root.get());
}

TEST(ViewTree, TagsAndDescendants)
{
    auto root = tagged(1, { 0, 0, 100, 100 });
    auto branch = tagged(2), leaf = tagged(7), later = tagged(7);
    root->addSubview(branch);
    branch->addSubview(leaf);
    root->addSubview(later);
    // The search includes the view it starts from.
    EXPECT_EQ(root->viewWithTag(1), root);
    // Depth first: the leaf inside the first branch comes before the later one.
    EXPECT_EQ(root->viewWithTag(7), leaf);
    EXPECT_EQ(root->viewWithTag(42), nullptr);
    EXPECT_TRUE(leaf->isDescendantOfView(root.get()));
    // A view counts as its own descendant.
    EXPECT_TRUE(leaf->isDescendantOfView(leaf.get()));
    EXPECT_FALSE(later->isDescendantOfView(branch.get()));
}

TEST(ViewTree, JoiningAndLeavingAWindowTellsTheWholeSubtree)
{
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect { 0, 0, 100, 100 });
    auto outer = std::make_shared<RecordingView>("outer", log);
    auto inner = std::make_shared<RecordingView>("inner", log);
    outer->addSubview(inner);
    // No window is involved, so only the superview callback fires.
    EXPECT_EQ(log, (std::vector<std::string> { "inner superview set" }));

    log.clear();
    window->addSubview(outer);
    EXPECT_EQ(inner->window(), window.get());
    // Joining a window sends willMoveToWindow down the subtree, parent first. Then
    // didMoveToSuperview goes to the moved view alone. Then didMoveToWindow goes down the subtree,
    // again parent first.
    EXPECT_EQ(log, (std::vector<std::string> { "outer will window set", "inner will window set", "outer superview set", "outer did window set", "inner did window set" }));

    // Moving within the window changes no window.
    auto other = std::make_shared<View>(Rect { 0, 0, 50, 50 });
    window->addSubview(other);
    log.clear();
    other->addSubview(inner);
    // A move inside the same window sends only the superview callback, and only to the moved view.
    EXPECT_EQ(log, (std::vector<std::string> { "inner superview set" }));

    log.clear();
    inner->removeFromSuperview();
    // Leaving the window sends the same three callbacks in the same order as joining, now with no
    // window and no superview.
    EXPECT_EQ(log, (std::vector<std::string> { "inner will window none", "inner superview none", "inner did window none" }));
    EXPECT_EQ(inner->window(), nullptr);
}

TEST(ViewTree, LayoutRunsWhenDueParentsFirst)
{
    std::vector<std::string> log;
    auto outer = std::make_shared<RecordingView>("outer", log);
    auto inner = std::make_shared<RecordingView>("inner", log);
    outer->setFrame({ 0, 0, 100, 100 });
    outer->addSubview(inner);
    log.clear();
    outer->layoutIfNeeded();
    // On the first pass a new subtree is laid out parent before child.
    EXPECT_EQ(log, (std::vector<std::string> { "outer layout", "inner layout" }));
    log.clear();
    outer->layoutIfNeeded();
    // Once laid out, a second pass does nothing until something calls for layout again.
    EXPECT_TRUE(log.empty());
    // Moving does not call for layout; resizing does.
    outer->setCenter({ 10, 10 });
    outer->layoutIfNeeded();
    EXPECT_TRUE(log.empty());
    outer->setBounds({ 0, 0, 120, 100 });
    outer->layoutIfNeeded();
    // Only outer is laid out; resizing outer did not make inner due.
    EXPECT_EQ(log, (std::vector<std::string> { "outer layout" }));
}

TEST(ViewTree, HitTestingSkipsWhatCannotBeTouched)
{
    auto root = tagged(1, { 0, 0, 200, 200 });
    auto back = tagged(2, { 0, 0, 100, 100 });
    auto front = tagged(3, { 50, 50, 100, 100 });
    root->addSubview(back);
    root->addSubview(front);
    // The child sticks out 40 points to the right of back, reaching x 140.
    auto outside = tagged(4, { 90, 0, 50, 20 });
    back->addSubview(outside);

    // (75, 75) lies in both back and front; front was added later and is on top.
    EXPECT_EQ(root->hitTest({ 75, 75 }, nullptr), front);
    EXPECT_EQ(root->hitTest({ 25, 25 }, nullptr), back);
    // Inside the root but in no subview, so the root itself answers.
    EXPECT_EQ(root->hitTest({ 190, 10 }, nullptr), root);
    EXPECT_EQ(root->hitTest({ 250, 10 }, nullptr), nullptr);
    // A subview sticking out of its superview is not reached outside it.
    EXPECT_EQ(root->hitTest({ 120, 10 }, nullptr), root);
    EXPECT_EQ(root->hitTest({ 95, 10 }, nullptr), outside);

    front->setHidden(true);
    EXPECT_EQ(root->hitTest({ 75, 75 }, nullptr), back);
    front->setHidden(false);
    // An alpha of 0.005 makes the view ignore touches; 0.01 does not.
    front->setAlpha(0.005);
    EXPECT_EQ(root->hitTest({ 75, 75 }, nullptr), back);
    front->setAlpha(0.01);
    EXPECT_EQ(root->hitTest({ 75, 75 }, nullptr), front);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({ 75, 75 }, nullptr), back);
    // A root that takes no touches answers null, even where a subview could have taken the touch.
    root->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({ 25, 25 }, nullptr), nullptr);
    root->setUserInteractionEnabled(true);

    // An overridden pointInside decides; the rest falls through below.
    auto half = std::make_shared<LeftHalfView>(Rect { 0, 0, 100, 100 });
    half->setTag(5);
    // Added last, the half view is in front of back. (75, 25) is in its right half, so it refuses,
    // and back, which contains the point, answers.
    root->addSubview(half);
    EXPECT_EQ(root->hitTest({ 25, 25 }, nullptr), half);
    EXPECT_EQ(root->hitTest({ 75, 25 }, nullptr), back);
}

TEST(ViewTree, HitTestingFollowsTransforms)
{
    auto root = tagged(1, { 0, 0, 200, 200 });
    auto bar = tagged(2, { 50, 90, 100, 20 });
    root->addSubview(bar);
    // The 100 × 20 bar turns a quarter about its centre (100, 100) and now covers x 90 to 110 and
    // y 50 to 150. So (100, 60) is on it, while (60, 100), which was on it before the turn, is
    // not.
    bar->setTransform(plat::AffineTransform::makeRotation(std::numbers::pi / 2));
    EXPECT_EQ(root->hitTest({ 100, 60 }, nullptr), bar);
    EXPECT_EQ(root->hitTest({ 60, 100 }, nullptr), root);
}

TEST(ViewTree, DrawRectPaintsIntoTheLayerContentsAtTheContentScale)
{
    struct Painter : View {
        using View::View;
        int draws { 0 };
        Rect lastRect;
        void drawRect(plat::GraphicsContext& context, const Rect& rect) override
        {
            ++draws;
            lastRect = rect;
            // While drawing, the context passed in is also the current one. After drawing, no
            // context is current.
            EXPECT_EQ(plat::GraphicsContext::current(), &context);
            context.setFillColor(plat::Color::redColor());
            context.fillRect({ 0, 0, 5, 5 });
        }
    };
    auto painter = std::make_shared<Painter>(Rect { 0, 0, 20, 10 });
    // At scale 2 the 20-point width becomes 40 pixels, and the 5-point square fills pixels 0 to 9.
    // So pixel (9, 9) is red and pixel (11, 9) is clear.
    painter->setContentScaleFactor(2);
    painter->displayIfNeeded();
    EXPECT_EQ(painter->draws, 1);
    // The first draw is given the whole bounds.
    EXPECT_EQ(painter->lastRect, (Rect { 0, 0, 20, 10 }));
    const plat::Image contents = painter->layer()->contents();
    ASSERT_EQ(contents.pixelWidth(), 40);
    EXPECT_EQ(contents.scale(), 2);
    EXPECT_EQ(contents.pixelAt(9, 9), (plat::Image::Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(contents.pixelAt(11, 9).alpha, 0);
    EXPECT_EQ(plat::GraphicsContext::current(), nullptr);

    // Nothing has marked the view for display since then, so there is no second draw.
    painter->displayIfNeeded();
    EXPECT_EQ(painter->draws, 1);
    // Resizing stretches what was drawn, unless the content mode says redraw.
    painter->setBounds({ 0, 0, 30, 10 });
    // In the default content mode, a resize does not ask for a redraw.
    EXPECT_FALSE(painter->needsDisplay());
    painter->setContentMode(View::ContentMode::Redraw);
    painter->setBounds({ 0, 0, 40, 10 });
    EXPECT_TRUE(painter->needsDisplay());

    // A view that draws nothing keeps no contents.
    auto plain = std::make_shared<View>(Rect { 0, 0, 20, 10 });
    plain->displayIfNeeded();
    // A view that does not override drawRect leaves its layer with no contents.
    EXPECT_TRUE(plain->layer()->contents().isEmpty());
}
