#pragma once

#include <string>

#include "foundation/Object.h"
#include "graphics/Geometry.h"
#include "uikit/AttributedString.h"
#include "uikit/Font.h"
#include "uikit/TextTypes.h"

namespace ui {

// Measuring and drawing plain strings, as the platform's string-drawing additions do. Sizes are
// in points, measured with the shipped fonts.

// One line in the font, rounded up to whole points.
cg::Size sizeWithFont(const std::string& text, const ns::Ref<Font>& font);
// Wrapped within the width (by the mode) and showing the lines that fit in the height, rounded
// up to whole points.
cg::Size sizeWithFontConstrainedToSize(const std::string& text, const ns::Ref<Font>& font, cg::Size size);
cg::Size sizeWithFontConstrainedToSizeLineBreakMode(const std::string& text, const ns::Ref<Font>& font, cg::Size size,
                                                    LineBreakMode mode);
// One line with the attributes, not rounded.
cg::Size sizeWithAttributes(const std::string& text, const TextAttributes& attributes);
// With StringDrawingUsesLineFragmentOrigin: wrapped at the width, the lines that fit in the
// height; without it: one line. Not rounded.
cg::Rect boundingRectWithSize(const std::string& text, cg::Size size, unsigned options,
                              const TextAttributes& attributes);
// Into the current graphics context.
void drawInRectWithAttributes(const std::string& text, const cg::Rect& rect, const TextAttributes& attributes);
void drawAtPointWithAttributes(const std::string& text, cg::Point point, const TextAttributes& attributes);
cg::Size drawInRectWithFont(const std::string& text, const cg::Rect& rect, const ns::Ref<Font>& font,
                            LineBreakMode mode = LineBreakMode::WordWrapping,
                            TextAlignment alignment = TextAlignment::Left);

}  // namespace ui
