#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct _PangoContext;
struct _PangoFontMap;

namespace ui::detail {

// One font name of fonts.map and the file behind it.
struct FontFace {
    std::string name;
    std::string family;
    std::string file;        // full path
    std::string fileFamily;  // the unique family the file is registered under
};

// The text engine shared by measurement and drawing: the font map read from the resources'
// `fonts` folder, a font configuration that knows those files only, and the text library's
// context. Every call into the text library holds mutex().
class TextEngine {
  public:
    static TextEngine& shared();

    std::recursive_mutex& mutex() { return mutex_; }
    // nullptr for an unknown name.
    const FontFace* face(const std::string& name);
    std::vector<std::string> familyNames();
    std::vector<std::string> fontNames(const std::string& family);
    _PangoContext* context();
    _PangoFontMap* fontMap();
    // The folder the fonts were loaded from ("" when none was found).
    std::string fontsDirectory();

  private:
    TextEngine() = default;
    void load();

    std::recursive_mutex mutex_;
    bool loaded_ = false;
    std::string directory_;
    std::map<std::string, FontFace> faces_;
    std::vector<std::string> order_;
    _PangoFontMap* fontMap_ = nullptr;
    _PangoContext* context_ = nullptr;
};

}  // namespace ui::detail
