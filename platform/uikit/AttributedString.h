#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "graphics/Geometry.h"
#include "uikit/Color.h"
#include "uikit/Font.h"
#include "uikit/TextTypes.h"

namespace ui {

// A range of text in UTF-16 code units, as the platform counts.
struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const Range&) const = default;
};

// Paragraph settings of a run of text.
struct ParagraphStyle {
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    bool operator==(const ParagraphStyle&) const = default;
};

// The attributes of a run: each one set or not (the platform's attribute dictionary, typed).
struct TextAttributes {
    ns::Ref<Font> font;                            // NSFontAttributeName
    std::optional<Color> foregroundColor;          // NSForegroundColorAttributeName
    std::optional<Color> backgroundColor;          // NSBackgroundColorAttributeName
    std::optional<ParagraphStyle> paragraphStyle;  // NSParagraphStyleAttributeName
    std::optional<double> kern;                    // NSKernAttributeName
    std::optional<int> underlineStyle;             // NSUnderlineStyleAttributeName
    std::optional<Color> shadowColor;              // NSShadowAttributeName (colour and offset)
    std::optional<cg::Size> shadowOffset;

    // Sets every attribute that `other` sets.
    void merge(const TextAttributes& other);
    bool empty() const;
};

// Text with attributes over ranges; also the mutable form.
class AttributedString : public ns::Object {
  public:
    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});
    static ns::Ref<AttributedString> create(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return text_; }
    // In UTF-16 code units.
    std::size_t length() const;

    // Attributes in force at a UTF-16 index; `effective` receives the range they hold over.
    TextAttributes attributesAtIndex(std::size_t index, Range* effective = nullptr) const;
    // Sets the attributes that `attributes` sets over the range (clipped to the text).
    void addAttributes(const TextAttributes& attributes, Range range);
    // Replaces all attributes over the range.
    void setAttributes(const TextAttributes& attributes, Range range);
    void appendAttributedString(const AttributedString& other);
    void replaceCharactersInRange(Range range, const std::string& text);
    ns::Ref<AttributedString> copy() const;

    // Runs of uniform attributes covering the whole text, in order, as UTF-8 byte ranges.
    struct Run {
        std::size_t byteStart;
        std::size_t byteEnd;
        TextAttributes attributes;
    };
    std::vector<Run> runs() const;

    // The measured box of the text laid out within `size` (see StringDrawing.h).
    cg::Rect boundingRectWithSize(cg::Size size, unsigned options) const;
    cg::Size size() const;
    // Draws with the line-fragment layout into the current graphics context.
    void drawInRect(const cg::Rect& rect) const;
    void drawWithRect(const cg::Rect& rect, unsigned options) const;

    bool operator==(const AttributedString& o) const;
    std::string describe() const override { return text_; }

  private:
    struct Span {
        std::size_t start;  // UTF-16 units
        std::size_t end;
        TextAttributes attributes;
    };
    void splitAt(std::size_t index);
    void normalize();

    std::string text_;
    std::vector<Span> spans_;  // cover [0, length()) without gaps
};

}  // namespace ui
