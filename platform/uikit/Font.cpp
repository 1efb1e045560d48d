/*
 * Wraps a shipped font, looked up by name in the shared text engine, at one point size, and builds
 * its Pango description and vertical metrics lazily, caching both in mutable fields on first use.
 * Each metric getter calls loadMetrics. That takes the engine's mutex, loads the font through the
 * engine's font map, reads ascent, descent and height, and measures cap and x heights from
 * laid-out glyphs.
 */
#include "uikit/Font.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>

#include "uikit/TextEngine.h"

namespace ui {

using detail::TextEngine;

Font::Font(std::string name, std::string family, std::string fileFamily, double size)
    : name_(std::move(name)), family_(std::move(family)), fileFamily_(std::move(fileFamily)), size_(size) {}

Font::~Font() {
    if (description_) pango_font_description_free(description_);
}

ns::Ref<Font> Font::fontWithName(const std::string& name, double size) {
    const detail::FontFace* face = TextEngine::shared().face(name);
    // Unknown names give nullptr, so the system-font factories below also give nullptr when the
    // engine has no such face.
    if (!face) return nullptr;
    return ns::make<Font>(face->name, face->family, face->fileFamily, size);
}

ns::Ref<Font> Font::systemFontOfSize(double size) { return fontWithName(".SFUIText", size); }
ns::Ref<Font> Font::boldSystemFontOfSize(double size) { return fontWithName(".SFUIText-Semibold", size); }
ns::Ref<Font> Font::italicSystemFontOfSize(double size) { return fontWithName(".SFUIText-Italic", size); }

std::vector<std::string> Font::familyNames() { return TextEngine::shared().familyNames(); }
std::vector<std::string> Font::fontNamesForFamilyName(const std::string& family) {
    return TextEngine::shared().fontNames(family);
}

// Copies the names only; the new font builds its own description and metrics when first asked.
ns::Ref<Font> Font::fontWithSize(double size) const { return ns::make<Font>(name_, family_, fileFamily_, size); }

_PangoFontDescription* Font::pangoDescription() const {
    std::lock_guard lock(TextEngine::shared().mutex());
    if (!description_) {
        description_ = pango_font_description_new();
        pango_font_description_set_family(description_, fileFamily_.c_str());
        // Pango sizes are in Pango units, so 14 points becomes 14 * PANGO_SCALE.
        pango_font_description_set_absolute_size(description_, size_ * PANGO_SCALE);
    }
    return description_;
}

void Font::loadMetrics() const {
    auto& engine = TextEngine::shared();
    std::lock_guard lock(engine.mutex());
    if (metricsLoaded_) return;
    // Marked loaded before any step can fail, so a font that does not load keeps every metric at
    // zero and is not tried again.
    metricsLoaded_ = true;
    PangoContext* ctx = engine.context();
    PangoFont* font = pango_font_map_load_font(engine.fontMap(), ctx, pangoDescription());
    if (!font) return;
    PangoFontMetrics* m = pango_font_get_metrics(font, nullptr);
    ascender_ = pango_font_metrics_get_ascent(m) / static_cast<double>(PANGO_SCALE);
    // Pango gives descent as a positive distance below the baseline; negating it gives the
    // negative descender the header describes.
    descender_ = -pango_font_metrics_get_descent(m) / static_cast<double>(PANGO_SCALE);
    // The height one line of laid-out text takes (the text engine places lines by ascent and
    // descent); the font's own line gap is its leading.
    lineHeight_ = ascender_ - descender_;
    int height = pango_font_metrics_get_height(m);
    // Example: ascent 11, descent 3 and height 16 give lineHeight 14 and leading 2. A height no
    // larger than the line, or none reported, gives leading 0.
    leading_ = height > 0 ? std::max(0.0, height / static_cast<double>(PANGO_SCALE) - lineHeight_) : 0;
    pango_font_metrics_unref(m);
    // Cap and x heights from the ink of "H" and "x".
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, pangoDescription());
    PangoRectangle ink, logical;
    int baseline;
    pango_layout_set_text(layout, "H", -1);
    pango_layout_get_extents(layout, &ink, &logical);
    // The baseline of the one-line "H" layout is reused for "x", which is set in the same font.
    baseline = pango_layout_get_baseline(layout);
    // ink.y is the top of the glyph's ink, measured down from the layout's top, so the baseline
    // minus it is the ink's height above the baseline.
    capHeight_ = (baseline - ink.y) / static_cast<double>(PANGO_SCALE);
    pango_layout_set_text(layout, "x", -1);
    pango_layout_get_extents(layout, &ink, &logical);
    xHeight_ = (baseline - ink.y) / static_cast<double>(PANGO_SCALE);
    g_object_unref(layout);
    g_object_unref(font);
}

double Font::ascender() const {
    loadMetrics();
    return ascender_;
}
double Font::descender() const {
    loadMetrics();
    return descender_;
}
double Font::lineHeight() const {
    loadMetrics();
    return lineHeight_;
}
double Font::leading() const {
    loadMetrics();
    return leading_;
}
double Font::capHeight() const {
    loadMetrics();
    return capHeight_;
}
double Font::xHeight() const {
    loadMetrics();
    return xHeight_;
}

std::string Font::describe() const {
    char buf[64];
    // %g drops trailing zeros, so 14.0 prints as 14 and 12.5 as 12.5.
    std::snprintf(buf, sizeof buf, "%g", size_);
    return "<Font " + name_ + " " + buf + "pt>";
}

}  // namespace ui
