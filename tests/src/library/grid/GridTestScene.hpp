/*
 * Shared fixtures for the grid tests. RecordingSource serves the grid as both data source and
 * delegate. It reuses or makes fixed-size cells and logs the indices asked for, the cells handed
 * out and each delegate call as a string. GridScene builds a grid over a frame and wires one
 * source into both roles. It subscribes to the grid's selection-change notification, so a
 * "notification" entry lands in the same call list as the delegate calls, then reloads and lays
 * out so cells exist at once. Tests read and clear these logs between steps, and turnRunLoop gives
 * deferred grid work one pass.
 */
#pragma once

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/library/grid/GvGridViewCell.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gridtest {

// A data source and delegate that hands out reusable cells of a fixed size
// and writes down what the grid asks and tells.
class RecordingSource : public GvGridViewDataSource, public GvGridViewDelegate {
public:
    // Returned each time the grid asks for its item count; GridScene sets it before the first
    // reload.
    std::uint32_t count { 0 };
    // Handed back as the portrait cell size; empty means the source names no size. GridScene fills
    // in 240 × 145, which overrides any value set on a source passed in.
    std::optional<plat::Size> desiredCellSize;
    // Frame size of each freshly made cell: 200 × 132, smaller than the 240 × 145 place the grid
    // gives it.
    plat::Size cellSize { 200, 132 };
    unsigned selectionStyle { GvGridViewCell::SelectionStyleBlue };
    // Builds each new cell's insides (a button, say).
    std::function<void(GvGridViewCell&)> decorate;
    // What the data source was asked and what it returned, in order.
    std::vector<std::uint32_t> askedIndices;
    // Holds shared ownership, so every cell handed out stays alive until forget clears the list.
    std::vector<std::shared_ptr<GvGridViewCell>> returnedCells;
    // Counts item-count questions; forget does not reset it.
    int countQuestions { 0 };
    std::vector<std::string> calls;
    // Off by default so willDisplay entries do not mix into the selection call lists the tests
    // compare whole.
    bool recordDisplay { false };
    // Runs before the dequeue, so a test can act on the grid in the middle of a cell request.
    std::function<void()> duringCellRequest;

    std::uint32_t numberOfItemsInGridView(GvGridView&) override
    {
        ++countQuestions;
        return count;
    }
    std::shared_ptr<GvGridViewCell> cellForItemAtIndex(GvGridView& grid, std::uint32_t index) override
    {
        askedIndices.push_back(index);
        if (duringCellRequest)
            duringCellRequest();
        // Reuse comes first, and decorate runs only on a freshly made cell, so a recycled cell is
        // never decorated twice. The identifier must match the "Cell" that makeCell gives.
        auto cell = grid.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = makeCell();
            if (decorate)
                decorate(*cell);
        }
        returnedCells.push_back(cell);
        return cell;
    }
    virtual std::shared_ptr<GvGridViewCell> makeCell()
    {
        auto cell = std::make_shared<GvGridViewCell>(plat::Rect { { 0, 0 }, cellSize }, "Cell");
        cell->setSelectionStyle(selectionStyle);
        return cell;
    }
    std::optional<plat::Size> portraitGridCellSizeForGridView(GvGridView&) override { return desiredCellSize; }

    bool willDisplayCell(GvGridView&, GvGridViewCell&, std::uint32_t index) override
    {
        if (recordDisplay)
            calls.push_back("willDisplay " + std::to_string(index));
        return true;
    }
    // Returns the index unchanged, so the grid goes on to select the item that was touched.
    std::optional<std::uint32_t> willSelectItemAtIndex(GvGridView&, std::uint32_t index) override
    {
        calls.push_back("willSelect " + std::to_string(index));
        return index;
    }
    bool didSelectItemAtIndex(GvGridView&, std::uint32_t index) override
    {
        calls.push_back("didSelect " + std::to_string(index));
        return true;
    }
    bool didSelectItemAtIndexNumFingersTouch(GvGridView&, std::uint32_t index, std::uint32_t fingers) override
    {
        calls.push_back("didSelect " + std::to_string(index) + " fingers " + std::to_string(fingers));
        return true;
    }
    bool willDeselectItemAtIndex(GvGridView&, std::uint32_t index) override
    {
        calls.push_back("willDeselect " + std::to_string(index));
        return true;
    }
    bool didDeselectItemAtIndex(GvGridView&, std::uint32_t index) override
    {
        calls.push_back("didDeselect " + std::to_string(index));
        return true;
    }
    bool gridViewDidEndUpdateAnimation(GvGridView&) override
    {
        calls.push_back("didEndUpdateAnimation");
        return true;
    }

    // Clears the three logs only; countQuestions and every setting stay as they are.
    void forget()
    {
        askedIndices.clear();
        returnedCells.clear();
        calls.clear();
    }
};

// A grid with its recording source, notifications of selection changes
// written into the same call list.
struct GridScene {
    std::shared_ptr<GvGridView> grid;
    std::shared_ptr<RecordingSource> source;
    plat::ScopedObserver selectionObserver;

    // Members start in declaration order: the grid exists before the observer names it as the only
    // sender to watch. The callback reaches the call list through this scene's source.
    GridScene(plat::Rect frame, std::uint32_t count, std::shared_ptr<RecordingSource> recording = std::make_shared<RecordingSource>())
        : grid(std::make_shared<GvGridView>(frame))
        , source(std::move(recording))
        , selectionObserver(plat::NotificationCenter::defaultCenter().addObserver(
              std::string(GvGridView::kSelectionDidChangeNotification), grid.get(),
              [this](const plat::Notification&) { source->calls.push_back("notification"); }))
    {
        source->count = count;
        source->desiredCellSize = plat::Size { 240, 145 };
        grid->setDataSource(source);
        grid->setDelegate(source);
        // Reload then lay out, so the visible cells are already requested when the constructor
        // returns.
        grid->reloadData();
        grid->layoutIfNeeded();
    }

    // The cells in the grid's view tree.
    std::vector<std::shared_ptr<GvGridViewCell>> cellSubviews() const
    {
        std::vector<std::shared_ptr<GvGridViewCell>> cells;
        // Keeps only subviews that cast to GvGridViewCell; other subviews of the grid are skipped.
        for (const auto& subview : grid->subviews())
            if (auto cell = std::dynamic_pointer_cast<GvGridViewCell>(subview))
                cells.push_back(cell);
        return cells;
    }
};

// Lets the run loop take one turn: posted work and timers due now.
inline void turnRunLoop()
{
    plat::RunLoop::main().runOnce();
}

}
