#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "uikit/IndexPath.h"
#include "uikit/ScrollView.h"
#include "uikit/TableViewCell.h"
#include "uikit/TableViewHeaderFooterView.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

// Where the rows come from. Only the rows on screen are asked for their cells.
class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual long tableViewNumberOfRowsInSection(TableView& tableView, long section) = 0;
    virtual ns::Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& tableView, long section) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& tableView, long section) {
        return std::nullopt;
    }
};

// Sizes, views and selection. The defaults do what a delegate that does not answer means: the
// table's row height, automatic header and footer heights, every row may highlight and be
// selected as tapped.
class TableViewDelegate : public ScrollViewDelegate {
  public:
    static constexpr double AutomaticDimension = -1;
    virtual double tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual double tableViewHeightForHeaderInSection(TableView& tableView, long section) { return AutomaticDimension; }
    virtual double tableViewHeightForFooterInSection(TableView& tableView, long section) { return AutomaticDimension; }
    virtual ns::Ref<View> tableViewViewForHeaderInSection(TableView& tableView, long section) { return nullptr; }
    virtual ns::Ref<View> tableViewViewForFooterInSection(TableView& tableView, long section) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView& tableView, TableViewCell& cell,
                                                           const IndexPath& indexPath) {}
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(TableView& tableView, TableViewCell& cell,
                                                                const IndexPath& indexPath) {}
    virtual void tableViewWillDisplayHeaderViewForSection(TableView& tableView, View& view, long section) {}
    virtual bool tableViewShouldHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return true;
    }
    virtual void tableViewDidHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void tableViewDidUnhighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    // nullopt refuses the selection; another index path selects that row instead.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& tableView,
                                                                       const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& tableView,
                                                                         const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) {}
};

// A vertical list of rows in sections, plain or grouped. Row geometry (every row's height) is
// computed when data is reloaded; cells are asked for only as rows come on screen, and rows that
// leave give their cells to a reuse pool by identifier. Layout happens in the layout pass (or on
// demand when visible rows are asked for).
class TableView : public ScrollView {
  public:
    using CellBuilder = std::function<ns::Ref<TableViewCell>(const std::string& reuseIdentifier)>;
    using HeaderFooterBuilder = std::function<ns::Ref<TableViewHeaderFooterView>(const std::string& reuseIdentifier)>;

    static ns::Ref<TableView> create(const cg::Rect& frame = cg::RectZero,
                                     TableViewStyle style = TableViewStyle::Plain);
    template <class T = TableView>
    static ns::Ref<T> make(const cg::Rect& frame, TableViewStyle style) {
        auto t = ns::make<T>();
        t->style_ = style;
        t->initWithFrame(frame);
        return t;
    }
    void initWithFrame(const cg::Rect& frame) override;

    TableViewStyle style() const { return style_; }
    ns::Weak<TableViewDataSource> dataSource() const { return dataSource_; }
    void setDataSource(ns::Weak<TableViewDataSource> d);
    ns::Weak<TableViewDelegate> tableDelegate() const { return tableDelegate_; }
    // Also the scroll view's delegate.
    void setDelegate(ns::Weak<TableViewDelegate> d);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h);
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double h) { estimatedRowHeight_ = h; }
    const ns::Ref<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(ns::Ref<View> view);
    const ns::Ref<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(ns::Ref<View> view);
    const ns::Ref<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ns::Ref<View> view);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
    std::optional<Color> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> c) { separatorColor_ = c; }
    cg::EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(cg::EdgeInsets e) { separatorInset_ = e; }
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    bool isEditing() const { return editing_; }
    void setEditing(bool on, bool animated = false);

    // ---- Cells ------------------------------------------------------------------------------
    void registerClassForCellReuseIdentifier(CellBuilder builder, const std::string& identifier);
    template <class T>
    void registerClassForCellReuseIdentifier(const std::string& identifier) {
        registerClassForCellReuseIdentifier(
            [](const std::string& id) { return TableViewCell::make<T>(TableViewCellStyle::Default, id); }, identifier);
    }
    // A cell from the reuse pool (prepared for reuse) or a new one of the registered class;
    // nullptr when neither exists.
    ns::Ref<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The same, for a class that must be registered (nullptr and a log line otherwise).
    ns::Ref<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier, const IndexPath& indexPath);
    void registerClassForHeaderFooterViewReuseIdentifier(HeaderFooterBuilder builder, const std::string& identifier);
    ns::Ref<TableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(const std::string& identifier);

    // ---- Data -------------------------------------------------------------------------------
    // Forgets every cell on screen (into the reuse pool), the selection and the geometry; rows are
    // asked for again in the next layout.
    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadSections(const std::set<long>& sections, TableViewRowAnimation animation);
    // Inserts and deletes are checked against the data source's new counts; a mismatch (which
    // the platform treats as fatal) is logged and the table reloads.
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void beginUpdates();
    void endUpdates();
    long numberOfSections();
    long numberOfRowsInSection(long section);

    // ---- Geometry and visibility ------------------------------------------------------------
    cg::Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    cg::Rect rectForSection(long section);
    cg::Rect rectForHeaderInSection(long section);
    cg::Rect rectForFooterInSection(long section);
    std::optional<IndexPath> indexPathForRowAtPoint(cg::Point point);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
    std::vector<IndexPath> indexPathsForRowsInRect(cg::Rect rect);
    // The cell of a row on screen (nullptr otherwise).
    ns::Ref<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<ns::Ref<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    ns::Ref<View> headerViewForSection(long section);
    ns::Ref<View> footerViewForSection(long section);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);
    void scrollToNearestSelectedRowAtScrollPosition(TableViewScrollPosition position, bool animated);

    // ---- Selection --------------------------------------------------------------------------
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Programmatic selection: no delegate callbacks.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    // A finger's tap on a row: highlight, will-select (which may refuse or redirect), deselection
    // of the previous row, selection and did-select, with the delegate told at each step.
    void userTapRowAtIndexPath(const IndexPath& indexPath);
    void userTapAccessoryButtonForRowAtIndexPath(const IndexPath& indexPath);

    // Number of cells the table has asked its data source for since creation.
    std::size_t cellRequests() const { return cellRequests_; }
    std::size_t reusePoolSize() const;

    void layoutSubviews() override;
    std::string describe() const override;

  protected:
    void contentOffsetDidChange() override;

  private:
    struct Section {
        double top = 0;  // header's top
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;  // row count + 1 entries (the last is the rows' end)
        bool hasHeaderTitle = false, hasFooterTitle = false;
        double bottom() const { return rowTops.back() + footerHeight; }
    };
    void ensureGeometry();
    void computeGeometry();
    void invalidateGeometry();
    void enqueueCell(const ns::Ref<TableViewCell>& cell);
    void recycleAll();
    ns::Ref<View> makeHeaderFooter(long section, bool header);
    void placeSupplementary(std::map<long, ns::Ref<View>>& shown, bool header, const cg::Rect& visible);
    void setCellSelected(const IndexPath& p, bool selected, bool animated);
    bool validRow(const IndexPath& p) const;

    TableViewStyle style_ = TableViewStyle::Plain;
    ns::Weak<TableViewDataSource> dataSource_;
    ns::Weak<TableViewDelegate> tableDelegate_;
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = 22;
    double sectionFooterHeight_ = 22;
    double estimatedRowHeight_ = 0;
    ns::Ref<View> tableHeaderView_, tableFooterView_, backgroundView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor_;
    cg::EdgeInsets separatorInset_{0, 15, 0, 0};
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool editing_ = false;

    bool geometryValid_ = false;
    double rowsTop_ = 0;
    std::vector<Section> sections_;
    std::map<IndexPath, ns::Ref<TableViewCell>> visible_;
    std::map<long, ns::Ref<View>> headers_, footers_;
    std::map<std::string, std::vector<ns::Ref<TableViewCell>>> pool_;
    std::map<std::string, CellBuilder> builders_;
    std::map<std::string, std::vector<ns::Ref<TableViewHeaderFooterView>>> headerPool_;
    std::map<std::string, HeaderFooterBuilder> headerBuilders_;
    std::set<IndexPath> selected_;
    int updateDepth_ = 0;
    std::vector<long> countsBeforeUpdate_;
    std::map<long, long> pendingDelta_;
    std::size_t cellRequests_ = 0;
};

}  // namespace ui
