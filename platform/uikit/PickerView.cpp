/*
 * Implements the picker's state and drawing. Two vectors, one entry per component, hold the row
 * counts and the selections; the reload calls fill them from the data source and keep them the
 * same length. Setting the data source reloads everything. selectRow clamps the row and redraws
 * without telling anyone, while pickRow refuses rows that do not exist and then tells the
 * delegate. drawRect asks the delegate for titles and sizes, then draws each wheel's selected row
 * with up to two neighbours on each side, placing the wheels left to right.
 */
#include "uikit/PickerView.h"

#include <algorithm>

#include "uikit/Graphics.h"
#include "uikit/TextLayout.h"

namespace ui {

ns::Ref<PickerView> PickerView::create(const cg::Rect& frame) { return make<PickerView>(frame); }

void PickerView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setContentMode(ViewContentMode::Redraw);
}

void PickerView::setDataSource(ns::Weak<PickerViewDataSource> d) {
    dataSource_ = std::move(d);
    reloadAllComponents();
}

void PickerView::setDelegate(ns::Weak<PickerViewDelegate> d) {
    delegate_ = std::move(d);
    setNeedsDisplay();
}

int PickerView::numberOfComponents() const { return static_cast<int>(rows_.size()); }

int PickerView::numberOfRowsInComponent(int component) const {
    if (component < 0 || component >= numberOfComponents()) return 0;
    return rows_[static_cast<std::size_t>(component)];
}

void PickerView::reloadAllComponents() {
    // keep holds this picker while the data source is called.
    auto keep = ns::self(this);
    auto source = dataSource_.lock();
    // A negative count from the data source is taken as 0, and with no data source the picker has
    // no components.
    int n = source ? std::max(0, source->numberOfComponentsInPickerView(*this)) : 0;
    // assign zeroes every row count, but resize keeps the selections of components that remain, so
    // a reload does not reset them. reloadComponent then clamps each selection into its new rows:
    // selection 7 in a wheel that now has 5 rows becomes 4.
    rows_.assign(static_cast<std::size_t>(n), 0);
    selected_.resize(static_cast<std::size_t>(n), 0);
    for (int c = 0; c < n; ++c) reloadComponent(c);
    setNeedsDisplay();
}

void PickerView::reloadComponent(int component) {
    if (component < 0 || component >= numberOfComponents()) return;
    auto keep = ns::self(this);
    auto source = dataSource_.lock();
    int rows = source ? std::max(0, source->pickerViewNumberOfRowsInComponent(*this, component)) : 0;
    auto c = static_cast<std::size_t>(component);
    rows_[c] = rows;
    // An empty wheel stores selection 0, but selectedRowInComponent reports -1 for it.
    selected_[c] = rows == 0 ? 0 : std::clamp(selected_[c], 0, rows - 1);
    setNeedsDisplay();
}

int PickerView::selectedRowInComponent(int component) const {
    // numberOfRowsInComponent also gives 0 for an out-of-range component, so this check keeps the
    // index below inside selected_.
    if (numberOfRowsInComponent(component) == 0) return -1;
    return selected_[static_cast<std::size_t>(component)];
}

void PickerView::selectRow(int row, int component, bool) {
    int rows = numberOfRowsInComponent(component);
    if (rows == 0) return;
    // Out-of-range rows are clamped rather than refused: row 10 in a 6-row wheel selects 5. The
    // animated flag is ignored.
    selected_[static_cast<std::size_t>(component)] = std::clamp(row, 0, rows - 1);
    setNeedsDisplay();
}

void PickerView::pickRow(int row, int component) {
    int rows = numberOfRowsInComponent(component);
    // Unlike selectRow, this refuses an out-of-range row, so the delegate only hears about rows
    // that exist.
    if (rows == 0 || row < 0 || row >= rows) return;
    selectRow(row, component);
    auto keep = ns::self(this);
    if (auto d = delegate_.lock()) d->pickerViewDidSelectRowInComponent(*this, row, component);
}

std::string PickerView::titleForRow(int row, int component) const {
    auto d = delegate_.lock();
    if (!d) return {};
    // The delegate's methods take a non-const picker, hence the const_cast. A nullopt title
    // becomes an empty string.
    return d->pickerViewTitleForRowForComponent(const_cast<PickerView&>(*this), row, component).value_or("");
}

cg::Size PickerView::rowSizeForComponent(int component) const {
    auto d = delegate_.lock();
    // If the delegate gives a width of 0 or less, or there is no delegate, the bounds are shared
    // equally: 300 points and 3 components give 100 each. The max with 1 avoids dividing by zero
    // when there are no components.
    int n = std::max(1, numberOfComponents());
    double w = d ? d->pickerViewWidthForComponent(const_cast<PickerView&>(*this), component) : 0;
    if (w <= 0) w = bounds().size.width / n;
    // Without a delegate, rows are 32 points high.
    double h = d ? d->pickerViewRowHeightForComponent(const_cast<PickerView&>(*this), component) : 32;
    return {w, h};
}

void PickerView::drawRect(const cg::Rect&) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    cg::Rect b = bounds();
    double x = b.origin.x;
    for (int c = 0; c < numberOfComponents(); ++c) {
        cg::Size row = rowSizeForComponent(c);
        int sel = selectedRowInComponent(c);
        // Each wheel draws at most five rows: the selected one and two on each side, skipping any
        // outside the rows. An empty wheel (sel -1) draws nothing.
        for (int offset = -2; offset <= 2 && sel >= 0; ++offset) {
            int r = sel + offset;
            if (r < 0 || r >= numberOfRowsInComponent(c)) continue;
            detail::TextLayout::Options o;
            o.defaultFont = Font::systemFontOfSize(offset == 0 ? 21 : 18);
            o.defaultColor = offset == 0 ? Color::blackColor() : Color::colorWithWhite(0.6, 1);
            o.singleLine = true;
            o.width = row.width;
            o.alignment = TextAlignment::Center;
            o.lineBreakMode = LineBreakMode::TruncatingTail;
            detail::TextLayout layout(AttributedString(titleForRow(r, c)), o);
            // Rows are centred on the bounds' vertical middle and step by one row height: with
            // height 32, the row above the selection sits 32 points higher.
            double y = b.midY() + offset * row.height - layout.size().height / 2;
            layout.draw(*ctx, {x, y});
        }
        x += row.width;
    }
    if (showsSelectionIndicator_) {
        ctx->setStrokeColor({0.7, 0.7, 0.7, 1});
        ctx->setLineWidth(0.5);
        // The indicator's two lines frame the middle row across the whole width, using the first
        // component's row height.
        double h = rowSizeForComponent(0).height;
        ctx->strokeLineSegments({{b.minX(), b.midY() - h / 2},
                                 {b.maxX(), b.midY() - h / 2},
                                 {b.minX(), b.midY() + h / 2},
                                 {b.maxX(), b.midY() + h / 2}});
    }
}

}  // namespace ui
