#pragma once

#include <string>

#include "uikit/AttributedString.h"
#include "uikit/Layer.h"

namespace ui {

// A layer that draws a string from the top of its bounds in a font given by name and size.
class TextLayer : public Layer {
  public:
    enum class AlignmentMode { Natural, Left, Right, Center, Justified };
    enum class TruncationMode { None, Start, End, Middle };
    TextLayer() = default;
    static ns::Ref<TextLayer> layer();

    const std::string& string() const { return string_; }
    void setString(std::string s);
    // An attributed string takes the place of the plain one (its own fonts and colours win).
    const ns::Ref<AttributedString>& attributedString() const { return attributed_; }
    void setAttributedString(ns::Ref<AttributedString> s);
    // "Helvetica" at 36 points by default.
    const std::string& fontName() const { return fontName_; }
    void setFontName(std::string name);
    void setFont(const ns::Ref<Font>& font);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    // White by default.
    const std::optional<Color>& foregroundColor() const { return foreground_; }
    void setForegroundColor(std::optional<Color> c);
    AlignmentMode alignmentMode() const { return alignment_; }
    void setAlignmentMode(AlignmentMode m);
    TruncationMode truncationMode() const { return truncation_; }
    void setTruncationMode(TruncationMode m);
    bool isWrapped() const { return wrapped_; }
    void setWrapped(bool on);

    // The size the text takes (one line unless wrapped within the bounds' width).
    cg::Size preferredFrameSize() const;

  protected:
    TextLayer(const TextLayer&) = default;
    ns::Ref<Layer> makeCopy() const override;
    void renderContents(cg::Context& ctx) const override;
    bool getValue(const std::string& key, AnimationValue& out) const override;
    bool setValue(const std::string& key, const AnimationValue& value) override;

  private:
    AttributedString text() const;

    std::string string_;
    ns::Ref<AttributedString> attributed_;
    std::string fontName_ = "Helvetica";
    double fontSize_ = 36;
    std::optional<Color> foreground_ = Color::whiteColor();
    AlignmentMode alignment_ = AlignmentMode::Natural;
    TruncationMode truncation_ = TruncationMode::None;
    bool wrapped_ = false;
};

}  // namespace ui
