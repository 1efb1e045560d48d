// The lists' laziness and cost: a 100,000-row table scrolled from top to bottom a screen at a
// time (cells configured per screen, cells made versus reused, time per screen) against
// configuring the same number of cells by hand, and a collection view with a custom layout of
// 10,000 items scrolled through against the layout's own work for the same rectangles.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/testing/Testing.h"
#include "uikit/CollectionView.h"
#include "uikit/Screen.h"
#include "uikit/TableView.h"

namespace {

// kRows is the table's row count and kItems the collection's item count.
constexpr long kRows = 100000;
constexpr long kItems = 10000;
// Screen height in points, and also the scroll step, one full screen at a time.
constexpr double kScreen = 568;

// Counts cells made and cells configured. One instance serves every iteration, so the counts add
// up over all passes and the benchmark divides them afterwards.
class Rows : public ui::TableViewDataSource {
  public:
    long made = 0, configured = 0;
    long tableViewNumberOfRowsInSection(ui::TableView&, long) override { return kRows; }
    ns::Ref<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override {
        // A cell comes from the reuse queue first. A new one is made, and counted, only when the
        // queue is empty, so configured minus made is the number of reuses.
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, "Row");
            ++made;
        }
        ++configured;
        // Both labels are set every time, because a reused cell still shows its former row.
        cell->textLabel()->setText("Episode " + std::to_string(p.row));
        cell->detailTextLabel()->setText("Season " + std::to_string(p.row / 20 + 1));
        return cell;
    }
};

// Each iteration builds a new table, so each pass starts with an empty reuse queue and makes its
// first screen's cells again.
void BM_TableScrolledTopToBottom(benchmark::State& state) {
    ns::testing::Environment env;
    auto rows = ns::make<Rows>();
    long screens = 0;
    for (auto _ : state) {
        auto table = ui::TableView::create({0, 0, 320, kScreen});
        table->setDataSource(rows);
        // The first layout fills the first screen and sets the content size that is read next.
        table->layoutIfNeeded();
        // end is the last offset that still shows a full screen. Scrolling starts one screen down,
        // so the first screen laid out above is not counted in screens.
        double end = table->contentSize().height - kScreen;
        // With 44-point rows, offsets run 568, 1136, ... up to end, and each offset counts as one
        // screen.
        for (double y = kScreen; y <= end; y += kScreen) {
            table->setContentOffset({0, y});
            ++screens;
        }
    }
    // configured also includes the first screen's cells, which have no matching entry in screens.
    double perScreen = double(rows->configured) / double(screens);
    state.counters["screens"] = double(screens) / double(state.iterations());
    state.counters["cells_per_screen"] = perScreen;
    state.counters["cells_made"] = double(rows->made) / double(state.iterations());
    state.counters["cells_reused"] = double(rows->configured - rows->made) / double(state.iterations());
    // Items are screens, so main turns items per second into milliseconds per screen.
    state.SetItemsProcessed(screens);
}

// The bare work: the same number of cells configured and laid out by hand, one screen's worth of
// cells reused over and over.
void BM_BaselineConfigureCells(benchmark::State& state) {
    ns::testing::Environment env;
    std::vector<ns::Ref<ui::TableViewCell>> cells;
    // Fourteen cells cover the 13 configured per screen with one to spare; row % 14 reuses them in
    // turn.
    for (int i = 0; i < 14; ++i) cells.push_back(ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, "Row"));
    long screens = 0;
    for (auto _ : state) {
        long row = 0;
        // The bound takes the content height as 44 points per row, 4,400,000 for 100,000 rows, so
        // the loop steps through as many screens as the table scroll does at that row height.
        for (double y = kScreen; y <= 44.0 * kRows - kScreen; y += kScreen, ++screens) {
            // As many cells as the table configures per screen (13).
            for (int i = 0; i < 13; ++i, ++row) {
                auto& cell = cells[static_cast<std::size_t>(row % 14)];
                cell->textLabel()->setText("Episode " + std::to_string(row));
                cell->detailTextLabel()->setText("Season " + std::to_string(row / 20 + 1));
                // Each cell is placed at its own row's y, as a table would place it.
                cell->setFrame({0, 44.0 * double(row), 320, 44});
                // A configured cell lays out its labels again, as it does when a table shows it.
                cell->setNeedsLayout();
                cell->layoutIfNeeded();
            }
        }
    }
    state.SetItemsProcessed(screens);
}

// Four columns of tiles whose heights vary, as a quilt of show tiles does.
class QuiltLayout : public ui::CollectionViewLayout {
  public:
    // items holds one attribute per item, in index order, rebuilt by every prepareLayout; height
    // is the tallest column.
    std::vector<ns::Ref<ui::CollectionViewLayoutAttributes>> items;
    double height = 0;
    // Puts each item in the shortest column, the lowest index winning a tie, with heights cycling
    // 80, 120, 160. Items 0 to 3 fill the columns to 80, 120, 160 and 80; item 4 goes to column 0,
    // because 80 does not beat 80, at y = 80 with height 120.
    void prepareLayout() override {
        items.clear();
        double columns[4] = {0, 0, 0, 0};
        // Without a collection view, as in the baseline benchmark, the layout sizes itself for
        // kItems.
        long n = collectionView() ? collectionView()->numberOfItemsInSection(0) : kItems;
        for (long i = 0; i < n; ++i) {
            int c = 0;
            for (int k = 1; k < 4; ++k)
                if (columns[k] < columns[c]) c = k;
            double h = 80 + 40 * double(i % 3);
            auto a = ui::CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath({i, 0});
            a->setFrame({80.0 * c, columns[c], 80, h});
            columns[c] += h;
            items.push_back(a);
        }
        height = std::max(std::max(columns[0], columns[1]), std::max(columns[2], columns[3]));
    }
    cg::Size collectionViewContentSize() override { return {320, height}; }
    std::vector<ns::Ref<ui::CollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(
        const cg::Rect& r) override {
        // The search for tiles starts 200 points above the rectangle, more than the tallest tile
        // (160), to take in tiles that begin above r and reach into it. The scan stops at the
        // first tile whose top is at or below r's bottom, and only tiles that intersect r are
        // returned.
        std::vector<ns::Ref<ui::CollectionViewLayoutAttributes>> out;
        // Tiles are made top-down, so their tops only grow by one row of tiles at a time.
        auto first = std::lower_bound(items.begin(), items.end(), r.minY() - 200,
                                      [](const auto& a, double y) { return a->frame().minY() < y; });
        for (auto it = first; it != items.end() && (*it)->frame().minY() < r.maxY(); ++it)
            if (cg::RectIntersectsRect((*it)->frame(), r)) out.push_back(*it);
        return out;
    }
    ns::Ref<ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& p) override {
        // A row outside the laid-out items gives null.
        return p.row >= 0 && p.row < long(items.size()) ? items[std::size_t(p.row)] : nullptr;
    }
};

// Counts configured cells only. Creation is counted by the factory registered in the benchmark,
// since dequeuing makes the cell here.
class Tiles : public ui::CollectionViewDataSource {
  public:
    long configured = 0;
    long collectionViewNumberOfItemsInSection(ui::CollectionView&, long) override { return kItems; }
    ns::Ref<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& cv,
                                                                         const ui::IndexPath& p) override {
        // Dequeuing by index path hands back a free cell or one made by the factory registered for
        // "Tile".
        auto cell = cv.dequeueReusableCellWithReuseIdentifier("Tile", p);
        cell->setTag(int(p.row));
        ++configured;
        return cell;
    }
};

void BM_CollectionCustomLayoutScrolled(benchmark::State& state) {
    ns::testing::Environment env;
    auto tiles = ns::make<Tiles>();
    long screens = 0;
    long made = 0;
    for (auto _ : state) {
        // A new layout and collection view each iteration. made is captured by reference, so it
        // adds up over all iterations.
        auto layout = ns::make<QuiltLayout>();
        auto cv = ui::CollectionView::create({0, 0, 320, kScreen}, layout);
        cv->registerClassForCellWithReuseIdentifier(
            [&made](const std::string& id) {
                ++made;
                return ui::CollectionReusableView::make<ui::CollectionViewCell>(id);
            },
            "Tile");
        cv->setDataSource(tiles);
        cv->layoutIfNeeded();
        double end = cv->contentSize().height - kScreen;
        // Same stepping as the table: one screen at a time from one screen down to the last full
        // screen.
        for (double y = kScreen; y <= end; y += kScreen, ++screens) cv->setContentOffset({0, y});
    }
    state.counters["screens"] = double(screens) / double(state.iterations());
    // Configured cells over scrolled screens, both added up over all iterations.
    state.counters["cells_per_screen"] = double(tiles->configured) / double(screens);
    state.counters["cells_made"] = double(made) / double(state.iterations());
    state.SetItemsProcessed(screens);
}

// The layout's own work for the same rectangles, without views.
void BM_BaselineLayoutQueries(benchmark::State& state) {
    ns::testing::Environment env;
    auto layout = ns::make<QuiltLayout>();
    long screens = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        // prepareLayout runs inside the loop, so the baseline includes building the layout, as
        // each new collection view does, then queries the same screen rectangles.
        layout->prepareLayout();
        for (double y = kScreen; y <= layout->height - kScreen; y += kScreen, ++screens)
            found += layout->layoutAttributesForElementsInRect({0, y, 320, kScreen}).size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(screens);
}

BENCHMARK(BM_TableScrolledTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BaselineConfigureCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CollectionCustomLayoutScrolled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BaselineLayoutQueries)->Unit(benchmark::kMillisecond)->Iterations(5);

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Milliseconds per scrolled screen, from each run's screens per second.
    std::map<std::string, double> t;
    // Items are screens, so 1e3 / items per second is milliseconds per screen; 2,000 screens per
    // second gives 0.5 ms. A zero rate is left out.
    for (const auto& [name, perSecond] : reporter.itemsPerSecond) {
        if (perSecond > 0) t[name] = 1e3 / perSecond;
    }
    auto ratio = [&](const char* name, const char* work, const char* base) {
        // A line is printed only when both the benchmark and its baseline produced a rate.
        if (!t.contains(work) || !t.contains(base)) return;
        std::printf("%s: %.4f ms per scrolled screen, %.4f ms bare, ratio %.2f\n", name, t[work], t[base],
                    t[work] / t[base]);
    };
    ratio("table of 100,000 rows", "BM_TableScrolledTopToBottom", "BM_BaselineConfigureCells");
    ratio("collection of 10,000 items, custom layout", "BM_CollectionCustomLayoutScrolled", "BM_BaselineLayoutQueries");
    benchmark::Shutdown();
    return 0;
}
