/*
 * Builds a Pango layout from an attributed string under a set of options, measures which lines
 * fit, and draws them through Cairo. The constructor does all the work once. It sets the text and
 * base font, turns each run's attributes into a Pango attribute list over the run's byte range,
 * and picks the alignment. It then sets width, wrapping and ellipsizing, and walks the lines to
 * record size, line counts, truncation and first baseline. draw and drawFilled only render from
 * those results, and every Pango call, including the destructor's unref, holds the shared text
 * engine's mutex.
 */
#include "uikit/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "uikit/TextEngine.h"

namespace ui::detail {

namespace {
// Pango measures in integer units of PANGO_SCALE (1024) per point, so 36 points becomes 36864 and
// a Pango extent is divided by this to get points.
constexpr double kScale = PANGO_SCALE;

// Clamps before scaling so out-of-range components saturate instead of wrapping; 0.5 gives
// lround(32767.5) = 32768.
guint16 c16(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

ns::Ref<Font> fallbackFont() {
    // Created once on first use and shared by every layout whose options give no default font.
    static ns::Ref<Font> font = Font::fontWithName("Helvetica", 12);
    return font;
}
}  // namespace

TextLayout::TextLayout(const AttributedString& text, const Options& options) : options_(options) {
    auto& engine = TextEngine::shared();
    std::lock_guard lock(engine.mutex());
    layout_ = pango_layout_new(engine.context());
    const std::string& s = text.string();
    // The byte length is passed explicitly; the runs' byteStart and byteEnd below index these same
    // UTF-8 bytes.
    pango_layout_set_text(layout_, s.c_str(), static_cast<int>(s.size()));

    ns::Ref<Font> base = options.defaultFont ? options.defaultFont : fallbackFont();
    if (base) pango_layout_set_font_description(layout_, base->pangoDescription());

    PangoAttrList* attrs = pango_attr_list_new();
    std::optional<ParagraphStyle> paragraph;
    for (const auto& run : text.runs()) {
        // Stamps each attribute with the current run's byte range before handing it to the list,
        // which takes ownership.
        auto add = [&](PangoAttribute* a) {
            a->start_index = static_cast<guint>(run.byteStart);
            a->end_index = static_cast<guint>(run.byteEnd);
            pango_attr_list_insert(attrs, a);
        };
        const TextAttributes& at = run.attributes;
        if (at.font) add(pango_attr_font_desc_new(at.font->pangoDescription()));
        if (at.foregroundColor) {
            const Color& c = *at.foregroundColor;
            add(pango_attr_foreground_new(c16(c.red()), c16(c.green()), c16(c.blue())));
            // Alpha is raised to at least 1, so a colour with alpha 0 still gets an alpha
            // attribute of 1 out of 65535.
            add(pango_attr_foreground_alpha_new(std::max<guint16>(1, c16(c.alpha()))));
        }
        if (at.backgroundColor) {
            const Color& c = *at.backgroundColor;
            add(pango_attr_background_new(c16(c.red()), c16(c.green()), c16(c.blue())));
            add(pango_attr_background_alpha_new(std::max<guint16>(1, c16(c.alpha()))));
        }
        // Kerning in points becomes Pango units, so a kern of 1.5 gives letter spacing 1536.
        if (at.kern) add(pango_attr_letter_spacing_new(static_cast<int>(std::lround(*at.kern * kScale))));
        // Any nonzero underline style maps to a single underline.
        if (at.underlineStyle && *at.underlineStyle != 0) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        // Only the first run carrying a paragraph style counts; styles on later runs are ignored.
        if (at.paragraphStyle && !paragraph) paragraph = at.paragraphStyle;
    }
    pango_layout_set_attributes(layout_, attrs);
    // The layout keeps its own reference to the list, so the local one is released here.
    pango_attr_list_unref(attrs);

    LineBreakMode mode = options.lineBreakMode;
    TextAlignment alignment = options.alignment;
    if (paragraph) {
        if (paragraph->lineSpacing > 0)
            pango_layout_set_spacing(layout_, static_cast<int>(std::lround(paragraph->lineSpacing * kScale)));
        // A paragraph's alignment is used only when the options ask for Natural; an explicit
        // option alignment wins.
        if (options.alignment == TextAlignment::Natural) alignment = paragraph->alignment;
    }
    alignment_ = alignment;
    // Natural and Left both fall to the default branch; Justified turns on justification and
    // leaves Pango's alignment as it was.
    switch (alignment) {
        case TextAlignment::Center:
            pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(layout_, PANGO_ALIGN_RIGHT);
            break;
        case TextAlignment::Justified:
            pango_layout_set_justify(layout_, TRUE);
            break;
        default:
            pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
            break;
    }

    bool truncating = mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingTail ||
                      mode == LineBreakMode::TruncatingMiddle;
    // A width of 0 or less, or near the float maximum, counts as unbounded.
    bool bounded = options.width > 0 && options.width < cg::FloatMax / 2;
    int maxLines = options.singleLine ? 1 : options.maxLines;
    if (bounded) {
        // A single-line layout gets a width only when truncating, so without truncation it never
        // wraps.
        if (!options.singleLine || truncating)
            pango_layout_set_width(layout_, static_cast<int>(std::lround(options.width * kScale)));
        pango_layout_set_wrap(layout_, mode == LineBreakMode::CharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (truncating) {
            pango_layout_set_ellipsize(layout_, mode == LineBreakMode::TruncatingHead     ? PANGO_ELLIPSIZE_START
                                                : mode == LineBreakMode::TruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                          : PANGO_ELLIPSIZE_END);
            // With an ellipsis the line limit is the text library's own (the last line is cut).
            pango_layout_set_height(layout_, maxLines > 0 ? -maxLines : -1000000);
        }
    }
    // When a single line is truncated in a bounded width, the one-line height limit above applies
    // instead.
    if (options.singleLine && !(bounded && truncating)) pango_layout_set_single_paragraph_mode(layout_, TRUE);

    totalLines_ = pango_layout_get_line_count(layout_);
    truncated_ = pango_layout_is_ellipsized(layout_);
    int shown = totalLines_;
    // shown caps the walk below; singleLine already forced maxLines to 1.
    if (maxLines > 0) shown = std::min(shown, maxLines);

    // Line boxes, top to bottom.
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    int index = 0;
    double width = 0, bottom = 0;
    int lastShown = 0;
    do {
        if (index >= shown) break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        double lineBottom = (logical.y + logical.height) / kScale;
        // The first line is always kept; later lines stop once their bottom passes maxHeight. With
        // 20-point lines and maxHeight 50, the bottoms are 20, 40 and 60, so two lines are shown.
        if (options.maxHeight > 0 && index > 0 && lineBottom > options.maxHeight + 1e-6) break;
        width = std::max(width, logical.width / kScale);
        bottom = lineBottom;
        // Only the first line's baseline is recorded.
        if (index == 0) baseline_ = pango_layout_iter_get_baseline(it) / kScale;
        ++index;
        lastShown = index;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    shownLines_ = lastShown;
    // Lines dropped by maxLines or maxHeight count as truncation alongside Pango's own
    // ellipsizing.
    if (shownLines_ < totalLines_) truncated_ = true;
    // Empty text measures as zero and shows no lines, so draw and drawFilled return at once.
    if (s.empty()) {
        size_ = {0, 0};
        shownLines_ = 0;
    } else {
        size_ = {width, bottom};
    }
}

TextLayout::~TextLayout() {
    std::lock_guard lock(TextEngine::shared().mutex());
    if (layout_) g_object_unref(layout_);
}

void TextLayout::draw(cg::Context& ctx, cg::Point origin) const {
    // Nothing shown means nothing to draw, and the engine lock is not taken.
    if (shownLines_ == 0) return;
    std::lock_guard lock(TextEngine::shared().mutex());
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    double alpha = ctx.alpha();
    // Below full opacity, the text is drawn into a group and painted with the alpha, so
    // overlapping glyphs and backgrounds fade as one image.
    if (alpha < 1) cairo_push_group(cr);
    // Lines beyond the shown ones are clipped away.
    double clipWidth = options_.width > 0 && options_.width < cg::FloatMax / 2 ? options_.width : size_.width;
    // Clips only when lines were dropped, cutting Pango's remaining lines at the shown height; the
    // rectangle reaches 4 points past each side for glyph overhang.
    if (shownLines_ < totalLines_) {
        cairo_rectangle(cr, origin.x - 4, origin.y, std::max(clipWidth, size_.width) + 8, size_.height + 0.5);
        cairo_clip(cr);
    }
    Color c = options_.defaultColor.value_or(Color::blackColor());
    // This colour is the source for runs without their own foreground attribute; black when the
    // options give none.
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
    double dx = 0;
    // Pango reports width -1 when none was set: unbounded layouts, or single-line ones without
    // truncation.
    if (pango_layout_get_width(layout_) < 0) {
        // A layout without a width aligns against its own widest line; within a given width the
        // line is placed by the alignment.
        PangoRectangle logical;
        pango_layout_get_extents(layout_, nullptr, &logical);
        dx = -logical.x / kScale;
        double w = options_.width;
        if (w > 0 && w < cg::FloatMax / 2) {
            // With no Pango width, alignment is applied by hand: width 100, text width 60 and
            // Center give dx += 20.
            if (alignment_ == TextAlignment::Center) dx += (w - size_.width) / 2;
            if (alignment_ == TextAlignment::Right) dx += w - size_.width;
        }
    }
    cairo_move_to(cr, origin.x + dx, origin.y);
    pango_cairo_show_layout(cr, layout_);
    if (alpha < 1) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

void TextLayout::drawFilled(cg::Context& ctx, cg::Point origin, const Color& color) const {
    if (shownLines_ == 0) return;
    std::lock_guard lock(TextEngine::shared().mutex());
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    // Clears any current path so the fill covers only the glyph outlines; per-run colours are
    // ignored and the colour's alpha is scaled by the context alpha.
    cairo_new_path(cr);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_layout_path(cr, layout_);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha() * ctx.alpha());
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace ui::detail
