// The view tree's layout and rendering, and text measurement, against the bare work underneath:
// cairo filling the same number of rectangles, and Pango laying out the same texts.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "uikit/Font.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace {

// kViews counts the window and the strips as well as the cells; kTexts is the number of texts
// measured per iteration.
constexpr int kViews = 1000;
constexpr int kTexts = 10000;

// 1,000 views: 40 rows of 24 coloured cells with a label in every sixth.
ns::Ref<ui::Window> makeTree() {
    // A 1024x768 screen at scale 2 gives a 2048x1536 backing, the same surface size the cairo
    // baseline fills.
    ui::Screen::setMainScreen({1024, 768}, 2);
    auto window = ui::Window::create({0, 0, 1024, 768});
    window->setBackgroundColor(ui::Color::colorWithHex(0x111111));
    window->makeKeyAndVisible();
    // made starts at 1 for the window, and each strip and cell adds one until 1,000. After 39 full
    // rows (25 views each) made is 976; the 40th strip makes 977 and gets only 23 cells.
    int made = 1;
    for (int row = 0; made < kViews; ++row) {
        // Strips are 19 points tall and stacked by row, so 40 rows reach y = 760 of 768.
        auto strip = ui::View::create({0, row * 19.0, 1024, 19});
        strip->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        window->addSubview(strip);
        ++made;
        // Cells are 40 points wide at a 42-point pitch from x = 2, so a full row of 24 spans to x
        // = 1008.
        for (int col = 0; col < 24 && made < kViews; ++col, ++made) {
            cg::Rect f{col * 42.0 + 2, 1, 40, 17};
            ns::Ref<ui::View> cell;
            // Columns 0, 6, 12 and 18 are labels, so a full row holds four labels and twenty plain
            // views.
            if (col % 6 == 0) {
                auto label = ui::Label::create(f);
                label->setFont(ui::Font::fontWithName("QIVModernLight", 11));
                label->setText("Cell " + std::to_string(made));
                label->setTextColor(ui::Color::whiteColor());
                cell = label;
            } else {
                cell = ui::View::create(f);
            }
            // The offset added to the base colour stays below 0x50, so neighbouring cells differ
            // slightly in colour.
            cell->setBackgroundColor(ui::Color::colorWithHex(0x203040 + (row * 7 + col * 13) % 0x50));
            // Flexible width and left margin make every cell move and resize when its strip
            // follows a window size change.
            cell->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleLeftMargin);
            strip->addSubview(cell);
        }
    }
    return window;
}

void BM_LayoutAndRenderTree(benchmark::State& state) {
    auto window = makeTree();
    // Alternating between 1000 and 1024 points makes every iteration a real size change, so the
    // layout is redone each time.
    bool wide = false;
    for (auto _ : state) {
        // A size change that every strip and cell follows, then a full frame.
        window->setFrame({0, 0, wide ? 1024.0 : 1000.0, 768});
        wide = !wide;
        // Each frame renders the whole tree into a new image. Passing its pixels to DoNotOptimize
        // keeps the render from being dropped.
        auto image = window->renderImage();
        benchmark::DoNotOptimize(image->pixels());
    }
}

void BM_LayoutRenderAndEncodePNG(benchmark::State& state) {
    auto window = makeTree();
    bool wide = false;
    for (auto _ : state) {
        window->setFrame({0, 0, wide ? 1024.0 : 1000.0, 768});
        wide = !wide;
        // The same size change and render, plus PNG encoding, so the encoding's share of a frame
        // can be read off against BM_LayoutAndRenderTree.
        auto png = window->renderImage()->encodePNG();
        benchmark::DoNotOptimize(png.data());
    }
}

void BM_BaselineCairoRectangles(benchmark::State& state) {
    for (auto _ : state) {
        // Creating and destroying the surface is inside the timed loop, next to 1,000 fills on the
        // same 42x19-point grid as the cells.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2048, 1536);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, 2, 2);
        for (int i = 0; i < kViews; ++i) {
            cairo_set_source_rgb(cr, (i % 7) / 7.0, (i % 5) / 5.0, 0.5);
            // Rectangles go in rows of 24. For example, i = 25 lands in column 1, row 1, at x =
            // 44, y = 20.
            cairo_rectangle(cr, (i % 24) * 42.0 + 2, (i / 24) * 19.0 + 1, 40, 17);
            cairo_fill(cr);
        }
        // The flush makes cairo finish its drawing before the pixel data is taken.
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
}

// Builds the same texts on every call. Text i has 2 + i % 9 words (2 to 10), picked by (i*7 + w*3)
// % 16, then its index, so no two are equal. For example, i = 1 takes words 7, 10 and 13: "latest
// tonight guests 1".
std::vector<std::string> texts() {
    static const char* words[] = {"Late",       "Night", "Show",    "Episode", "Season",  "Watch",  "the",  "latest",
                                  "highlights", "from",  "tonight", "with",    "special", "guests", "Live", "News"};
    std::vector<std::string> out;
    for (int i = 0; i < kTexts; ++i) {
        std::string t;
        int n = 2 + i % 9;
        // A space goes only before the second and later words.
        for (int w = 0; w < n; ++w) t += std::string(w ? " " : "") + words[(i * 7 + w * 3) % 16];
        out.push_back(t + " " + std::to_string(i));
    }
    return out;
}

void BM_MeasureLabelTexts(benchmark::State& state) {
    auto all = texts();
    auto label = ui::Label::create({0, 0, 200, 40});
    label->setFont(ui::Font::fontWithName("QIVModernLight", 14));
    // Zero lines allows unlimited wrapping, so sizeThatFits returns the full wrapped height within
    // 200 points.
    label->setNumberOfLines(0);
    double total = 0;
    for (auto _ : state) {
        for (const auto& t : all) {
            label->setText(t);
            // Heights are summed and the sum is passed to DoNotOptimize, so no measurement is
            // dropped.
            total += label->sizeThatFits({200, 1000}).height;
        }
    }
    benchmark::DoNotOptimize(total);
    // Items are texts, so the report gives a rate per text.
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_BaselinePangoLayouts(benchmark::State& state) {
    auto all = texts();
    // One context and one font description serve every text, but each text gets a new layout, just
    // as the label is set and measured once per text.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* ctx = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("Sans 14");
    double total = 0;
    for (auto _ : state) {
        for (const auto& t : all) {
            PangoLayout* layout = pango_layout_new(ctx);
            pango_layout_set_font_description(layout, desc);
            // Pango widths are in Pango units, so 200 * PANGO_SCALE is a 200-point width like the
            // label's. Word-char wrapping breaks inside a word only when a whole word does not
            // fit.
            pango_layout_set_width(layout, 200 * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, t.c_str(), -1);
            int w, h;
            // The height is in Pango units, not points; only the running sum is kept.
            pango_layout_get_size(layout, &w, &h);
            total += h;
            g_object_unref(layout);
        }
    }
    benchmark::DoNotOptimize(total);
    pango_font_description_free(desc);
    g_object_unref(ctx);
    state.SetItemsProcessed(state.iterations() * kTexts);
}

// Fixed iteration counts keep the heavy frame and text runs to a few passes.
BENCHMARK(BM_LayoutAndRenderTree)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LayoutRenderAndEncodePNG)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BaselineCairoRectangles)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MeasureLabelTexts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BaselinePangoLayouts)->Unit(benchmark::kMillisecond)->Iterations(3);

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    // operator[] gives 0 for a benchmark that did not run, and the matching line is then skipped
    // by the checks below.
    double render = t["BM_LayoutAndRenderTree"], png = t["BM_LayoutRenderAndEncodePNG"];
    double rects = t["BM_BaselineCairoRectangles"];
    if (render > 0 && rects > 0)
        std::printf(
            "1,000-view tree, layout + render at 1024x768 @2x: %.1f ms per frame, %.1fx cairo filling %d "
            "rectangles (%.2f ms)\n",
            render, render / rects, kViews, rects);
    if (png > 0) std::printf("  with PNG encoding: %.1f ms per frame\n", png);
    double measure = t["BM_MeasureLabelTexts"], pango = t["BM_BaselinePangoLayouts"];
    // The label time is per iteration over kTexts texts, so multiplying by 1000 / kTexts gives
    // microseconds per text; 50 ms gives 5 us.
    if (measure > 0 && pango > 0)
        std::printf("label measurement: %.1f us per text, %.2fx a bare Pango layout per text (%.1f us)\n",
                    measure * 1000 / kTexts, measure / pango, pango * 1000 / kTexts);
    return 0;
}
