/*
 * Implements a scrolling table whose row, header and footer geometry is computed lazily from the
 * data source and delegate into per-section row offsets, cached until a setter or data change
 * calls invalidateGeometry. layoutSubviews tiles cells only for rows that intersect the bounds. It
 * returns cells that scroll away to reuse pools keyed by identifier before asking for new ones,
 * then places section headers and footers the same way. Selection is a set of index paths kept
 * apart from the cells and applied to each cell as it is shown. Row inserts and deletes run inside
 * beginUpdates/endUpdates, which check the new counts and fall back to a full reload on a
 * mismatch.
 */
#include "uikit/TableView.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "uikit/Font.h"

namespace ui {

// The default reads the table's rowHeight, so a delegate that does not override this gets uniform
// rows; computeGeometry uses rowHeight_ directly only when there is no delegate.
double TableViewDelegate::tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath&) {
    return tableView.rowHeight();
}

ns::Ref<TableView> TableView::create(const cg::Rect& frame, TableViewStyle style) { return make<>(frame, style); }

// Reads style_, so the style must already be set when this runs. Grouped tables get standard
// section header and footer heights of 35 and 17; plain ones keep whatever sectionHeaderHeight_
// and sectionFooterHeight_ already hold.
void TableView::initWithFrame(const cg::Rect& frame) {
    ScrollView::initWithFrame(frame);
    setAlwaysBounceVertical(true);
    if (style_ == TableViewStyle::Grouped) {
        sectionHeaderHeight_ = 35;
        sectionFooterHeight_ = 17;
        setBackgroundColor(Color::groupTableViewBackgroundColor());
    } else {
        setBackgroundColor(Color::whiteColor());
    }
}

// Assigning a data source reloads: visible cells go back to the pools and the selection is
// cleared.
void TableView::setDataSource(ns::Weak<TableViewDataSource> d) {
    dataSource_ = std::move(d);
    reloadData();
}

// The same object also becomes the scroll view delegate; if it has already expired, the scroll
// view gets an empty reference. Only geometry is invalidated, so cells already shown stay.
void TableView::setDelegate(ns::Weak<TableViewDelegate> d) {
    tableDelegate_ = d;
    ScrollView::setDelegate(ns::Weak<ScrollViewDelegate>(d.lock()));
    invalidateGeometry();
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    invalidateGeometry();
}

void TableView::setSectionHeaderHeight(double h) {
    sectionHeaderHeight_ = h;
    invalidateGeometry();
}

void TableView::setSectionFooterHeight(double h) {
    sectionFooterHeight_ = h;
    invalidateGeometry();
}

// The header's height is read from its frame when geometry is computed, so later frame changes
// take effect only after geometry is invalidated again.
void TableView::setTableHeaderView(ns::Ref<View> view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    invalidateGeometry();
}

void TableView::setTableFooterView(ns::Ref<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    invalidateGeometry();
}

void TableView::setBackgroundView(ns::Ref<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 keeps the background behind every cell, which layoutSubviews inserts at index 1 when
    // a background exists.
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

void TableView::setEditing(bool on, bool animated) {
    editing_ = on;
    // Only cells on screen change here; cells shown later get editing_ applied in layoutSubviews.
    for (auto& [p, cell] : visible_) cell->setEditing(on, animated);
}

// ---- Reuse ----------------------------------------------------------------------------------

void TableView::registerClassForCellReuseIdentifier(CellBuilder builder, const std::string& identifier) {
    // A later registration for the same identifier replaces the builder; cells already pooled
    // under it stay and are handed out first.
    builders_[identifier] = std::move(builder);
}

// operator[] creates an empty pool for an unknown identifier. Pooled cells come back last-in
// first-out and get prepareForReuse, while freshly built ones do not. With no pooled cell and no
// builder the result is nullptr.
ns::Ref<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto& pool = pool_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = builders_.find(identifier);
    if (it == builders_.end()) return nullptr;
    auto cell = it->second(identifier);
    return cell;
}

ns::Ref<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                    const IndexPath& indexPath) {
    auto cell = dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        ns::log("unable to dequeue a cell with identifier %@ - must register a nib or a class for the identifier",
                identifier);
    // Sizing the cell to its row computes geometry if it is stale.
    if (cell) cell->setFrame(rectForRowAtIndexPath(indexPath));
    return cell;
}

void TableView::registerClassForHeaderFooterViewReuseIdentifier(HeaderFooterBuilder builder,
                                                                const std::string& identifier) {
    headerBuilders_[identifier] = std::move(builder);
}

ns::Ref<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier) {
    auto& pool = headerPool_[identifier];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    auto it = headerBuilders_.find(identifier);
    return it == headerBuilders_.end() ? nullptr : it->second(identifier);
}

// Counts pooled cells only; header and footer pools are not included.
std::size_t TableView::reusePoolSize() const {
    std::size_t n = 0;
    for (auto& [id, list] : pool_) n += list.size();
    return n;
}

void TableView::enqueueCell(const ns::Ref<TableViewCell>& cell) {
    cell->removeFromSuperview();
    // A cell with an empty reuse identifier is just removed and dropped, never pooled.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::recycleAll() {
    auto d = tableDelegate_.lock();
    // Moving the map out first means the delegate callbacks below see no visible cells; clear()
    // puts the moved-from map in a known empty state.
    auto shown = std::move(visible_);
    visible_.clear();
    for (auto& [p, cell] : shown) {
        enqueueCell(cell);
        if (d) d->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, p);
    }
    for (auto* list : {&headers_, &footers_}) {
        for (auto& [s, v] : *list) {
            v->removeFromSuperview();
            // Only header/footer views with a non-empty identifier are pooled; delegate-supplied
            // plain views and title views built with an empty identifier are discarded.
            if (auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(v); hf && !hf->reuseIdentifier().empty())
                headerPool_[hf->reuseIdentifier()].push_back(hf);
        }
        list->clear();
    }
}

// ---- Geometry -------------------------------------------------------------------------------

void TableView::invalidateGeometry() {
    // Nothing is recomputed here; the next query or layout calls ensureGeometry.
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::ensureGeometry() {
    if (!geometryValid_) computeGeometry();
}

// Walks sections top to bottom, accumulating y: first the table header's height, then each
// section's header, rows and footer, then the table footer. Each section's rowTops holds rows + 1
// offsets, the last being the bottom of the last row. Example: a 44-point table header, with one
// plain section that has no titles and two rows of 44 and no delegate, gives top 44, header 0,
// rowTops {44, 88, 132}, footer 0 and a content height of 132.
void TableView::computeGeometry() {
    geometryValid_ = true;
    sections_.clear();
    auto ds = dataSource_.lock();
    auto d = tableDelegate_.lock();
    double y = tableHeaderView_ ? tableHeaderView_->frame().size.height : 0;
    rowsTop_ = y;
    // Negative section and row counts are treated as zero.
    long count = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    sections_.resize(static_cast<std::size_t>(count));
    for (long s = 0; s < count; ++s) {
        Section& sec = sections_[static_cast<std::size_t>(s)];
        long rows = std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s));
        // An explicit height is used, raised to 0 if negative. AutomaticDimension gives the
        // standard height in grouped style or when a title or view exists, and 0 otherwise.
        auto resolve = [&](double asked, bool hasTitle, bool hasView, double standard) {
            if (asked != TableViewDelegate::AutomaticDimension) return std::max(0.0, asked);
            if (style_ == TableViewStyle::Grouped || hasTitle || hasView) return standard;
            return 0.0;
        };
        sec.hasHeaderTitle = ds->tableViewTitleForHeaderInSection(*this, s).has_value();
        sec.hasFooterTitle = ds->tableViewTitleForFooterInSection(*this, s).has_value();
        // Without a delegate both heights are automatic.
        double askedHeader = d ? d->tableViewHeightForHeaderInSection(*this, s) : TableViewDelegate::AutomaticDimension;
        double askedFooter = d ? d->tableViewHeightForFooterInSection(*this, s) : TableViewDelegate::AutomaticDimension;
        // Automatic heights need to know whether a view is given; asking for it here is what the
        // platform does too.
        bool headerView = askedHeader == TableViewDelegate::AutomaticDimension && d &&
                          style_ == TableViewStyle::Plain && !sec.hasHeaderTitle &&
                          d->tableViewViewForHeaderInSection(*this, s);
        // The && chain calls the delegate for a view only when the height is automatic, the style
        // is plain and there is no title. The returned view is not kept, because makeHeaderFooter
        // asks again at layout.
        bool footerView = askedFooter == TableViewDelegate::AutomaticDimension && d &&
                          style_ == TableViewStyle::Plain && !sec.hasFooterTitle &&
                          d->tableViewViewForFooterInSection(*this, s);
        sec.headerHeight = resolve(askedHeader, sec.hasHeaderTitle, headerView, sectionHeaderHeight_);
        sec.footerHeight = resolve(askedFooter, sec.hasFooterTitle, footerView, sectionFooterHeight_);
        sec.top = y;
        y += sec.headerHeight;
        sec.rowTops.resize(static_cast<std::size_t>(rows) + 1);
        for (long r = 0; r < rows; ++r) {
            sec.rowTops[static_cast<std::size_t>(r)] = y;
            double h = d ? d->tableViewHeightForRowAtIndexPath(*this, {r, s}) : rowHeight_;
            // Negative row heights become zero-height rows, which indexPathsForRowsInRect then
            // skips.
            y += std::max(0.0, h);
        }
        sec.rowTops.back() = y;
        y += sec.footerHeight;
    }
    if (tableFooterView_) {
        cg::Rect f = tableFooterView_->frame();
        // The table footer goes under the last section at full width, keeping its own height.
        tableFooterView_->setFrame({0, y, bounds().size.width, f.size.height});
        y += f.size.height;
    }
    if (tableHeaderView_) {
        cg::Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame({0, 0, bounds().size.width, f.size.height});
    }
    // Content width is the bounds width; the height is the total y.
    setContentSize({bounds().size.width, y});
}

long TableView::numberOfSections() {
    ensureGeometry();
    return static_cast<long>(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
    // rowTops has one more entry than there are rows.
    return static_cast<long>(sections_[static_cast<std::size_t>(section)].rowTops.size()) - 1;
}

bool TableView::validRow(const IndexPath& p) const {
    if (p.section < 0 || p.section >= static_cast<long>(sections_.size())) return false;
    // Uses sections_ as last computed, without ensureGeometry, so callers compute geometry first;
    // row + 1 < size means row < row count.
    return p.row >= 0 && p.row + 1 < static_cast<long>(sections_[static_cast<std::size_t>(p.section)].rowTops.size());
}

cg::Rect TableView::rectForRowAtIndexPath(const IndexPath& p) {
    ensureGeometry();
    if (!validRow(p)) return cg::RectZero;
    const Section& s = sections_[static_cast<std::size_t>(p.section)];
    double top = s.rowTops[static_cast<std::size_t>(p.row)];
    // The height is the gap to the next offset: with rowTops {44, 88, 132}, row 1 sits at y 88
    // with height 44.
    return {0, top, bounds().size.width, s.rowTops[static_cast<std::size_t>(p.row) + 1] - top};
}

cg::Rect TableView::rectForSection(long section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return cg::RectZero;
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, bounds().size.width, s.bottom() - s.top};
}

cg::Rect TableView::rectForHeaderInSection(long section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return cg::RectZero;
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, bounds().size.width, s.headerHeight};
}

cg::Rect TableView::rectForFooterInSection(long section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return cg::RectZero;
    const Section& s = sections_[static_cast<std::size_t>(section)];
    // The footer starts at rowTops.back(), the bottom of the section's last row.
    return {0, s.rowTops.back(), bounds().size.width, s.footerHeight};
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(cg::Rect rect) {
    ensureGeometry();
    std::vector<IndexPath> out;
    double lo = rect.minY(), hi = rect.maxY();
    // Sections are in order: skip those wholly above, stop at the first wholly below.
    auto first = std::lower_bound(sections_.begin(), sections_.end(), lo,
                                  [](const Section& s, double y) { return s.bottom() <= y; });
    // lower_bound needs sections ordered by bottom, which computeGeometry's running y provides.
    for (auto it = first; it != sections_.end() && it->top < hi; ++it) {
        const auto& tops = it->rowTops;
        long rows = static_cast<long>(tops.size()) - 1;
        if (rows <= 0) continue;
        // The first row whose bottom is below lo.
        auto r = std::upper_bound(tops.begin() + 1, tops.end(), lo) - (tops.begin() + 1);
        for (; r < rows && tops[static_cast<std::size_t>(r)] < hi; ++r) {
            if (tops[static_cast<std::size_t>(r) + 1] <= tops[static_cast<std::size_t>(r)]) continue;  // zero height
            out.push_back({r, static_cast<long>(it - sections_.begin())});
        }
    }
    return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(cg::Point point) {
    // A 1 x 0.0001 rect at the point picks the candidate rows, and each is then checked for
    // actually containing the point.
    auto paths = indexPathsForRowsInRect({point.x, point.y, 1, 0.0001});
    for (auto& p : paths)
        if (cg::RectContainsPoint(rectForRowAtIndexPath(p), point)) return p;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
    // Forces layout first so the answer matches the current offset; cells for rows off screen are
    // not found.
    layoutIfNeeded();
    for (auto& [p, c] : visible_)
        if (c.get() == cell) return p;
    return std::nullopt;
}

// ---- Layout ---------------------------------------------------------------------------------

void TableView::contentOffsetDidChange() {
    // Scrolling tiles at once, so that the rows on screen are the ones the offset shows.
    ScrollView::contentOffsetDidChange();
    layoutIfNeeded();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Holds the table alive while data source and delegate callbacks run.
    auto keep = ns::self(this);
    ensureGeometry();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    cg::Rect visible = bounds();
    auto wanted = indexPathsForRowsInRect(visible);
    auto d = tableDelegate_.lock();
    // Rows that left the screen give their cells back first, so that new rows can reuse them.
    std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wantedSet.contains(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        auto path = it->first;
        it = visible_.erase(it);
        enqueueCell(cell);
        if (d) d->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, path);
    }
    auto ds = dataSource_.lock();
    for (auto& p : wanted) {
        auto found = visible_.find(p);
        if (found != visible_.end()) {
            found->second->setFrame(rectForRowAtIndexPath(p));
            continue;
        }
        // Without a data source the loop stops, so no new cells are made.
        if (!ds) break;
        // cellRequests_ counts each call to the data source for a cell.
        ++cellRequests_;
        auto cell = ds->tableViewCellForRowAtIndexPath(*this, p);
        if (!cell) {
            ns::log("UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath: (row %@)",
                    p.describe());
            continue;
        }
        cell->setFrame(rectForRowAtIndexPath(p));
        // State comes from selected_ and editing_, since a reused cell may carry another row's
        // state.
        cell->setSelected(selected_.contains(p), false);
        if (editing_ != cell->isEditing()) cell->setEditing(editing_, false);
        // Index 1 (above the background) or 0 keeps cells below other subviews, such as headers
        // and footers added with addSubview.
        insertSubviewAtIndex(cell, backgroundView_ ? 1 : 0);
        visible_[p] = cell;
        if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, p);
    }
    // Headers and footers are placed after cells, and each visible cell then lays out its own
    // content.
    placeSupplementary(headers_, true, visible);
    placeSupplementary(footers_, false, visible);
    for (auto& [p, cell] : visible_) cell->layoutIfNeeded();
}

// A delegate view wins. Otherwise a data source title builds a standard view whose label uses a
// style-dependent font and colour, uppercased for grouped headers. With neither, the section shows
// nothing even when its height is nonzero.
ns::Ref<View> TableView::makeHeaderFooter(long section, bool header) {
    auto d = tableDelegate_.lock();
    ns::Ref<View> v = d ? (header ? d->tableViewViewForHeaderInSection(*this, section)
                                  : d->tableViewViewForFooterInSection(*this, section))
                        : nullptr;
    if (v) return v;
    auto ds = dataSource_.lock();
    auto title = ds ? (header ? ds->tableViewTitleForHeaderInSection(*this, section)
                              : ds->tableViewTitleForFooterInSection(*this, section))
                    : std::nullopt;
    if (!title) return nullptr;
    // Views dequeued under an empty identifier come only from a builder registered for "", since
    // views with an empty identifier are never pooled.
    auto hf = dequeueReusableHeaderFooterViewWithIdentifier("");
    if (!hf) hf = TableViewHeaderFooterView::make(std::string());
    auto label = hf->textLabel();
    bool grouped = style_ == TableViewStyle::Grouped;
    label->setText(grouped && header ? ns::uppercase(*title) : *title);
    label->setFont(grouped ? Font::systemFontOfSize(14) : Font::boldSystemFontOfSize(17));
    label->setTextColor(grouped ? Color::colorWithWhite(0.43, 1) : Color::blackColor());
    if (!grouped) hf->setBackgroundColor(Color::colorWithWhite(0.97, 1));
    return hf;
}

// Visits every section. Those whose rect has zero height or misses the visible rect lose their
// view, which goes to the pool if it qualifies. Those on screen get a view made on demand and are
// reframed on each pass. Only headers trigger the will-display callback.
void TableView::placeSupplementary(std::map<long, ns::Ref<View>>& shown, bool header, const cg::Rect& visible) {
    auto d = tableDelegate_.lock();
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        cg::Rect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
        bool onScreen = r.size.height > 0 && cg::RectIntersectsRect(r, visible);
        auto it = shown.find(s);
        if (!onScreen) {
            if (it != shown.end()) {
                it->second->removeFromSuperview();
                if (auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(it->second);
                    hf && !hf->reuseIdentifier().empty())
                    headerPool_[hf->reuseIdentifier()].push_back(hf);
                shown.erase(it);
            }
            continue;
        }
        if (it == shown.end()) {
            auto v = makeHeaderFooter(s, header);
            if (!v) continue;
            addSubview(v);
            it = shown.emplace(s, v).first;
            if (d && header) d->tableViewWillDisplayHeaderViewForSection(*this, *v, s);
        }
        it->second->setFrame(r);
    }
}

ns::Ref<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
    // Returns nullptr for rows not currently tiled, after bringing layout up to date.
    layoutIfNeeded();
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<ns::Ref<TableViewCell>> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<ns::Ref<TableViewCell>> out;
    for (auto& [p, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_) out.push_back(p);
    return out;
}

ns::Ref<View> TableView::headerViewForSection(long section) {
    layoutIfNeeded();
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

ns::Ref<View> TableView::footerViewForSection(long section) {
    layoutIfNeeded();
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

// Top, Middle and Bottom align the row with the matching edge of the bounds, then clamp; None
// leaves it to scrollRectToVisible. Example: a row at y 440, 44 high, in 400-point bounds with
// Middle gives y = 462 - 200 = 262 before clamping. The offset is set only when the clamped target
// differs.
void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated) {
    ensureGeometry();
    if (!validRow(indexPath)) {
        ns::log("Invalid index path for use with scrollToRowAtIndexPath: %@", indexPath.describe());
        return;
    }
    cg::Rect r = rectForRowAtIndexPath(indexPath);
    double h = bounds().size.height;
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top:
            y = r.minY();
            break;
        case TableViewScrollPosition::Middle:
            y = r.midY() - h / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = r.maxY() - h;
            break;
        case TableViewScrollPosition::None:
            scrollRectToVisible(r, animated);
            return;
    }
    cg::Point target = clampOffset({contentOffset().x, y});
    if (target != contentOffset()) setContentOffset(target, animated);
}

void TableView::scrollToNearestSelectedRowAtScrollPosition(TableViewScrollPosition position, bool animated) {
    // Uses the first selected path in the set's order.
    if (auto p = indexPathForSelectedRow()) scrollToRowAtIndexPath(*p, position, animated);
}

// ---- Data changes ---------------------------------------------------------------------------

void TableView::reloadData() {
    // Everything tiled goes back to the pools and the selection is cleared; new cells are asked
    // for at the next layout.
    recycleAll();
    selected_.clear();
    invalidateGeometry();
}

// Only rows currently on screen are dropped. Inside an update block, layout waits for endUpdates;
// otherwise it runs at once and requests fresh cells.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    auto d = tableDelegate_.lock();
    for (auto& p : paths) {
        auto it = visible_.find(p);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        enqueueCell(cell);
        if (d) d->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, p);
    }
    invalidateGeometry();
    if (!updateDepth_) layoutIfNeeded();
}

// Headers and footers of the listed sections are removed without pooling, so they are rebuilt at
// the next layout.
void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation animation) {
    std::vector<IndexPath> paths;
    for (auto& [p, c] : visible_)
        if (sections.contains(p.section)) paths.push_back(p);
    for (auto s : sections) {
        if (auto it = headers_.find(s); it != headers_.end()) {
            it->second->removeFromSuperview();
            headers_.erase(it);
        }
        if (auto it = footers_.find(s); it != footers_.end()) {
            it->second->removeFromSuperview();
            footers_.erase(it);
        }
    }
    reloadRowsAtIndexPaths(paths, animation);
}

void TableView::beginUpdates() {
    // Blocks nest; only the outermost one records the row count of each section and clears the
    // pending deltas.
    if (updateDepth_++ == 0) {
        ensureGeometry();
        countsBeforeUpdate_.clear();
        for (auto& s : sections_) countsBeforeUpdate_.push_back(static_cast<long>(s.rowTops.size()) - 1);
        pendingDelta_.clear();
    }
}

void TableView::endUpdates() {
    // An unmatched call does nothing, and inner blocks just unwind.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    auto ds = dataSource_.lock();
    long sections = ds ? ds->numberOfSectionsInTableView(*this) : 0;
    // The section count must not change, since only rows can be inserted or deleted.
    bool valid = sections == static_cast<long>(countsBeforeUpdate_.size());
    for (long s = 0; valid && s < sections; ++s) {
        long now = ds->tableViewNumberOfRowsInSection(*this, s);
        long before = countsBeforeUpdate_[static_cast<std::size_t>(s)];
        long delta = pendingDelta_.contains(s) ? pendingDelta_[s] : 0;
        // Deltas are net: 5 rows before and two inserts need 7 now. A reported 6 logs 2 inserted
        // and 0 deleted, then falls back to reloadData, which also clears the selection.
        if (now != before + delta) {
            ns::log(
                "Invalid update: invalid number of rows in section %ld.  The number of rows contained in an "
                "existing section after the update (%ld) must be equal to the number of rows contained in that "
                "section before the update (%ld), plus or minus the number of rows inserted or deleted from that "
                "section (%ld inserted, %ld deleted).",
                s, now, before, std::max(0L, delta), std::max(0L, -delta));
            valid = false;
        }
    }
    if (!valid) {
        reloadData();
        return;
    }
    // The rows on screen move to their new places: take them back and tile again (the selection
    // was shifted by the inserts and deletes themselves).
    recycleAll();
    invalidateGeometry();
    layoutIfNeeded();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    beginUpdates();
    for (auto& p : paths) pendingDelta_[p.section] += 1;
    std::set<IndexPath> shifted;
    // A selected row moves down for each insert at or above it in its section, checked against the
    // already shifted row: selected row 3 with inserts at rows 1 and 3 becomes 5.
    for (auto p : selected_) {
        for (auto& ins : paths)
            if (ins.section == p.section && ins.row <= p.row) ++p.row;
        shifted.insert(p);
    }
    selected_ = shifted;
    endUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    beginUpdates();
    for (auto& p : paths) pendingDelta_[p.section] -= 1;
    std::set<IndexPath> kept;
    // Selected rows that are deleted are dropped; others move up by the number of deleted rows
    // above them, so row 4 with rows 1 and 2 deleted becomes 2.
    for (auto p : selected_) {
        if (std::find(paths.begin(), paths.end(), p) != paths.end()) continue;
        long shift = 0;
        for (auto& del : paths)
            if (del.section == p.section && del.row < p.row) ++shift;
        p.row -= shift;
        kept.insert(p);
    }
    selected_ = kept;
    endUpdates();
}

// ---- Selection ------------------------------------------------------------------------------

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    // The first path in the set's order, not the most recently selected.
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::setCellSelected(const IndexPath& p, bool selected, bool animated) {
    if (selected)
        selected_.insert(p);
    else
        selected_.erase(p);
    // Cells off screen pick up the state from selected_ when tiled.
    if (auto it = visible_.find(p); it != visible_.end()) it->second->setSelected(selected, animated);
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position) {
    ensureGeometry();
    if (!indexPath) {
        // A copy is iterated because setCellSelected erases from selected_. Programmatic selection
        // sends no delegate callbacks.
        for (auto p : std::set<IndexPath>(selected_)) setCellSelected(p, false, animated);
        return;
    }
    if (!validRow(*indexPath)) return;
    // Single selection clears every other row before selecting; a path outside the table was
    // ignored just above.
    if (!allowsMultipleSelection_)
        for (auto p : std::set<IndexPath>(selected_))
            if (p != *indexPath) setCellSelected(p, false, animated);
    setCellSelected(*indexPath, true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    if (selected_.contains(indexPath)) setCellSelected(indexPath, false, animated);
}

// Simulates a tap. An invalid row or disabled selection does nothing, and a highlight is set and
// cleared at once around the delegate calls. With multiple selection, an already selected row is
// toggled off. Otherwise the delegate may redirect the selection or cancel it with nullopt. In
// single selection each other row is deselected through willDeselect, which can redirect that
// deselection or keep the row selected by returning nullopt.
void TableView::userTapRowAtIndexPath(const IndexPath& indexPath) {
    ensureGeometry();
    if (!validRow(indexPath) || !allowsSelection_) return;
    auto keep = ns::self(this);
    auto d = tableDelegate_.lock();
    // This lays out first, so the cell is the one on screen, or nullptr.
    auto cell = cellForRowAtIndexPath(indexPath);
    if (!d || d->tableViewShouldHighlightRowAtIndexPath(*this, indexPath)) {
        if (cell) cell->setHighlighted(true, false);
        if (d) d->tableViewDidHighlightRowAtIndexPath(*this, indexPath);
        if (cell) cell->setHighlighted(false, false);
        if (d) d->tableViewDidUnhighlightRowAtIndexPath(*this, indexPath);
    }
    if (allowsMultipleSelection_ && selected_.contains(indexPath)) {
        auto target = d ? d->tableViewWillDeselectRowAtIndexPath(*this, indexPath) : indexPath;
        if (!target) return;
        setCellSelected(*target, false, false);
        if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *target);
        return;
    }
    auto target = d ? d->tableViewWillSelectRowAtIndexPath(*this, indexPath) : std::optional<IndexPath>(indexPath);
    // A redirected target outside the table cancels the selection.
    if (!target || !validRow(*target)) return;
    if (!allowsMultipleSelection_) {
        for (auto p : std::set<IndexPath>(selected_)) {
            if (p == *target) continue;
            auto old = d ? d->tableViewWillDeselectRowAtIndexPath(*this, p) : std::optional<IndexPath>(p);
            if (!old) continue;
            setCellSelected(*old, false, false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *old);
        }
    }
    setCellSelected(*target, true, false);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::userTapAccessoryButtonForRowAtIndexPath(const IndexPath& indexPath) {
    if (auto d = tableDelegate_.lock()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, indexPath);
}

std::string TableView::describe() const {
    // Reads sections_ as last computed, without ensureGeometry, so the count can lag behind the
    // data source.
    return "<TableView frame = " + cg::StringFromRect(frame()) +
           "; contentOffset = " + cg::StringFromPoint(contentOffset()) +
           "; sections = " + std::to_string(sections_.size()) + ">";
}

}  // namespace ui
