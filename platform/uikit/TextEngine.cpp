/*
 * Implements the shared text engine. On first use it reads fonts.map from the main bundle's fonts
 * folder, keeps the entries whose files exist, and builds a font configuration, a text-library
 * font map and a context over just those files. Every public accessor takes the recursive mutex
 * and then calls load(), so loading happens once, under the lock, whichever accessor runs first.
 * The context is set for unhinted layout with unrounded glyph positions.
 */
#include "uikit/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace ui::detail {

namespace {
std::string trim(const std::string& s) {
    // Strips spaces, tabs and carriage returns at both ends, so CRLF files parse too; an all-blank
    // string gives "".
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string xmlEscape(const std::string& s) { return ns::escapeHTML(s); }
}  // namespace

TextEngine& TextEngine::shared() {
    static TextEngine* engine = new TextEngine();
    return *engine;
}

void TextEngine::load() {
    if (loaded_) return;
    // Set before any work, so a failed load is not retried and a nested call on the same thread,
    // which the recursive mutex allows, returns at once.
    loaded_ = true;
    std::string resources = ns::Bundle::mainBundle().resourcePath();
    directory_ = resources.empty() ? "" : resources + "/fonts";
    std::ifstream map(directory_ + "/fonts.map");
    // A missing map is only logged: the failed stream yields no lines, so there are no faces, but
    // the configuration and context are still built.
    if (!map) ns::log("fonts: no font map in \"%s\"", directory_.c_str());
    std::string line;
    std::set<std::string> files;
    while (std::getline(map, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '|')) fields.push_back(trim(field));
        if (fields.size() < 3) continue;
        FontFace face;
        face.name = fields[0];
        face.family = fields[1];
        face.file = directory_ + "/" + fields[2];
        face.fileFamily = "quorlo-" + std::filesystem::path(fields[2]).stem().string();
        if (!std::filesystem::exists(face.file)) {
            ns::log("fonts: missing font file \"%s\" for \"%s\" (install %s and configure again)", face.file.c_str(),
                    face.name.c_str(), fields.size() > 3 ? fields[3].c_str() : "its package");
            continue;
        }
        // A set, so a file listed under several names is added to the configuration once.
        files.insert(face.file);
        // order_ keeps first-seen order; a repeated name keeps its first position but takes the
        // later line's face.
        if (!faces_.count(face.name)) order_.push_back(face.name);
        faces_[face.name] = face;
    }

    // A configuration that knows our files only, each under a family of its own, so that a font
    // name always resolves to exactly one file.
    FcConfig* config = FcConfigCreate();
    std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
    for (const auto& [name, face] : faces_) {
        (void)name;
        xml += "<match target=\"scan\"><test name=\"file\"><string>" + xmlEscape(face.file) +
               "</string></test><edit name=\"family\" mode=\"assign_replace\"><string>" + xmlEscape(face.fileFamily) +
               "</string></edit></match>";
    }
    xml += "</fontconfig>";
    // The scan rules must be parsed before the files are added, because the family is reassigned
    // while each file is scanned.
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue);
    for (const auto& file : files) FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));

    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    // The font map holds its own reference to the configuration, so this one can be dropped.
    FcConfigDestroy(config);
    context_ = pango_font_map_create_context(fontMap_);
    // Unhinted outlines and metrics: sizes do not depend on the device scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context_, 72);
    // Glyph positions are not snapped to whole units, so measured widths stay fractional.
    pango_context_set_round_glyph_positions(context_, FALSE);
}

const FontFace* TextEngine::face(const std::string& name) {
    std::lock_guard lock(mutex_);
    load();
    auto it = faces_.find(name);
    // faces_ is only filled in load() and std::map nodes do not move, so the pointer stays valid.
    return it == faces_.end() ? nullptr : &it->second;
}

std::vector<std::string> TextEngine::familyNames() {
    std::lock_guard lock(mutex_);
    load();
    std::vector<std::string> out;
    for (const auto& name : order_) {
        const auto& family = faces_[name].family;
        // Families come back once each, in the order their first face appeared in the map.
        if (std::find(out.begin(), out.end(), family) == out.end()) out.push_back(family);
    }
    return out;
}

std::vector<std::string> TextEngine::fontNames(const std::string& family) {
    std::lock_guard lock(mutex_);
    load();
    std::vector<std::string> out;
    for (const auto& name : order_)
        if (faces_[name].family == family) out.push_back(name);
    return out;
}

_PangoContext* TextEngine::context() {
    std::lock_guard lock(mutex_);
    load();
    return context_;
}

_PangoFontMap* TextEngine::fontMap() {
    std::lock_guard lock(mutex_);
    load();
    return fontMap_;
}

std::string TextEngine::fontsDirectory() {
    std::lock_guard lock(mutex_);
    load();
    return directory_;
}

}  // namespace ui::detail
