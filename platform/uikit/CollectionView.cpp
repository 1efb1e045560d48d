/*
 * Shows the items of a data source in a scroll view, placing cells and supplementary views where a
 * layout object says and reusing views through pools keyed by reuse identifier. Item counts are
 * cached by snapshotCounts until a reload or a batch update. The layout is prepared lazily through
 * its valid_ flag. layoutSubviews compares the elements the layout reports for the bounds with
 * those on screen, puts leaving views into the pools, and asks the data source for new views,
 * which normally come from the dequeue methods. Batch updates record update items, check the
 * counts after the change against those before, and carry the selection over. An inconsistent
 * batch falls back to reloadData.
 */
#include "uikit/CollectionView.h"

#include <algorithm>

#include "foundation/Log.h"

namespace ui {

// Cancels pending completion timers from applyUpdates, so those completions are never called once
// the view is gone.
CollectionView::~CollectionView() {
    for (auto id : completions_) ns::RunLoop::main().cancel(id);
}

ns::Ref<CollectionView> CollectionView::create(const cg::Rect& frame, ns::Ref<CollectionViewLayout> layout) {
    return make<>(frame, std::move(layout));
}

// A default layout is made if none was given. Its back-pointer is set before the base init, so the
// layout already knows its view during that call.
void CollectionView::initWithFrame(const cg::Rect& frame) {
    if (!layout_) layout_ = ns::make<CollectionViewLayout>();
    layout_->collectionView_ = std::static_pointer_cast<CollectionView>(shared_from_this());
    ScrollView::initWithFrame(frame);
    setBackgroundColor(Color::blackColor());
}

// A null layout, or the current one, is ignored, and the animated flag is unused. The new layout
// is marked invalid so that prepareLayout runs on the next layout pass. Every shown view is
// recycled because its attributes came from the old layout.
void CollectionView::setCollectionViewLayout(ns::Ref<CollectionViewLayout> layout, bool) {
    if (!layout || layout == layout_) return;
    layout_->collectionView_.reset();
    layout_ = std::move(layout);
    layout_->collectionView_ = std::static_pointer_cast<CollectionView>(shared_from_this());
    layout_->valid_ = false;
    recycleAll();
    setNeedsLayout();
}

// Setting a data source always reloads everything.
void CollectionView::setDataSource(ns::Weak<CollectionViewDataSource> d) {
    dataSource_ = std::move(d);
    reloadData();
}

void CollectionView::setDelegate(ns::Weak<CollectionViewDelegate> d) {
    collectionDelegate_ = d;
    // The same object is also given to the scroll view as its delegate. If d has already expired,
    // the scroll view gets an empty reference.
    ScrollView::setDelegate(ns::Weak<ScrollViewDelegate>(d.lock()));
}

void CollectionView::setBackgroundView(ns::Ref<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 keeps the background behind the cells, which layoutSubviews inserts just above it.
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

// ---- Reuse ----------------------------------------------------------------------------------

void CollectionView::registerClassForCellWithReuseIdentifier(CellBuilder builder, const std::string& identifier) {
    // A second registration replaces the builder. Cells already in the pool are unaffected.
    cellBuilders_[identifier] = std::move(builder);
}

void CollectionView::registerClassForSupplementaryViewOfKind(ViewBuilder builder, const std::string& kind,
                                                             const std::string& identifier) {
    // The key joins kind and identifier with a slash, the same form the pools use.
    viewBuilders_[kind + "/" + identifier] = std::move(builder);
}

// A pooled cell is taken first, the last one put in, and only a reused cell gets prepareForReuse.
// Otherwise the registered builder makes one and receives the identifier if it left the identifier
// empty. Either way, the layout's attributes for indexPath are applied when the layout has any. An
// unregistered identifier logs and returns null.
ns::Ref<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                   const IndexPath& indexPath) {
    ns::Ref<CollectionViewCell> cell;
    auto& pool = cellPool_[identifier];
    if (!pool.empty()) {
        cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
    } else if (auto it = cellBuilders_.find(identifier); it != cellBuilders_.end()) {
        cell = it->second(identifier);
        if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
    } else {
        ns::log(
            "could not dequeue a view of kind: UICollectionElementKindCell with identifier %@ - must register a "
            "nib or a class for the identifier",
            identifier);
        return nullptr;
    }
    if (auto a = layout_->layoutAttributesForItemAtIndexPath(indexPath)) cell->applyLayoutAttributes(*a);
    return cell;
}

// Works like cell dequeueing, with the pool and builder keyed by kind/identifier and the
// attributes taken for that kind.
ns::Ref<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                       const std::string& identifier,
                                                                                       const IndexPath& indexPath) {
    std::string key = kind + "/" + identifier;
    ns::Ref<CollectionReusableView> view;
    auto& pool = viewPool_[key];
    if (!pool.empty()) {
        view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
    } else if (auto it = viewBuilders_.find(key); it != viewBuilders_.end()) {
        view = it->second(identifier);
        if (view && view->reuseIdentifier().empty()) view->setReuseIdentifier(identifier);
    } else {
        ns::log(
            "could not dequeue a view of kind: %@ with identifier %@ - must register a nib or a class for the "
            "identifier",
            kind, identifier);
        return nullptr;
    }
    if (auto a = layout_->layoutAttributesForSupplementaryViewOfKind(kind, indexPath)) view->applyLayoutAttributes(*a);
    return view;
}

// A cell without a reuse identifier is removed from the view and dropped, not pooled.
void CollectionView::enqueue(const ns::Ref<CollectionViewCell>& cell) {
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) cellPool_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::enqueue(const ns::Ref<CollectionReusableView>& view, const std::string& kind) {
    view->removeFromSuperview();
    if (!view->reuseIdentifier().empty()) viewPool_[kind + "/" + view->reuseIdentifier()].push_back(view);
}

// visible_ is emptied before the delegate hears of each cell, so a callback that queries the view
// sees no visible cells. Supplementary views are pooled without any delegate call.
void CollectionView::recycleAll() {
    auto d = collectionDelegate_.lock();
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [p, cell] : cells) {
        enqueue(cell);
        if (d) d->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, p);
    }
    auto views = std::move(supplementary_);
    supplementary_.clear();
    for (auto& [key, v] : views) enqueue(v, key.first);
}

// ---- Data -----------------------------------------------------------------------------------

void CollectionView::snapshotCounts() {
    counts_.clear();
    auto ds = dataSource_.lock();
    long sections = ds ? std::max(0L, ds->numberOfSectionsInCollectionView(*this)) : 0;
    for (long s = 0; s < sections; ++s)
        counts_.push_back(std::max(0L, ds->collectionViewNumberOfItemsInSection(*this, s)));
    countsValid_ = true;
}

long CollectionView::numberOfSections() {
    if (!countsValid_) snapshotCounts();
    return static_cast<long>(counts_.size());
}

// A section outside the cached range has 0 items.
long CollectionView::numberOfItemsInSection(long section) {
    if (!countsValid_) snapshotCounts();
    if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
    return counts_[static_cast<std::size_t>(section)];
}

// Clears the selection and marks the counts stale, so they are read again the next time they are
// needed.
void CollectionView::reloadData() {
    recycleAll();
    selected_.clear();
    countsValid_ = false;
    layout_->invalidateLayout();
    setNeedsLayout();
}

// Each of these helpers wraps its records in performBatchUpdates. Called inside an outer batch
// they join it, and called alone they are applied at once.
void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    performBatchUpdates([&] {
        for (auto& p : paths) updates_.push_back({std::nullopt, p, CollectionViewUpdateItem::Action::Insert});
    });
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    performBatchUpdates([&] {
        for (auto& p : paths) updates_.push_back({p, std::nullopt, CollectionViewUpdateItem::Action::Delete});
    });
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    performBatchUpdates([&] {
        for (auto& p : paths) updates_.push_back({p, p, CollectionViewUpdateItem::Action::Reload});
    });
}

void CollectionView::moveItemAtIndexPath(const IndexPath& from, const IndexPath& to) {
    performBatchUpdates([&] { updates_.push_back({from, to, CollectionViewUpdateItem::Action::Move}); });
}

// A section-level record is an IndexPath whose row is -1.
void CollectionView::insertSections(const std::set<long>& sections) {
    performBatchUpdates([&] {
        for (auto s : sections)
            updates_.push_back({std::nullopt, IndexPath{-1, s}, CollectionViewUpdateItem::Action::Insert});
    });
}

void CollectionView::deleteSections(const std::set<long>& sections) {
    performBatchUpdates([&] {
        for (auto s : sections)
            updates_.push_back({IndexPath{-1, s}, std::nullopt, CollectionViewUpdateItem::Action::Delete});
    });
}

void CollectionView::reloadSections(const std::set<long>& sections) {
    performBatchUpdates([&] {
        for (auto s : sections)
            updates_.push_back({IndexPath{-1, s}, IndexPath{-1, s}, CollectionViewUpdateItem::Action::Reload});
    });
}

// Only the outermost call takes the before-snapshot and clears updates_, before the closure
// changes the data source. A nested call returns early and posts its completion with true right
// away, without waiting for the outer batch. Example: counts [3]; the closure removes one item and
// calls deleteItemsAtIndexPaths([0,1]); the inner call only records it, and the outer one then
// checks 3 - 1 against the new count of 2.
void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    if (batchDepth_++ == 0) {
        if (!countsValid_) snapshotCounts();
        countsBefore_ = counts_;
        updates_.clear();
    }
    if (updates) updates();
    if (--batchDepth_ > 0) {
        if (completion) ns::RunLoop::main().post([completion] { completion(true); });
        return;
    }
    applyUpdates(std::move(completion));
}

// keep holds the view alive through the delegate calls and the layout below. The counts are read
// again to compare them with countsBefore_.
void CollectionView::applyUpdates(std::function<void(bool)> completion) {
    auto keep = ns::self(this);
    using Action = CollectionViewUpdateItem::Action;
    snapshotCounts();
    long sectionDelta = 0;
    std::map<long, long> delta;
    for (auto& u : updates_) {
        // A record is section-level when either path has a negative row.
        bool sectionLevel = (u.indexPathBeforeUpdate && u.indexPathBeforeUpdate->row < 0) ||
                            (u.indexPathAfterUpdate && u.indexPathAfterUpdate->row < 0);
        if (sectionLevel) {
            if (u.updateAction == Action::Insert) ++sectionDelta;
            if (u.updateAction == Action::Delete) --sectionDelta;
            continue;
        }
        // A move adds one to its destination section and takes one from its source section. A
        // reload changes no count.
        if (u.updateAction == Action::Insert || u.updateAction == Action::Move)
            ++delta[u.indexPathAfterUpdate->section];
        if (u.updateAction == Action::Delete || u.updateAction == Action::Move)
            --delta[u.indexPathBeforeUpdate->section];
    }
    // The section count must equal the count before plus the inserted sections minus the deleted
    // ones.
    bool valid = static_cast<long>(counts_.size()) == static_cast<long>(countsBefore_.size()) + sectionDelta;
    if (!valid)
        ns::log(
            "Invalid update: invalid number of sections.  The number of sections contained in the collection view "
            "after the update (%ld) must be equal to the number of sections contained in the collection view "
            "before the update (%ld), plus or minus the number of sections inserted or deleted.",
            static_cast<long>(counts_.size()), static_cast<long>(countsBefore_.size()));
    // Item counts are checked per section only when the section inserts and deletes cancel out to
    // zero.
    for (long s = 0; valid && sectionDelta == 0 && s < static_cast<long>(counts_.size()); ++s) {
        long before = countsBefore_[static_cast<std::size_t>(s)];
        long now = counts_[static_cast<std::size_t>(s)];
        long change = delta.contains(s) ? delta[s] : 0;
        if (now != before + change) {
            ns::log(
                "Invalid update: invalid number of items in section %ld.  The number of items contained in an "
                "existing section after the update (%ld) must be equal to the number of items contained in that "
                "section before the update (%ld), plus or minus the number of items inserted or deleted from "
                "that section.",
                s, now, before);
            valid = false;
        }
    }
    // updates_ is emptied before reloadData or layout can start another batch.
    auto updates = std::move(updates_);
    updates_.clear();
    // An inconsistent batch is replaced by a full reload, which also clears the selection, and the
    // completion gets false.
    if (!valid) {
        reloadData();
        if (completion) ns::RunLoop::main().post([completion] { completion(false); });
        return;
    }
    // The selection follows its items.
    std::set<IndexPath> moved;
    for (auto p : selected_) {
        bool gone = false;
        for (auto& u : updates) {
            if (u.updateAction == Action::Delete && u.indexPathBeforeUpdate == p) gone = true;
            if (u.updateAction == Action::Move && u.indexPathBeforeUpdate == p) {
                p = *u.indexPathAfterUpdate;
                goto keepIt;
            }
        }
        if (gone) continue;
        {
            long shift = 0;
            for (auto& u : updates) {
                if (u.updateAction == Action::Delete && u.indexPathBeforeUpdate->section == p.section &&
                    u.indexPathBeforeUpdate->row >= 0 && u.indexPathBeforeUpdate->row < p.row)
                    --shift;
                if (u.updateAction == Action::Insert && u.indexPathAfterUpdate->section == p.section &&
                    u.indexPathAfterUpdate->row >= 0 && u.indexPathAfterUpdate->row <= p.row + shift)
                    ++shift;
            }
            p.row += shift;
        }
    keepIt:
        moved.insert(p);
    }
    selected_ = moved;
    // The layout sees the updates, then every view is recycled and the views are rebuilt at once
    // by layoutIfNeeded, before finalizeCollectionViewUpdates.
    layout_->prepareForCollectionViewUpdates(updates);
    layout_->invalidateLayout();
    recycleAll();
    layoutIfNeeded();
    layout_->finalizeCollectionViewUpdates();
    if (!completion) return;
    // With animations on, the completion waits kUpdateAnimationDuration. The timer id is kept in
    // completions_ so the destructor can cancel it. The id lives in a shared holder because it is
    // known only after schedule returns, and the callback removes that id itself. Without
    // animations, the completion runs on a later turn of the run loop.
    if (View::areAnimationsEnabled()) {
        ns::Weak<CollectionView> weak = keep;
        auto holder = std::make_shared<ns::RunLoop::TimerId>(0);
        *holder = ns::RunLoop::main().schedule(kUpdateAnimationDuration, [weak, holder, completion] {
            if (auto self = weak.lock()) std::erase(self->completions_, *holder);
            completion(true);
        });
        completions_.push_back(*holder);
    } else {
        ns::RunLoop::main().post([completion] { completion(true); });
    }
}

// ---- Layout ---------------------------------------------------------------------------------

void CollectionView::prepareIfNeeded() {
    // valid_ is set before prepareLayout, and the counts are cached first so the layout can read
    // item counts. The content size is taken from the freshly prepared layout.
    if (layout_->valid_) return;
    if (!countsValid_) snapshotCounts();
    layout_->valid_ = true;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::contentOffsetDidChange() {
    // The layout decides whether scrolling invalidates it. The views are then laid out right away
    // for the new offset.
    if (layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layout_->valid_ = false;
    ScrollView::contentOffsetDidChange();
    layoutIfNeeded();
}

cg::Point CollectionView::proposedTargetContentOffset(cg::Point proposed, cg::Point velocity) {
    return layout_->targetContentOffsetForProposedContentOffset(proposed, velocity);
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    auto keep = ns::self(this);
    // keep holds the view through the data source and delegate calls. Cell attributes whose row is
    // outside the cached count for their section are ignored.
    if (layout_->valid_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layout_->valid_ = false;
    prepareIfNeeded();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    auto attributes = layout_->layoutAttributesForElementsInRect(bounds());
    std::map<IndexPath, ns::Ref<CollectionViewLayoutAttributes>> cells;
    std::map<SupplementaryKey, ns::Ref<CollectionViewLayoutAttributes>> views;
    for (auto& a : attributes) {
        if (!a) continue;
        const IndexPath& p = a->indexPath;
        if (a->representedElementCategory == CollectionElementCategory::Cell) {
            if (p.row >= 0 && p.row < numberOfItemsInSection(p.section)) cells[p] = a;
        } else if (a->representedElementCategory == CollectionElementCategory::SupplementaryView) {
            views[{a->representedElementKind, p}] = a;
        }
    }
    auto d = collectionDelegate_.lock();
    // Shown cells that the layout no longer reports are pooled, and the delegate is told after
    // each one.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (cells.contains(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        auto p = it->first;
        it = visible_.erase(it);
        enqueue(cell);
        if (d) d->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, p);
    }
    for (auto it = supplementary_.begin(); it != supplementary_.end();) {
        if (views.contains(it->first)) {
            ++it;
            continue;
        }
        enqueue(it->second, it->first.first);
        it = supplementary_.erase(it);
    }
    auto ds = dataSource_.lock();
    // New cells are inserted just above the background view, if there is one, while supplementary
    // views are added on top of everything.
    std::size_t base = backgroundView_ ? 1 : 0;
    for (auto& [p, a] : cells) {
        auto found = visible_.find(p);
        if (found != visible_.end()) {
            found->second->applyLayoutAttributes(*a);
            continue;
        }
        // Without a data source, the loop stops at the first element that needs a new view.
        if (!ds) break;
        ++cellRequests_;
        auto cell = ds->collectionViewCellForItemAtIndexPath(*this, p);
        if (!cell) {
            ns::log(
                "the collection view's data source did not return a valid cell from "
                "-collectionView:cellForItemAtIndexPath: for index path %@",
                p.describe());
            continue;
        }
        cell->applyLayoutAttributes(*a);
        // A cell takes its selected state from selected_ when it appears, which is how selection
        // reaches cells that were off screen.
        cell->setSelected(selected_.contains(p));
        insertSubviewAtIndex(cell, base);
        visible_[p] = cell;
        if (d) d->collectionViewWillDisplayCellForItemAtIndexPath(*this, *cell, p);
    }
    for (auto& [key, a] : views) {
        auto found = supplementary_.find(key);
        if (found != supplementary_.end()) {
            found->second->applyLayoutAttributes(*a);
            continue;
        }
        if (!ds) break;
        auto v = ds->collectionViewViewForSupplementaryElementOfKindAtIndexPath(*this, key.first, key.second);
        if (!v) continue;
        v->applyLayoutAttributes(*a);
        addSubview(v);
        supplementary_[key] = v;
    }
}

// ---- Visibility -----------------------------------------------------------------------------

std::vector<ns::Ref<CollectionViewCell>> CollectionView::visibleCells() {
    // Lays out first so pending changes show. The result follows the IndexPath order of the map,
    // not the order on screen.
    layoutIfNeeded();
    std::vector<ns::Ref<CollectionViewCell>> out;
    for (auto& [p, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_) out.push_back(p);
    return out;
}

ns::Ref<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) {
    layoutIfNeeded();
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
    layoutIfNeeded();
    for (auto& [p, c] : visible_)
        if (c.get() == cell) return p;
    return std::nullopt;
}

// Only prepares the layout, so it also finds items that have no view yet. It queries a 1×1
// rectangle around the point and skips hidden cells. The highest zIndex wins, and a tie goes to
// the later attributes because of the >= test.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(cg::Point point) {
    prepareIfNeeded();
    std::optional<IndexPath> best;
    long bestZ = 0;
    for (auto& a : layout_->layoutAttributesForElementsInRect({point.x - 0.5, point.y - 0.5, 1, 1})) {
        if (!a || a->representedElementCategory != CollectionElementCategory::Cell || a->hidden) continue;
        if (!cg::RectContainsPoint(a->frame(), point)) continue;
        if (!best || a->zIndex >= bestZ) {
            best = a->indexPath;
            bestZ = a->zIndex;
        }
    }
    return best;
}

ns::Ref<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& p) {
    prepareIfNeeded();
    return layout_->layoutAttributesForItemAtIndexPath(p);
}

ns::Ref<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                const IndexPath& p) {
    layoutIfNeeded();
    auto it = supplementary_.find({kind, p});
    return it == supplementary_.end() ? nullptr : it->second;
}

// position is a bit mask, and within one axis a later test overrides an earlier one, so Bottom
// beats Top. Example: an item at y 400, 100 high, in bounds 300 high, centred vertically, gives y
// = 450 - 150 = 300 before clamping. With None, the item is only scrolled into view by the
// smallest move.
void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, unsigned position, bool animated) {
    auto a = layoutAttributesForItemAtIndexPath(indexPath);
    if (!a) {
        ns::log("attempt to scroll to invalid index path: %@", indexPath.describe());
        return;
    }
    cg::Rect f = a->frame();
    cg::Size b = bounds().size;
    cg::Point target = contentOffset();
    if (position & CollectionViewScrollPositionTop) target.y = f.minY();
    if (position & CollectionViewScrollPositionCenteredVertically) target.y = f.midY() - b.height / 2;
    if (position & CollectionViewScrollPositionBottom) target.y = f.maxY() - b.height;
    if (position & CollectionViewScrollPositionLeft) target.x = f.minX();
    if (position & CollectionViewScrollPositionCenteredHorizontally) target.x = f.midX() - b.width / 2;
    if (position & CollectionViewScrollPositionRight) target.x = f.maxX() - b.width;
    if (position == CollectionViewScrollPositionNone) {
        scrollRectToVisible(f, animated);
        return;
    }
    target = clampOffset(target);
    if (target != contentOffset()) setContentOffset(target, animated);
}

// ---- Selection ------------------------------------------------------------------------------

void CollectionView::setItemSelected(const IndexPath& p, bool on) {
    if (on)
        selected_.insert(p);
    else
        selected_.erase(p);
    if (auto it = visible_.find(p); it != visible_.end()) it->second->setSelected(on);
}

// With nullopt every selection is cleared. In single selection, the other items are cleared first.
// The set is copied because setItemSelected erases from it. No delegate calls are made.
void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                           unsigned position) {
    if (!allowsMultipleSelection_ || !indexPath)
        for (auto p : std::set<IndexPath>(selected_))
            if (!indexPath || p != *indexPath) setItemSelected(p, false);
    if (!indexPath) return;
    setItemSelected(*indexPath, true);
    if (position != CollectionViewScrollPositionNone) scrollToItemAtIndexPath(*indexPath, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool) { setItemSelected(indexPath, false); }

void CollectionView::userTapItemAtIndexPath(const IndexPath& indexPath) {
    // Out-of-range taps and taps while selection is off are ignored.
    if (!allowsSelection_ || indexPath.row < 0 || indexPath.row >= numberOfItemsInSection(indexPath.section)) return;
    auto keep = ns::self(this);
    auto d = collectionDelegate_.lock();
    auto cell = cellForItemAtIndexPath(indexPath);
    // The highlight is switched on and off at once. Refusing the highlight skips only that step,
    // not the selection.
    if (!d || d->collectionViewShouldHighlightItemAtIndexPath(*this, indexPath)) {
        if (cell) cell->setHighlighted(true);
        if (d) d->collectionViewDidHighlightItemAtIndexPath(*this, indexPath);
        if (cell) cell->setHighlighted(false);
        if (d) d->collectionViewDidUnhighlightItemAtIndexPath(*this, indexPath);
    }
    // In multiple selection, tapping a selected item deselects it, unless the delegate refuses.
    if (allowsMultipleSelection_ && selected_.contains(indexPath)) {
        if (d && !d->collectionViewShouldDeselectItemAtIndexPath(*this, indexPath)) return;
        setItemSelected(indexPath, false);
        if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, indexPath);
        return;
    }
    if (d && !d->collectionViewShouldSelectItemAtIndexPath(*this, indexPath)) return;
    // Single selection deselects every other item, each with a delegate call, before selecting
    // this one.
    if (!allowsMultipleSelection_) {
        for (auto p : std::set<IndexPath>(selected_)) {
            if (p == indexPath) continue;
            setItemSelected(p, false);
            if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, p);
        }
    }
    setItemSelected(indexPath, true);
    if (d) d->collectionViewDidSelectItemAtIndexPath(*this, indexPath);
}

std::string CollectionView::describe() const {
    return "<CollectionView frame = " + cg::StringFromRect(frame()) +
           "; contentOffset = " + cg::StringFromPoint(contentOffset()) + ">";
}

}  // namespace ui
