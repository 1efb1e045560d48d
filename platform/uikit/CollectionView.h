/*
 * Declares a scroll view that gets its section and item counts and its cells from a data source,
 * asks a delegate about highlighting, selection and display, and places every element with a
 * layout object. Registered builders make cells and supplementary views on demand. The views sit
 * in maps keyed by index path, or by kind and index path, and move to per-identifier pools when
 * unused. Item counts are cached per section, and a batch of update items is collected so its
 * result can be checked against the counts before it. Completion timers are kept on the run loop.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "uikit/CollectionViewCell.h"
#include "uikit/CollectionViewLayout.h"
#include "uikit/IndexPath.h"
#include "uikit/ScrollView.h"

namespace ui {

// Declared ahead because the data source and delegate below take a CollectionView reference before
// the class is defined.
class CollectionView;

// Kind strings for section headers and footers; the flow layout compares kind arguments with these
// by content.
inline constexpr const char* CollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* CollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

// Where an item ends up when scrolled to (bit values of the platform).
enum CollectionViewScrollPosition : unsigned {
    // Single-bit values, so a vertical and a horizontal position can be combined with | into the
    // unsigned position arguments below.
    CollectionViewScrollPositionNone = 0,
    CollectionViewScrollPositionTop = 1 << 0,
    CollectionViewScrollPositionCenteredVertically = 1 << 1,
    CollectionViewScrollPositionBottom = 1 << 2,
    CollectionViewScrollPositionLeft = 1 << 3,
    CollectionViewScrollPositionCenteredHorizontally = 1 << 4,
    CollectionViewScrollPositionRight = 1 << 5,
};

class CollectionViewDataSource {
  public:
    virtual ~CollectionViewDataSource() = default;
    // Defaults to a single section, so a data source for a flat list only needs to supply the item
    // count and the cells.
    virtual long numberOfSectionsInCollectionView(CollectionView& collectionView) { return 1; }
    virtual long collectionViewNumberOfItemsInSection(CollectionView& collectionView, long section) = 0;
    virtual ns::Ref<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& collectionView,
                                                                             const IndexPath& indexPath) = 0;
    virtual ns::Ref<CollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        CollectionView& collectionView, const std::string& kind, const IndexPath& indexPath) {
        // The default supplies no supplementary view for any kind.
        return nullptr;
    }
};

// Selection and display. Unanswered questions count as yes.
class CollectionViewDelegate : public ScrollViewDelegate {
  public:
    // Every should-question defaults to true and every notification does nothing, so a delegate
    // overrides only what it needs.
    virtual bool collectionViewShouldHighlightItemAtIndexPath(CollectionView& cv, const IndexPath& p) { return true; }
    virtual void collectionViewDidHighlightItemAtIndexPath(CollectionView& cv, const IndexPath& p) {}
    virtual void collectionViewDidUnhighlightItemAtIndexPath(CollectionView& cv, const IndexPath& p) {}
    virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView& cv, const IndexPath& p) { return true; }
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView& cv, const IndexPath& p) {}
    virtual bool collectionViewShouldDeselectItemAtIndexPath(CollectionView& cv, const IndexPath& p) { return true; }
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView& cv, const IndexPath& p) {}
    virtual void collectionViewWillDisplayCellForItemAtIndexPath(CollectionView& cv, CollectionViewCell& cell,
                                                                 const IndexPath& p) {}
    virtual void collectionViewDidEndDisplayingCellForItemAtIndexPath(CollectionView& cv, CollectionViewCell& cell,
                                                                      const IndexPath& p) {}
};

// A scrolling set of items in sections placed by a layout object. Only the elements whose
// attributes fall in the visible rectangle have views; the others give theirs to reuse pools by
// identifier. Changes go through performBatchUpdates(), which checks the data source's new
// counts against the inserts, deletes and moves, tells the layout, and completes on the clock.
class CollectionView : public ScrollView {
  public:
    using CellBuilder = std::function<ns::Ref<CollectionViewCell>(const std::string& reuseIdentifier)>;
    using ViewBuilder = std::function<ns::Ref<CollectionReusableView>(const std::string& reuseIdentifier)>;
    static constexpr double kUpdateAnimationDuration = 0.3;

    ~CollectionView() override;
    static ns::Ref<CollectionView> create(const cg::Rect& frame, ns::Ref<CollectionViewLayout> layout);
    template <class T = CollectionView>
    static ns::Ref<T> make(const cg::Rect& frame, ns::Ref<CollectionViewLayout> layout) {
        // The layout is stored before initWithFrame runs, so initialization finds it already set;
        // T must be CollectionView or derive from it.
        auto cv = ns::make<T>();
        cv->layout_ = std::move(layout);
        cv->initWithFrame(frame);
        return cv;
    }
    void initWithFrame(const cg::Rect& frame) override;

    const ns::Ref<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    // animated defaults to false.
    void setCollectionViewLayout(ns::Ref<CollectionViewLayout> layout, bool animated = false);
    ns::Weak<CollectionViewDataSource> dataSource() const { return dataSource_; }
    void setDataSource(ns::Weak<CollectionViewDataSource> d);
    ns::Weak<CollectionViewDelegate> collectionDelegate() const { return collectionDelegate_; }
    // Also the scroll view's delegate.
    void setDelegate(ns::Weak<CollectionViewDelegate> d);
    const ns::Ref<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ns::Ref<View> view);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }

    // ---- Reuse ------------------------------------------------------------------------------
    void registerClassForCellWithReuseIdentifier(CellBuilder builder, const std::string& identifier);
    // Wraps T in a CellBuilder that makes a fresh T through CollectionReusableView::make, passing
    // it the reuse identifier it is dequeued under.
    template <class T>
    void registerClassForCellWithReuseIdentifier(const std::string& identifier) {
        registerClassForCellWithReuseIdentifier(
            [](const std::string& id) { return CollectionReusableView::make<T>(id); }, identifier);
    }
    // A supplementary builder is registered per kind and identifier, unlike a cell builder, which
    // needs only the identifier.
    void registerClassForSupplementaryViewOfKind(ViewBuilder builder, const std::string& kind,
                                                 const std::string& identifier);
    // A pooled cell (prepared for reuse) or a new one of the registered class, with the item's
    // attributes applied; nullptr and a log line for an unregistered identifier.
    ns::Ref<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                       const IndexPath& indexPath);
    ns::Ref<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                           const std::string& identifier,
                                                                           const IndexPath& indexPath);

    // ---- Data -------------------------------------------------------------------------------
    void reloadData();
    long numberOfSections();
    long numberOfItemsInSection(long section);
    // Runs `updates` (inserts, deletes, reloads, moves) as one change; the completion runs once
    // the change's animation is over (false when the counts did not add up and the view reloaded).
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = nullptr);
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void moveItemAtIndexPath(const IndexPath& from, const IndexPath& to);
    void insertSections(const std::set<long>& sections);
    void deleteSections(const std::set<long>& sections);
    void reloadSections(const std::set<long>& sections);

    // ---- Visibility -------------------------------------------------------------------------
    std::vector<ns::Ref<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    ns::Ref<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
    // Takes a raw pointer and matches it against the visible cells; std::nullopt means no index
    // path.
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
    std::optional<IndexPath> indexPathForItemAtPoint(cg::Point point);
    ns::Ref<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
    ns::Ref<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind, const IndexPath& p);
    // position takes CollectionViewScrollPosition bits, which may be combined.
    void scrollToItemAtIndexPath(const IndexPath& indexPath, unsigned position, bool animated);

    // ---- Selection --------------------------------------------------------------------------
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    // position takes the same scroll-position bits as scrollToItemAtIndexPath.
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, unsigned position);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    // A finger's tap: highlight, should-select, deselection of the others, selection.
    void userTapItemAtIndexPath(const IndexPath& indexPath);

    // Read-only access to the counter behind the cell requests.
    std::size_t cellRequests() const { return cellRequests_; }
    void layoutSubviews() override;
    std::string describe() const override;

  protected:
    void contentOffsetDidChange() override;
    cg::Point proposedTargetContentOffset(cg::Point proposed, cg::Point velocity) override;

  private:
    // Cells by index path; supplementary views by kind and index path.
    using SupplementaryKey = std::pair<std::string, IndexPath>;
    void prepareIfNeeded();
    void enqueue(const ns::Ref<CollectionViewCell>& cell);
    // The kind is passed along because supplementary views are pooled under kind and identifier
    // together.
    void enqueue(const ns::Ref<CollectionReusableView>& view, const std::string& kind);
    void recycleAll();
    void snapshotCounts();
    void applyUpdates(std::function<void(bool)> completion);
    void setItemSelected(const IndexPath& p, bool on);

    ns::Ref<CollectionViewLayout> layout_;
    ns::Weak<CollectionViewDataSource> dataSource_;
    ns::Weak<CollectionViewDelegate> collectionDelegate_;
    ns::Ref<View> backgroundView_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    // Item count per section, cached while countsValid_ is true.
    std::vector<long> counts_;
    bool countsValid_ = false;
    // Ordered by IndexPath, with at most one cell per path.
    std::map<IndexPath, ns::Ref<CollectionViewCell>> visible_;
    std::map<SupplementaryKey, ns::Ref<CollectionReusableView>> supplementary_;
    std::map<std::string, std::vector<ns::Ref<CollectionViewCell>>> cellPool_;
    std::map<std::string, CellBuilder> cellBuilders_;
    std::map<std::string, std::vector<ns::Ref<CollectionReusableView>>> viewPool_;  // by kind + "/" + id
    std::map<std::string, ViewBuilder> viewBuilders_;
    // A set, so selecting a path twice keeps one entry; indexPathsForSelectedItems returns the
    // paths in IndexPath order, not in the order they were selected.
    std::set<IndexPath> selected_;
    // Nesting depth of performBatchUpdates calls, with updates_ collecting their items.
    int batchDepth_ = 0;
    std::vector<CollectionViewUpdateItem> updates_;
    // Copy of the per-section counts from before a batch, used to check the new counts against the
    // collected updates.
    std::vector<long> countsBefore_;
    std::size_t cellRequests_ = 0;
    // Run-loop timers whose firing runs the completions of finished batches.
    std::vector<ns::RunLoop::TimerId> completions_;
};

}  // namespace ui
