/*
 * Tests collection views against two layouts: the stock flow layout and GridLayout, a fixed
 * three-column grid defined here. Each test builds its view through makeView, which registers the
 * "Tile" cell and "Header" supplementary factories and sets the shared Source as both delegate and
 * data source, so every cell request and selection callback goes through Source. Source's items
 * vector sets the sections and their item counts, and tests change it before an update to control
 * what the view sees. Source journals selection callbacks in calls, and GridLayout counts
 * prepareLayout runs and keeps the last batch of update items, so tests can check what the view
 * asked of each.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Log.h"
#include "foundation/testing/Testing.h"
#include "uikit/CollectionView.h"
#include "uikit/CollectionViewFlowLayout.h"

using namespace ui;

namespace {

class Source : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
  public:
    // Brace-initialising a vector of long picks the initializer-list constructor, so this is one
    // section with 5 items, not five sections.
    std::vector<long> items{5};
    // Counts cells the registered factory actually built, as opposed to ones dequeued for reuse;
    // makeView's factory bumps it.
    long made = 0;
    // Entries read like "didSelect {0, 2}", because describe() prints the section before the row.
    std::vector<std::string> calls;
    // Items in this set are refused by collectionViewShouldSelectItemAtIndexPath, so they never
    // reach didSelect.
    std::set<IndexPath> refuse;
    long numberOfSectionsInCollectionView(CollectionView&) override { return static_cast<long>(items.size()); }
    long collectionViewNumberOfItemsInSection(CollectionView&, long s) override {
        // Indexes without a bounds check, so the view must never ask for a section past
        // items.size().
        return items[static_cast<std::size_t>(s)];
    }
    ns::Ref<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv, const IndexPath& p) override {
        // Dequeues from the "Tile" registration; the tag records the row so a cell can be matched
        // to its item.
        auto cell = cv.dequeueReusableCellWithReuseIdentifier("Tile", p);
        cell->setTag(static_cast<int>(p.row));
        return cell;
    }
    ns::Ref<CollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        CollectionView& cv, const std::string& kind, const IndexPath& p) override {
        return cv.dequeueReusableSupplementaryViewOfKind(kind, "Header", p);
    }
    bool collectionViewShouldSelectItemAtIndexPath(CollectionView&, const IndexPath& p) override {
        calls.push_back("shouldSelect " + p.describe());
        // Returning false stops selection here, which is why a refused tap leaves only a
        // shouldSelect entry in calls.
        return !refuse.contains(p);
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& p) override {
        calls.push_back("didSelect " + p.describe());
    }
    void collectionViewDidDeselectItemAtIndexPath(CollectionView&, const IndexPath& p) override {
        calls.push_back("didDeselect " + p.describe());
    }
};

// A grid of 100-point squares, 3 across, that snaps flicks to whole rows, recomputes on every
// scroll (as a carousel that transforms its items by position does) and records updates.
class GridLayout : public CollectionViewLayout {
  public:
    int prepared = 0;
    std::vector<CollectionViewUpdateItem> updates;
    void prepareLayout() override { ++prepared; }
    // Reads section 0 only; the grid ignores any other section.
    long count() { return collectionView()->numberOfItemsInSection(0); }
    // (count + 2) / 3 rounds the row count up, so 10000 items give 3334 rows and a height of
    // 333400.
    cg::Size collectionViewContentSize() override { return {300, 100.0 * static_cast<double>((count() + 2) / 3)}; }
    ns::Ref<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& p) override {
        auto a = CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(p);
        // Row-major placement: item 7 is column 1, row 2, giving the frame {100, 200, 100, 100}.
        a->setFrame({100.0 * static_cast<double>(p.row % 3), 100.0 * static_cast<double>(p.row / 3), 100, 100});
        return a;
    }
    std::vector<ns::Ref<CollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(const cg::Rect& r) override {
        std::vector<ns::Ref<CollectionViewLayoutAttributes>> out;
        // Turns the rect's top into a first row and then an item index; a rect from y 100000 to
        // 100450 gives row 1000, item 3000.
        long first = std::max(0L, static_cast<long>(r.minY() / 100)) * 3;
        // Ends one row past the row holding maxY, capped at the item count; the same rect gives
        // (1004 + 1) * 3 = 3015, and the intersection test below drops any row that only touches
        // the edge.
        long last = std::min(count(), (static_cast<long>(r.maxY() / 100) + 1) * 3);
        for (long i = first; i < last; ++i) {
            auto a = layoutAttributesForItemAtIndexPath({i, 0});
            if (cg::RectIntersectsRect(a->frame(), r)) out.push_back(a);
        }
        return out;
    }
    // Asking to be invalidated on every bounds change is what makes each scroll rerun
    // prepareLayout.
    bool shouldInvalidateLayoutForBoundsChange(const cg::Rect&) override { return true; }
    cg::Point targetContentOffsetForProposedContentOffset(cg::Point proposed, cg::Point) override {
        // Keeps x and rounds y to the nearest multiple of 100, so a flick always rests on a row
        // boundary; 100449 becomes 100400.
        return {proposed.x, std::round(proposed.y / 100) * 100};
    }
    void prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& items) override {
        // Keeps only the latest batch; each performBatchUpdates replaces it.
        updates = items;
    }
};

class CollectionViewTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        // A fresh Source per test keeps calls, refusals and counts from leaking between tests.
        source = ns::make<Source>();
    }
    ns::Ref<CollectionView> makeView(ns::Ref<CollectionViewLayout> layout, cg::Rect frame = {0, 0, 320, 480}) {
        auto cv = CollectionView::create(frame, layout);
        cv->registerClassForCellWithReuseIdentifier(
            [this](const std::string& id) {
                ++source->made;
                return CollectionReusableView::make<CollectionViewCell>(id);
            },
            "Tile");
        cv->registerClassForSupplementaryViewOfKind(
            [](const std::string& id) { return CollectionReusableView::make<CollectionReusableView>(id); },
            CollectionElementKindSectionHeader, "Header");
        // The source is both delegate and data source; a test that swaps in another object must
        // set both, as the flow test does.
        cv->setDelegate(source);
        cv->setDataSource(source);
        return cv;
    }
    ns::Ref<Source> source;
};
}  // namespace

TEST_F(CollectionViewTest, FlowLayoutFillsLinesAndSpreadsFullOnes) {
    auto flow = CollectionViewFlowLayout::create();
    flow->setItemSize({100, 100});
    flow->setSectionInset({10, 10, 10, 10});
    flow->setHeaderReferenceSize({0, 40});
    auto cv = makeView(flow);
    cv->layoutIfNeeded();
    struct Case {
        long item;
        cg::Rect frame;
    };
    // 300 points across fit two items; a full line spreads them to the edges, the last line keeps
    // the minimum spacing from the left.
    for (auto c : std::vector<Case>{
             {0, {10, 50, 100, 100}}, {1, {210, 50, 100, 100}}, {2, {10, 160, 100, 100}}, {4, {10, 270, 100, 100}}}) {
        SCOPED_TRACE(c.item);
        // Checks both the layout's answer and the live cell, so the cell must have been given the
        // layout's frame.
        EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({c.item, 0})->frame(), c.frame);
        EXPECT_EQ(cv->cellForItemAtIndexPath({c.item, 0})->frame(), c.frame);
    }
    // Width is the view's 320; height is the 40 header, top inset 10, three lines of 100 with two
    // gaps of 10, and bottom inset 10: 380.
    EXPECT_EQ(cv->contentSize(), (cg::Size{320, 380}));
    ASSERT_NE(cv->supplementaryViewForElementKind(CollectionElementKindSectionHeader, {0, 0}), nullptr);
    // Item 4 is alone on its line at x 10 to 110, so a point at x 250 in that line hits empty
    // space.
    EXPECT_EQ(cv->indexPathForItemAtPoint({250, 300}), std::nullopt);
    // IndexPath takes the item first and the section second.
    EXPECT_EQ(cv->indexPathForItemAtPoint({250, 100}), (IndexPath{1, 0}));

    // Per-item sizes from the delegate and a horizontal direction.
    struct Sized : Source {
        cg::Size collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout&,
                                                            const IndexPath& p) override {
            return {50.0 + 10 * static_cast<double>(p.row), 40};
        }
    };
    auto sized = ns::make<Sized>();
    flow->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    flow->setHeaderReferenceSize({0, 0});
    flow->setSectionInset({});
    cv->setDelegate(sized);
    cv->setDataSource(sized);
    cv->layoutIfNeeded();
    // Item 2 is asked for 50 + 10 * 2 = 70 points wide.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({2, 0})->size(), (cg::Size{70, 40}));
    // With the header and insets cleared, the first item starts at the top edge.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({0, 0})->frame().origin.y, 0);
}

TEST_F(CollectionViewTest, OnlyVisibleItemsAreAskedForAndFlicksSnapToTheLayoutsTarget) {
    // A single section of 10000 items, of which only a 300×450 window should ever be requested.
    source->items = {10000};
    auto layout = ns::make<GridLayout>();
    auto cv = makeView(layout, {0, 0, 300, 450});
    auto visible = cv->indexPathsForVisibleItems();
    EXPECT_EQ(visible.size(), 15u);  // five rows of three
    // cellRequests counts every data-source request so far, cumulatively.
    EXPECT_EQ(cv->cellRequests(), 15u);
    int preparedBefore = layout->prepared;
    cv->setContentOffset({0, 100000});
    // At an offset of 100000 the top visible row is 1000, whose first item is 3000.
    EXPECT_EQ(cv->indexPathsForVisibleItems().front().row, 3000);
    // Fifteen more requests for the fifteen newly visible items, added to the first fifteen.
    EXPECT_EQ(cv->cellRequests(), 30u);
    // Cells leaving the screen are reused, so constructions stay near one screenful instead of
    // growing with requests.
    EXPECT_LE(source->made, 18);
    EXPECT_GT(layout->prepared, preparedBefore);  // the layout asked to be redone on scrolling

    // The drag moves the offset off a row boundary, and the flick hands the proposed rest point to
    // targetContentOffsetForProposedContentOffset.
    cv->beginDragging();
    cv->dragBy({0, -30});
    cv->endDragging({0, -700});
    // Ten simulated seconds let the deceleration finish.
    ns::testing::advance(10);
    // The resting offset is a multiple of 100, the snap the layout asked for.
    EXPECT_DOUBLE_EQ(std::fmod(cv->contentOffset().y, 100.0), 0.0);
    EXPECT_GT(cv->contentOffset().y, 100030);
}

TEST_F(CollectionViewTest, BatchUpdatesAreCheckedAndCompleteOnTheClock) {
    auto layout = ns::make<GridLayout>();
    auto cv = makeView(layout);
    cv->layoutIfNeeded();
    // Selecting item 2 before an insert at the front lets the test see the selection follow its
    // item.
    cv->selectItemAtIndexPath(IndexPath{2, 0}, false, CollectionViewScrollPositionNone);
    std::optional<bool> finished;
    // The data source reports the post-update count first; 5 items plus one insert must equal 6 or
    // the batch is rejected.
    source->items = {6};
    cv->performBatchUpdates(
        [&] {
            cv->insertItemsAtIndexPaths({{0, 0}});
            cv->moveItemAtIndexPath({4, 0}, {5, 0});
        },
        [&](bool f) { finished = f; });
    // The layout receives the insert and the move as two update items, in the order they were
    // made.
    ASSERT_EQ(layout->updates.size(), 2u);
    EXPECT_EQ(layout->updates[0].updateAction, CollectionViewUpdateItem::Action::Insert);
    EXPECT_EQ(layout->updates[1].indexPathAfterUpdate, (IndexPath{5, 0}));
    EXPECT_EQ(cv->numberOfItemsInSection(0), 6);
    // The insert at index 0 shifts the selected item from 2 to 3.
    EXPECT_EQ(cv->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(3, 0)});
    // Six items fill two rows of the 320×480 view, so all six cells are on screen.
    EXPECT_EQ(cv->visibleCells().size(), 6u);
    // The update animation runs 0.3 seconds on the test clock: at 0.29 the completion hasn't run,
    // and at 0.30 it reports true.
    ns::testing::advance(0.29);
    EXPECT_FALSE(finished);
    ns::testing::advance(0.01);
    EXPECT_EQ(finished, true);

    // Captures log output from here on so the rejection message can be checked.
    ns::LogCapture logs;
    source->items = {9};
    finished.reset();
    // Deleting one of six items leaves five, but the data source now reports nine, so the counts
    // disagree.
    cv->performBatchUpdates([&] { cv->deleteItemsAtIndexPaths({{0, 0}}); }, [&](bool f) { finished = f; });
    // Runs until idle rather than for a fixed time, since a rejected batch completes with false.
    ns::testing::runUntilIdle();
    EXPECT_EQ(finished, false);
    EXPECT_TRUE(logs.contains("Invalid update: invalid number of items in section 0"));
    // After the rejection the view shows what the data source reports: nine items, three rows, all
    // within the view.
    EXPECT_EQ(cv->visibleCells().size(), 9u);
}

TEST_F(CollectionViewTest, TapsSelectWithTheDelegatesConsent) {
    auto cv = makeView(ns::make<GridLayout>());
    source->refuse = {{1, 0}};
    cv->userTapItemAtIndexPath({0, 0});
    cv->userTapItemAtIndexPath({1, 0});
    cv->userTapItemAtIndexPath({2, 0});
    // Item 1 gets only shouldSelect; tapping item 2 deselects item 0 before selecting item 2, so
    // selection here holds one item at a time.
    EXPECT_EQ(source->calls,
              (std::vector<std::string>{"shouldSelect {0, 0}", "didSelect {0, 0}", "shouldSelect {0, 1}",
                                        "shouldSelect {0, 2}", "didDeselect {0, 0}", "didSelect {0, 2}"}));
    EXPECT_TRUE(cv->cellForItemAtIndexPath({2, 0})->isSelected());
    EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 0})->isSelected());
}
