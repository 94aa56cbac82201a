/*
 * Tests GvGridViewCell and GvGridViewController. CellScene builds a cell holding a label, a red
 * swatch and a colourless view, so the selection tests can check what is cleared and what is
 * restored. Its VirtualClock drives the animated-highlight timing. The cell tests cover the
 * built-in gradient image, the defaults of the two construction paths, separator lines per edge,
 * the selection image's place in the subview order, and the glow and none styles. The controller
 * tests check that setGridView rejects a view that is not a grid and that the controller's own
 * grid is wired to it.
 */
#include "src/library/grid/GvGridViewCell.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/library/grid/GvGridViewController.hpp"

#include "platform/core/Exception.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::Color;
using plat::Rect;
using plat::View;

namespace {

// A cell with the subviews a thumbnail cell has: a label that highlights,
// an opaque view with a colour and an opaque view without one.
struct CellScene {
    // Time here moves only when a test advances it, which is how the animated-highlight test steps
    // across the 0.1 s flip.
    lctest::VirtualClock clock;
    std::shared_ptr<GvGridViewCell> cell = std::make_shared<GvGridViewCell>(Rect { 0, 0, 200, 132 }, "Cell");
    std::shared_ptr<plat::Label> label = std::make_shared<plat::Label>(Rect { 10, 100, 180, 20 });
    std::shared_ptr<View> swatch = std::make_shared<View>(Rect { 10, 10, 50, 50 });
    std::shared_ptr<View> plain = std::make_shared<View>(Rect { 70, 10, 50, 50 });

    CellScene()
    {
        cell->setSelectionStyle(GvGridViewCell::SelectionStyleBlue);
        swatch->setBackgroundColor(Color::redColor());
        plain->setBackgroundColor(std::nullopt);
        cell->contentView()->addSubview(label);
        cell->contentView()->addSubview(swatch);
        cell->contentView()->addSubview(plain);
    }

    std::shared_ptr<plat::ImageView> selectionImageView() const
    {
        return std::dynamic_pointer_cast<plat::ImageView>(cell->selectedBackgroundView());
    }
};

}

TEST(GvGridViewCell, TheBuiltInSelectionImageIsABlueGradient)
{
    const plat::Image image = GvGridViewCell::defaultSelectionImage();
    // Size is asserted first so the pixelAt reads below stay inside the image.
    ASSERT_EQ(image.pixelWidth(), 1);
    ASSERT_EQ(image.pixelHeight(), 43);
    EXPECT_EQ(image.pixelAt(0, 0), (plat::Image::Pixel { 5, 140, 245, 255 }));
    EXPECT_EQ(image.pixelAt(0, 42), (plat::Image::Pixel { 1, 93, 230, 255 }));
    // Only the two end rows are pinned; in between the loop checks that green never rises from one
    // row to the next and that every row stays fully opaque.
    for (int row = 1; row < 43; ++row) {
        EXPECT_LE(image.pixelAt(0, row).green, image.pixelAt(0, row - 1).green);
        EXPECT_EQ(image.pixelAt(0, row).alpha, 255);
    }
}

TEST(GvGridViewCell, MadeInCodeOrFromAnInterface)
{
    // A cell built in code starts with the given reuse identifier, a glow radius of 12, the Glow
    // style, empty-space separators and a white background.
    GvGridViewCell coded({ 0, 0, 100, 100 }, "Thumb");
    EXPECT_EQ(coded.reuseIdentifier(), "Thumb");
    EXPECT_EQ(coded.selectionGlowShadowRadius(), 12.0f);
    EXPECT_EQ(coded.selectionStyle(), unsigned(GvGridViewCell::SelectionStyleGlow));
    EXPECT_EQ(coded.separatorStyle(), unsigned(GvGridViewCell::SeparatorStyleEmptySpace));
    EXPECT_EQ(coded.backgroundColor(), Color::whiteColor());

    // The FromInterface tag takes the other construction path, and defaults are read after
    // awakeFromNib. There is no reuse identifier and the glow radius is 0 rather than 12, though
    // the style is still Glow.
    GvGridViewCell loaded({ 0, 0, 100, 100 }, GvGridViewCell::FromInterface {});
    loaded.awakeFromNib();
    EXPECT_EQ(loaded.reuseIdentifier(), std::nullopt);
    EXPECT_EQ(loaded.selectionGlowShadowRadius(), 0.0f);
    EXPECT_EQ(loaded.selectionStyle(), unsigned(GvGridViewCell::SelectionStyleGlow));

    // A grey of 221 out of 255; the on-screen test in GvGridViewSelectionTest reads this same
    // value from a separator pixel.
    EXPECT_EQ(GvDefaultGridCellSeparatorColor(), Color::withWhite(221.0 / 255.0));
}

TEST(GvGridViewCell, SeparatorLinesFollowTheStyleAndEdges)
{
    // A 100 × 80 cell. Each drawn edge takes one point off the content view and the background
    // view on that side, so both edges leave 99 × 79.
    auto cell = std::make_shared<GvGridViewCell>(Rect { 0, 0, 100, 80 }, "Cell");
    auto background = std::make_shared<View>();
    cell->setBackgroundView(background);
    cell->setSeparatorStyle(GvGridViewCell::SeparatorStyleSingleLine);
    struct Case {
        unsigned edge;
        Rect content;
        std::size_t lines;
    };
    const Case cases[] = {
        { GvGridViewCell::SeparatorEdgeBoth, { 0, 0, 99, 79 }, 2 },
        { GvGridViewCell::SeparatorEdgeBottom, { 0, 0, 100, 79 }, 1 },
        { GvGridViewCell::SeparatorEdgeRight, { 0, 0, 99, 80 }, 1 },
    };
    // Lines are found as whatever cell subviews are neither the content view nor the background
    // view, so the count also catches any leftover line from a previous edge.
    auto lineViews = [&] {
        std::vector<std::shared_ptr<View>> lines;
        for (const auto& subview : cell->subviews())
            if (subview != cell->contentView() && subview != background)
                lines.push_back(subview);
        return lines;
    };
    for (const auto& c : cases) {
        cell->setSeparatorEdge(c.edge);
        // Edge changes take effect at layout, hence layoutIfNeeded before each check.
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->contentView()->frame(), c.content) << c.edge;
        EXPECT_EQ(background->frame(), c.content) << c.edge;
        const auto lines = lineViews();
        ASSERT_EQ(lines.size(), c.lines) << c.edge;
        for (const auto& line : lines) {
            EXPECT_EQ(line->backgroundColor(), GvDefaultGridCellSeparatorColor());
            EXPECT_TRUE(line->frame().width() == 1 || line->frame().height() == 1);
        }
    }
    // No layout here: the new colour reaches the existing lines at once.
    cell->setSeparatorColor(Color::redColor());
    for (const auto& line : lineViews())
        EXPECT_EQ(line->backgroundColor(), Color::redColor());

    // Any other style takes the lines away at the next layout.
    cell->setSeparatorStyle(GvGridViewCell::SeparatorStyleEmptySpace);
    cell->layoutIfNeeded();
    EXPECT_TRUE(lineViews().empty());
    // With no lines the content view takes the full 100 × 80 again.
    EXPECT_EQ(cell->contentView()->frame(), (Rect { 0, 0, 100, 80 }));
}

TEST(GvGridViewCell, SelectingShowsTheGradientBehindClearSubviewsAndDeselectingRestoresThem)
{
    CellScene scene;
    // The false second argument means no animation, so every change is visible immediately.
    scene.cell->setSelected(true, false);
    EXPECT_TRUE(scene.cell->isSelected());
    EXPECT_TRUE(scene.cell->isHighlighted());
    auto image = scene.selectionImageView();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->superview(), scene.cell.get());
    EXPECT_EQ(scene.cell->subviews().front(), image) << "behind everything without a background view";
    EXPECT_EQ(image->frame(), scene.cell->bounds());
    EXPECT_EQ(image->alpha(), 1);
    EXPECT_EQ(image->image().pixelAt(0, 0), GvGridViewCell::defaultSelectionImage().pixelAt(0, 0));
    // The content view and each subview, including the colourless one, become non-opaque with a
    // clear background while selected, so the gradient shows through.
    for (const auto& view : { scene.cell->contentView(), scene.swatch, scene.plain, std::shared_ptr<View>(scene.label) }) {
        EXPECT_FALSE(view->isOpaque());
        EXPECT_EQ(view->backgroundColor(), Color::clearColor());
    }
    EXPECT_TRUE(scene.label->isHighlighted());

    // Deselecting restores each view's own state rather than a common default: white for the
    // content view, red for the swatch and no colour at all for the plain view.
    scene.cell->setSelected(false, false);
    EXPECT_FALSE(scene.cell->isHighlighted());
    EXPECT_EQ(image->superview(), nullptr);
    EXPECT_TRUE(scene.cell->contentView()->isOpaque());
    EXPECT_EQ(scene.cell->contentView()->backgroundColor(), Color::whiteColor());
    EXPECT_TRUE(scene.swatch->isOpaque());
    EXPECT_EQ(scene.swatch->backgroundColor(), Color::redColor());
    EXPECT_TRUE(scene.plain->isOpaque());
    EXPECT_EQ(scene.plain->backgroundColor(), std::nullopt);
    EXPECT_FALSE(scene.label->isHighlighted());
    // After restoring, the cell drops its saved entry for the label, so nothing carries over into
    // the next selection.
    EXPECT_FALSE(scene.cell->remembersSubview(scene.label.get()));
}

TEST(GvGridViewCell, TheSelectedImageGoesJustAboveTheBackgroundView)
{
    CellScene scene;
    auto background = std::make_shared<View>();
    scene.cell->setBackgroundView(background);
    // setHighlighted alone inserts the image view. With a background view present it goes at index
    // 1, above the background and below everything else.
    scene.cell->setHighlighted(true);
    const auto& subviews = scene.cell->subviews();
    ASSERT_GE(subviews.size(), 3u);
    EXPECT_EQ(subviews[0], background);
    EXPECT_EQ(subviews[1], scene.selectionImageView());
}

TEST(GvGridViewCell, AnimatedHighlightFlipsTheSubviewsAfterATenthOfASecond)
{
    CellScene scene;
    // Animated: the subviews clear at once, the label's highlight flips after 0.1 s, and the
    // cell's own flag waits until the animation ends.
    scene.cell->setHighlighted(true, true);
    EXPECT_TRUE(scene.cell->isAnimatingSelection());
    EXPECT_FALSE(scene.cell->isHighlighted()) << "set when the animation stops";
    EXPECT_FALSE(scene.swatch->isOpaque()) << "the subviews clear at once";
    EXPECT_FALSE(scene.label->isHighlighted());
    // 0.099 s is just short of the flip, and 0.101 s is just past it.
    scene.clock.advance(0.099);
    EXPECT_FALSE(scene.label->isHighlighted());
    scene.clock.advance(0.002);
    EXPECT_TRUE(scene.label->isHighlighted());
    // By 0.301 s the animation has ended, so the flag is set and isAnimatingSelection is false.
    scene.clock.advance(0.2);
    EXPECT_TRUE(scene.cell->isHighlighted());
    EXPECT_FALSE(scene.cell->isAnimatingSelection());

    // A change within the tenth of a second replaces the pending flip.
    scene.cell->setHighlighted(false, true);
    scene.clock.advance(0.05);
    // The un-highlight flip was due 0.1 s after the false call. The true call at 0.05 s replaces
    // it, so at 0.11 s the label is still highlighted.
    scene.cell->setHighlighted(true, true);
    scene.clock.advance(0.06);
    EXPECT_TRUE(scene.label->isHighlighted()) << "the un-highlight flip never came";
    scene.clock.advance(0.5);
    EXPECT_TRUE(scene.cell->isHighlighted());
    // The selection image is back in the cell, matching the final highlighted state.
    EXPECT_EQ(scene.selectionImageView()->superview(), scene.cell.get());
}

TEST(GvGridViewCell, StyleNoneOnlyKeepsTheFlag)
{
    CellScene scene;
    // With style None, selecting sets the flags only. No selected background view is made, and the
    // subviews keep their opacity and highlight state.
    scene.cell->setSelectionStyle(GvGridViewCell::SelectionStyleNone);
    scene.cell->setSelected(true, false);
    EXPECT_TRUE(scene.cell->isHighlighted());
    EXPECT_EQ(scene.cell->selectedBackgroundView(), nullptr);
    EXPECT_TRUE(scene.swatch->isOpaque());
    EXPECT_FALSE(scene.label->isHighlighted());
}

TEST(GvGridViewCell, GlowShadowsTheContentViewAlongItsBounds)
{
    CellScene scene;
    // Glow draws a shadow on the content view's own layer instead of adding an image view. 12 is
    // the radius a cell built in code starts with.
    scene.cell->setSelectionStyle(GvGridViewCell::SelectionStyleGlow);
    scene.cell->setSelectionGlowColor(Color::redColor());
    scene.cell->setHighlighted(true);
    plat::Layer* layer = scene.cell->glowSelectionLayer();
    ASSERT_EQ(layer, scene.cell->contentView()->layer().get());
    EXPECT_EQ(layer->shadowOpacity(), 1);
    EXPECT_EQ(layer->shadowRadius(), 12);
    EXPECT_EQ(layer->shadowColor(), Color::redColor());
    EXPECT_EQ(layer->shadowOffset(), (plat::Size { 0, 0 }));
    ASSERT_TRUE(layer->shadowPath());
    // The shadow path traces the layer's bounds, so the glow follows the cell's outline with no
    // offset.
    EXPECT_EQ(layer->shadowPath()->boundingBox(), layer->bounds());
    EXPECT_TRUE(scene.swatch->isOpaque()) << "the glow leaves the subviews alone";

    scene.cell->setHighlighted(false);
    // Un-highlighting turns the glow off through the shadow opacity.
    EXPECT_EQ(layer->shadowOpacity(), 0);
    EXPECT_FALSE(scene.cell->isHighlighted());
}

TEST(GvGridViewController, SetGridViewTakesOnlyAGridView)
{
    auto controller = std::make_shared<GvGridViewController>();
    // A wrong type is reported by throwing plat::Exception; the test checks its name and the
    // reason text, which names the rejected view's class.
    try {
        controller->setGridView(std::make_shared<plat::Label>());
        FAIL() << "a label is not a grid view";
    } catch (const plat::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInvalidArgumentException");
        EXPECT_EQ(exception.reason(), "-setGridView: called with non-GvGridView argument 'UILabel'");
    }
    auto grid = std::make_shared<GvGridView>(Rect { 0, 0, 480, 320 });
    // A real grid is accepted and handed back as the same object.
    controller->setGridView(grid);
    EXPECT_EQ(controller->gridView(), grid);
}

TEST(GvGridViewController, ItsOwnGridHasItAsDelegateAndDataSource)
{
    auto controller = std::make_shared<GvGridViewController>();
    // The controller supplies a grid of its own. The grid resizes with its parent, has the
    // controller in both the delegate and the data-source roles, and reports zero items.
    auto grid = controller->gridView();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->delegate(), std::static_pointer_cast<GvGridViewDelegate>(controller));
    EXPECT_EQ(grid->dataSource(), std::static_pointer_cast<GvGridViewDataSource>(controller));
    EXPECT_EQ(grid->autoresizingMask(), unsigned(View::FlexibleWidth | View::FlexibleHeight));
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::Portrait));
    EXPECT_EQ(grid->numberOfItems(), 0u);

    // Two selections need multiple selection switched on. viewWillAppear keeps them until
    // setClearsSelectionOnViewWillAppear(true), after which the next call empties the selection.
    grid->setMultipleSelection(true);
    grid->selectItemAtIndex(2, false, GvGridView::ScrollPositionNone);
    grid->selectItemAtIndex(5, false, GvGridView::ScrollPositionNone);
    controller->viewWillAppear(false);
    EXPECT_EQ(grid->indicesOfSelectedItems().description(), "(2, 5)") << "kept unless asked to clear";
    controller->setClearsSelectionOnViewWillAppear(true);
    controller->viewWillAppear(false);
    EXPECT_TRUE(grid->indicesOfSelectedItems().isEmpty());
}
