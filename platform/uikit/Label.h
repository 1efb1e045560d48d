#pragma once

#include <string>

#include "uikit/AttributedString.h"
#include "uikit/Font.h"
#include "uikit/TextTypes.h"
#include "uikit/View.h"

namespace ui {

namespace detail {
class TextLayout;
}

// Read-only text: plain with one font and colour, or attributed. One line by default, cut at
// the tail; the text is centred vertically in the label. Labels clip to their bounds and take
// no touches unless told to.
class Label : public View {
  public:
    static ns::Ref<Label> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    const std::string& text() const { return text_; }
    // Also replaces the attributed text with nothing.
    virtual void setText(const std::string& text);
    const ns::Ref<AttributedString>& attributedText() const { return attributedText_; }
    // Also sets the plain text to its string.
    virtual void setAttributedText(ns::Ref<AttributedString> text);
    // The system font at 17 points by default.
    const ns::Ref<Font>& font() const { return font_; }
    virtual void setFont(ns::Ref<Font> font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    // 0: as many as needed.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int n);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode m);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double f);
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> c);
    cg::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(cg::Size s);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double w) { preferredMaxLayoutWidth_ = w; }

    // The text's size within `size`: wrapped at its width unless the label has one line, with at
    // most numberOfLines lines, rounded up to whole points; zero without text.
    cg::Size sizeThatFits(cg::Size size) override;
    // The rectangle the text takes within the bounds (at most numberOfLines lines; 0: any).
    virtual cg::Rect textRectForBounds(const cg::Rect& bounds, int numberOfLines);
    // Draws the text centred vertically in the rectangle.
    virtual void drawTextInRect(const cg::Rect& rect);
    void drawRect(const cg::Rect& rect) override;
    // The font size the text is drawn at after adjusting to the width (the font's own size
    // otherwise).
    double effectiveFontSize() const;
    // Whether the text, laid out in the bounds, is cut (lines left out or an ellipsis).
    bool isTruncated() const;
    // Number of lines the text takes in the bounds.
    int lineCount() const;

    std::string describe() const override;

  protected:
    AttributedString displayedText(double fontScale) const;
    double fitScale(double width) const;

  private:
    std::string text_;
    ns::Ref<AttributedString> attributedText_;
    ns::Ref<Font> font_;
    Color textColor_ = Color::blackColor();
    std::optional<Color> highlightedTextColor_;
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    std::optional<Color> shadowColor_;
    cg::Size shadowOffset_{0, -1};
    bool highlighted_ = false;
    bool enabled_ = true;
    double preferredMaxLayoutWidth_ = 0;
};

}  // namespace ui
