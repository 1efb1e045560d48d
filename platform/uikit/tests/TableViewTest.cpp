/*
 * Exercises a table view's lazy cell creation and reuse, its selection protocol, grouped section
 * geometry and batch updates. One object, Source, acts as both data source and delegate. It
 * answers row counts from a vector, builds cells with the dequeue-or-create pattern while counting
 * how many it made, and logs every highlight and selection callback. Its refuse, redirect and
 * keepSelected sets let a test veto or reroute selections. Tables come from makeTable so both
 * roles point at the fixture's Source, and tests compare the log drained by take() with expected
 * lines.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/testing/Testing.h"
#include "uikit/TableView.h"

using namespace ui;
using Lines = std::vector<std::string>;

namespace {

// Rows per section from a vector; journals what the table asks and tells.
class Source : public TableViewDataSource, public TableViewDelegate {
  public:
    // By default one section of 100000 rows, so creating a cell for every row would show up
    // plainly in cellsMade.
    std::vector<long> rows{100000};
    // Header titles by section. A section past the end of this vector, or one holding nullopt, has
    // no title.
    std::vector<std::optional<std::string>> titles;
    Lines calls;
    long cellsMade = 0;
    // Rows for which willSelect answers nullopt, vetoing the selection.
    std::set<IndexPath> refuse;
    // Rows whose selection willSelect moves to another path.
    std::map<IndexPath, IndexPath> redirect;
    // Rows for which willDeselect answers nullopt.
    std::set<IndexPath> keepSelected;
    // When positive, row 1 of every section takes this height and all other rows take the table's
    // rowHeight.
    double tallRow = 0;

    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(rows.size()); }
    long tableViewNumberOfRowsInSection(TableView&, long s) override { return rows[static_cast<std::size_t>(s)]; }
    // Creates a new Subtitle cell only when no queued "Row" cell is available. cellsMade therefore
    // counts distinct cells, while the table's cellRequests counts calls.
    ns::Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = TableViewCell::create(TableViewCellStyle::Subtitle, "Row");
            ++cellsMade;
        }
        // A braced IndexPath takes the row first: {15, 0} is row 15 of section 0. Its label reads
        // "Row 0.15", while describe() prints {0, 15}.
        cell->textLabel()->setText("Row " + std::to_string(p.section) + "." + std::to_string(p.row));
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, long s) override {
        return static_cast<std::size_t>(s) < titles.size() ? titles[static_cast<std::size_t>(s)] : std::nullopt;
    }
    double tableViewHeightForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        return (tallRow > 0 && p.row == 1) ? tallRow : t.rowHeight();
    }
    bool tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("shouldHighlight " + p.describe());
        return true;
    }
    void tableViewDidHighlightRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("didHighlight " + p.describe());
    }
    void tableViewDidUnhighlightRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("didUnhighlight " + p.describe());
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("willSelect " + p.describe());
        // Refusal is checked before redirection, so a path that is in both sets is refused.
        if (refuse.contains(p)) return std::nullopt;
        if (redirect.contains(p)) return redirect[p];
        return p;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("didSelect " + p.describe());
    }
    std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("willDeselect " + p.describe());
        if (keepSelected.contains(p)) return std::nullopt;
        return p;
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("didDeselect " + p.describe());
    }
    Lines take() {
        auto out = calls;
        calls.clear();
        return out;
    }
};

class TableViewTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        source = ns::make<Source>();
    }
    // Each call builds a new 320×480 table over the same Source, so tables made in one test share
    // cellsMade and the log.
    ns::Ref<TableView> makeTable(TableViewStyle style = TableViewStyle::Plain) {
        auto t = TableView::create({0, 0, 320, 480}, style);
        t->setDelegate(source);
        t->setDataSource(source);
        return t;
    }
    ns::Ref<Source> source;
};

// Keeps only the row numbers, which is enough to compare paths in a one-section table.
std::vector<long> rowsOf(const std::vector<IndexPath>& paths) {
    std::vector<long> out;
    for (auto& p : paths) out.push_back(p.row);
    return out;
}
}  // namespace

TEST_F(TableViewTest, OnlyRowsOnScreenAreAskedForAndCellsAreReused) {
    auto table = makeTable();
    EXPECT_EQ(table->cellRequests(), 0u);  // nothing until layout
    auto visible = table->indexPathsForVisibleRows();
    // 480 / 44 ≈ 10.9, so rows 0 to 10 are at least partly on screen and eleven cells are
    // requested.
    EXPECT_EQ(rowsOf(visible), (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(table->cellRequests(), 11u);
    EXPECT_EQ(table->contentSize(), (cg::Size{320, 44.0 * 100000}));

    table->setContentOffset({0, 480});
    // At offset 480 the top edge falls in row 10 (480 / 44 = 10.9), and the bottom edge at 960
    // falls in row 21 (960 / 44 = 21.8).
    auto next = table->indexPathsForVisibleRows();
    EXPECT_EQ(next.front().row, 10);
    EXPECT_EQ(next.back().row, 21);
    // Rows 11 to 21 came on screen; the cells of rows 0 to 9 were reused for them.
    EXPECT_EQ(table->cellRequests(), 22u);
    // The ten cells freed by rows 0–9 cover ten of the eleven new rows, so only one more is made:
    // 11 + 1 = 12.
    EXPECT_EQ(source->cellsMade, 12);
    EXPECT_EQ(table->cellForRowAtIndexPath({15, 0})->textLabel()->text(), "Row 0.15");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);

    table->scrollToRowAtIndexPath({99999, 0}, TableViewScrollPosition::Bottom, false);
    EXPECT_EQ(table->indexPathsForVisibleRows().back().row, 99999);
    // Jumping to the last row reuses cells too, so at most one more cell is made.
    EXPECT_LE(source->cellsMade, 13);
    // 44 × 500 + 1 is one point into row 500.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 44 * 500 + 1}), (IndexPath{500, 0}));
}

TEST_F(TableViewTest, TappingARowSelectsWithTheDelegatesConsent) {
    auto table = makeTable();
    // Lays out first so visible rows have cells whose selected state can be read later.
    table->layoutIfNeeded();
    source->refuse = {{3, 0}};
    source->redirect = {{{4, 0}, {5, 0}}};
    struct Case {
        const char* name;
        IndexPath tap;
        Lines expected;
        std::optional<IndexPath> selected;
    };
    // The cases run in order on one table, each starting from the selection the previous one left.
    // Every tap highlights and unhighlights before willSelect. The old row is deselected only
    // after willSelect agrees, and just before didSelect. Tapping the row that is already selected
    // skips deselection.
    std::vector<Case> cases = {
        {"first selection",
         {1, 0},
         {"shouldHighlight {0, 1}", "didHighlight {0, 1}", "didUnhighlight {0, 1}", "willSelect {0, 1}",
          "didSelect {0, 1}"},
         IndexPath{1, 0}},
        {"refused keeps the old selection",
         {3, 0},
         {"shouldHighlight {0, 3}", "didHighlight {0, 3}", "didUnhighlight {0, 3}", "willSelect {0, 3}"},
         IndexPath{1, 0}},
        {"another row deselects the old one first",
         {2, 0},
         {"shouldHighlight {0, 2}", "didHighlight {0, 2}", "didUnhighlight {0, 2}", "willSelect {0, 2}",
          "willDeselect {0, 1}", "didDeselect {0, 1}", "didSelect {0, 2}"},
         IndexPath{2, 0}},
        {"redirected",
         {4, 0},
         {"shouldHighlight {0, 4}", "didHighlight {0, 4}", "didUnhighlight {0, 4}", "willSelect {0, 4}",
          "willDeselect {0, 2}", "didDeselect {0, 2}", "didSelect {0, 5}"},
         IndexPath{5, 0}},
        {"the selected row again",
         {5, 0},
         {"shouldHighlight {0, 5}", "didHighlight {0, 5}", "didUnhighlight {0, 5}", "willSelect {0, 5}",
          "didSelect {0, 5}"},
         IndexPath{5, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->userTapRowAtIndexPath(c.tap);
        EXPECT_EQ(source->take(), c.expected);
        EXPECT_EQ(table->indexPathForSelectedRow(), c.selected);
    }
    EXPECT_TRUE(table->cellForRowAtIndexPath({5, 0})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({2, 0})->isSelected());

    // Programmatic selection tells no one; the cell of a row scrolled back shows it.
    table->selectRowAtIndexPath(IndexPath{40, 0}, false, TableViewScrollPosition::Middle);
    EXPECT_TRUE(source->take().empty());
    EXPECT_TRUE(table->cellForRowAtIndexPath({40, 0})->isSelected());
    table->deselectRowAtIndexPath({40, 0}, true);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    // With selection turned off, a tap sends no callbacks at all, not even shouldHighlight.
    table->setAllowsSelection(false);
    table->userTapRowAtIndexPath({1, 0});
    EXPECT_TRUE(source->take().empty());
}

TEST_F(TableViewTest, GroupedSectionsHaveHeadersFootersAndOwnHeights) {
    // Two sections of 2 and 3 rows. Only section 0 has a title, and row 1 of each section is 80
    // points tall.
    source->rows = {2, 3};
    source->titles = {std::string("Video quality"), std::nullopt};
    source->tallRow = 80;
    auto table = makeTable(TableViewStyle::Grouped);
    auto header = View::create({0, 0, 320, 100});
    table->setTableHeaderView(header);
    // Header 100, section 0: header 35, rows 44 and 80, footer 17; section 1: header 35, ...
    EXPECT_EQ(table->rectForHeaderInSection(0), (cg::Rect{0, 100, 320, 35}));
    // Row 1 of section 0 starts at 100 + 35 + 44 = 179.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), (cg::Rect{0, 179, 320, 80}));
    EXPECT_EQ(table->rectForFooterInSection(0), (cg::Rect{0, 259, 320, 17}));
    // Section 0's footer ends at 259 + 17 = 276, and section 1's 35-point header follows, so row 0
    // of section 1 starts at 311.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), (cg::Rect{0, 311, 320, 44}));
    // After 311, section 1 adds rows of 44, 80 and 44 and then its 17-point footer.
    EXPECT_EQ(table->contentSize().height, 311 + 44 + 80 + 44 + 17);
    auto titleView = std::dynamic_pointer_cast<TableViewHeaderFooterView>(table->headerViewForSection(0));
    ASSERT_NE(titleView, nullptr);
    // The grouped style shows the header title in upper case.
    EXPECT_EQ(titleView->textLabel()->text(), "VIDEO QUALITY");

    // Plain style: no header height without a title or view.
    auto plain = makeTable(TableViewStyle::Plain);
    EXPECT_EQ(plain->rectForHeaderInSection(1).size.height, 0);
    // In plain style, titled section 0 gets a 22-point header and untitled section 1 gets none.
    EXPECT_EQ(plain->rectForHeaderInSection(0).size.height, 22);
}

TEST_F(TableViewTest, ReloadsAndUpdates) {
    source->rows = {5};
    auto table = makeTable();
    table->layoutIfNeeded();
    // All five rows fit on screen, so layout asks for each of them once.
    EXPECT_EQ(table->cellRequests(), 5u);
    table->selectRowAtIndexPath(IndexPath{1, 0}, false, TableViewScrollPosition::None);
    // Reloading one row requests only that row's cell and leaves the selection on row 1.
    table->reloadRowsAtIndexPaths({{2, 0}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->cellRequests(), 6u);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 0}));

    source->rows = {6};
    // The source already reports 6 rows when the insert happens, so the counts agree. Inserting
    // above the selection shifts it from row 1 to row 2.
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{2, 0}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 6);
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 6u);

    ns::LogCapture logs;
    source->rows = {9};
    // Deleting one of 6 rows should leave 5, but the source claims 9. The table logs the mismatch
    // and reloads, taking the new count and dropping the selection.
    table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
    EXPECT_TRUE(logs.contains("Invalid update: invalid number of rows in section 0"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 9);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);  // reloaded

    table->reloadData();
    EXPECT_EQ(table->visibleCells().size(), 9u);
    // Both forms return nullptr for an identifier that was never registered, and a log line names
    // that identifier.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Unknown"), nullptr);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Unknown", {0, 0}), nullptr);
    EXPECT_TRUE(logs.contains("unable to dequeue a cell with identifier Unknown"));
    table->registerClassForCellReuseIdentifier<TableViewCell>("Plain");
    // Once a class is registered, the index-path form creates a cell instead of failing.
    EXPECT_NE(table->dequeueReusableCellWithIdentifier("Plain", {0, 0}), nullptr);
}
