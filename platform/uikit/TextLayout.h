#pragma once

#include <memory>

#include "graphics/Context.h"
#include "uikit/AttributedString.h"

struct _PangoLayout;

namespace ui::detail {

// One laid-out text: the shared measuring and drawing step of labels, buttons, text layers and
// string drawing.
class TextLayout {
  public:
    struct Options {
        double width = 0;      // wrap and align within this width; 0 or less: unbounded
        double maxHeight = 0;  // show only the lines that fit (at least one); 0: unbounded
        int maxLines = 0;      // 0: any number
        LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
        TextAlignment alignment = TextAlignment::Natural;
        bool singleLine = false;    // no wrapping at all (the width only cuts with truncation)
        ns::Ref<Font> defaultFont;  // for runs without a font (Helvetica 12 when null)
        std::optional<Color> defaultColor;
    };

    TextLayout(const AttributedString& text, const Options& options);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Width of the widest shown line and height of the shown lines, with their spacing.
    cg::Size size() const { return size_; }
    int lineCount() const { return shownLines_; }
    int totalLineCount() const { return totalLines_; }
    // Lines were left out or cut with an ellipsis.
    bool truncated() const { return truncated_; }
    // The first baseline, from the top.
    double firstBaseline() const { return baseline_; }
    // Draws the shown lines with their top-left at `origin` (aligned within the layout width).
    void draw(cg::Context& ctx, cg::Point origin) const;
    // Draws only the outlines' fill in one colour (shadows).
    void drawFilled(cg::Context& ctx, cg::Point origin, const Color& color) const;

  private:
    _PangoLayout* layout_ = nullptr;
    cg::Size size_;
    int shownLines_ = 0;
    int totalLines_ = 0;
    bool truncated_ = false;
    double baseline_ = 0;
    TextAlignment alignment_ = TextAlignment::Natural;
    Options options_;
};

}  // namespace ui::detail
