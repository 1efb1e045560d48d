#pragma once

#include <string>
#include <vector>

#include "foundation/Object.h"

struct _PangoFontDescription;

namespace ui {

// A font by name and point size. The names the application uses map to the font files shipped
// in the resources' `fonts` folder (fonts.map there), which are the only fonts text is measured
// and drawn with, so every machine measures alike.
class Font : public ns::Object {
  public:
    // Use the factories below.
    Font(std::string name, std::string family, std::string fileFamily, double size);
    ~Font() override;

    // nullptr for a name that no shipped font stands for.
    static ns::Ref<Font> fontWithName(const std::string& name, double size);
    static ns::Ref<Font> systemFontOfSize(double size);
    static ns::Ref<Font> boldSystemFontOfSize(double size);
    static ns::Ref<Font> italicSystemFontOfSize(double size);
    static double systemFontSize() { return 14; }
    static double smallSystemFontSize() { return 12; }
    static double labelFontSize() { return 17; }
    static double buttonFontSize() { return 18; }
    static std::vector<std::string> familyNames();
    static std::vector<std::string> fontNamesForFamilyName(const std::string& family);

    ns::Ref<Font> fontWithSize(double size) const;

    const std::string& fontName() const { return name_; }
    const std::string& familyName() const { return family_; }
    double pointSize() const { return size_; }
    // Vertical metrics in points: ascender above the baseline (positive), descender below it
    // (negative), and the height of one line of text.
    double ascender() const;
    double descender() const;
    double lineHeight() const;
    double leading() const;
    double capHeight() const;
    double xHeight() const;

    bool operator==(const Font& o) const { return name_ == o.name_ && size_ == o.size_; }
    std::string describe() const override;

    // The text engine's description of this font (created once per font).
    _PangoFontDescription* pangoDescription() const;

  private:
    void loadMetrics() const;

    std::string name_;
    std::string family_;
    std::string fileFamily_;
    double size_;
    mutable _PangoFontDescription* description_ = nullptr;
    mutable bool metricsLoaded_ = false;
    mutable double ascender_ = 0, descender_ = 0, lineHeight_ = 0, leading_ = 0, capHeight_ = 0, xHeight_ = 0;
};

}  // namespace ui
