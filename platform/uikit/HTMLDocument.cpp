/*
 * Scans an HTML string in one pass into a document holding plain text, title, base href, a meta
 * refresh, anchors, and forms with their inputs. Text between tags is decoded and fed to whichever
 * collectors are open, and tags open or close those collectors. Comments, scripts and styles are
 * skipped whole. Texts are collapsed to single spaces when their element closes, or at the end of
 * input.
 */
#include "uikit/HTMLDocument.h"

#include <cctype>
#include <map>

#include "foundation/Text.h"
#include "foundation/TextNumbers.h"

namespace ui {

namespace {

std::string lower(std::string s) {
    // Casting to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string collapse(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // Any run of whitespace becomes one space, placed only between words: "  a \n b "
            // gives "a b", with leading and trailing whitespace dropped.
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

struct Tag {
    std::string name;  // lower case, "/name" for a closing tag
    std::map<std::string, std::string> attrs;
};

// Reads the tag starting at html[pos] == '<'; returns the position after it.
std::size_t readTag(const std::string& html, std::size_t pos, Tag& tag) {
    std::size_t i = pos + 1, n = html.size();
    bool closing = i < n && html[i] == '/';
    if (closing) ++i;
    std::size_t start = i;
    while (i < n && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '>' && html[i] != '/') ++i;
    tag.name = (closing ? "/" : "") + lower(html.substr(start, i - start));
    while (i < n && html[i] != '>') {
        while (i < n && (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/')) ++i;
        if (i >= n || html[i] == '>') break;
        std::size_t ns = i;
        while (i < n && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '=' && html[i] != '>') ++i;
        std::string name = lower(html.substr(ns, i - ns));
        while (i < n && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        std::string value;
        if (i < n && html[i] == '=') {
            ++i;
            while (i < n && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
            // A quoted value runs to the matching quote and may hold spaces and '>'; an unquoted
            // one ends at whitespace or '>'.
            if (i < n && (html[i] == '"' || html[i] == '\'')) {
                char q = html[i++];
                std::size_t vs = i;
                while (i < n && html[i] != q) ++i;
                value = html.substr(vs, i - vs);
                if (i < n) ++i;
            } else {
                std::size_t vs = i;
                while (i < n && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '>') ++i;
                value = html.substr(vs, i - vs);
            }
        }
        // An attribute without '=' gets an empty value; emplace keeps the first of repeated names.
        if (!name.empty()) tag.attrs.emplace(name, ns::unescapeHTML(value));
    }
    // An unterminated tag consumes the rest of the input.
    return i < n ? i + 1 : n;
}

std::string attr(const Tag& t, const std::string& name) {
    auto it = t.attrs.find(name);
    return it == t.attrs.end() ? std::string() : it->second;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> HTMLDocument::Form::fields(const std::string& pressedSubmit) const {
    std::vector<std::pair<std::string, std::string>> out;
    bool submitSent = false;
    for (auto& in : inputs) {
        // Inputs without a name send nothing, whatever their type.
        if (in.name.empty()) continue;
        if (in.type == "submit" || in.type == "image" || in.type == "button") {
            // Only the pressed button (the first one when none is named) goes with the form.
            bool pressed =
                pressedSubmit.empty() ? !submitSent : (in.name == pressedSubmit || in.value == pressedSubmit);
            if (in.type == "submit" && pressed && !submitSent) {
                out.emplace_back(in.name, in.value);
                submitSent = true;
            }
            continue;
        }
        // Unchecked boxes and radios send nothing; other types, including hidden, select and
        // textarea, send their value.
        if ((in.type == "checkbox" || in.type == "radio") && !in.checked) continue;
        if (in.type == "reset" || in.type == "file") continue;
        out.emplace_back(in.name, in.value);
    }
    return out;
}

ns::Ref<HTMLDocument> HTMLDocument::parse(const std::string& html) {
    auto doc = ns::make<HTMLDocument>();
    doc->html_ = html;
    std::string text;
    Anchor* anchor = nullptr;
    Form* form = nullptr;
    std::string anchorText;
    bool inTitle = false;
    std::string titleText;
    // A select or textarea collects its value until it closes.
    Input* pendingSelect = nullptr;
    bool inOption = false;
    bool optionSelected = false;
    std::string optionValue, optionText;
    bool firstOption = true;
    Input* textarea = nullptr;
    std::size_t i = 0, n = html.size();
    // Title text is kept out of the body text, while anchor, option and textarea text also goes
    // into the body text.
    auto addText = [&](const std::string& chunk) {
        std::string decoded = ns::unescapeHTML(chunk);
        if (!inTitle) text += decoded;
        if (anchor) anchorText += decoded;
        if (inTitle) titleText += decoded;
        if (inOption) optionText += decoded;
        if (textarea) textarea->value += decoded;
    };
    auto endOption = [&] {
        if (!inOption || !pendingSelect) return;
        // An option without a value attribute uses its collapsed text. The first option sets the
        // select's value, and any later selected option overrides it, so the last selected one
        // wins.
        std::string v = optionValue.empty() ? collapse(optionText) : optionValue;
        if (optionSelected || firstOption) pendingSelect->value = v;
        firstOption = false;
        inOption = false;
    };
    while (i < n) {
        if (html[i] != '<') {
            std::size_t next = html.find('<', i);
            if (next == std::string::npos) next = n;
            addText(html.substr(i, next - i));
            i = next;
            continue;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            std::size_t end = html.find("-->", i + 4);
            // An unclosed comment hides the rest of the document.
            i = end == std::string::npos ? n : end + 3;
            continue;
        }
        Tag tag;
        std::size_t after = readTag(html, i, tag);
        i = after;
        const std::string& t = tag.name;
        if (t == "script" || t == "style") {
            // The body up to the closing tag is skipped as raw text, so '<' inside a script is not
            // read as a tag.
            std::size_t end = html.find("</" + t, i);
            if (end == std::string::npos) end = n;
            std::size_t close = html.find('>', end);
            i = close == std::string::npos ? n : close + 1;
            continue;
        }
        if (t == "title") {
            inTitle = true;
        } else if (t == "/title") {
            inTitle = false;
            // A closing title replaces any title read earlier.
            doc->title_ = collapse(titleText);
        } else if (t == "base") {
            if (tag.attrs.contains("href")) doc->baseHref_ = attr(tag, "href");
        } else if (t == "meta") {
            if (lower(attr(tag, "http-equiv")) == "refresh") {
                std::string content = attr(tag, "content");
                Refresh r;
                // For content "5; url=next.html" the URL is "next.html"; with no "url=" key, the
                // whole text after the semicolon is the URL. The delay comes from ns::doubleValue
                // of the whole content.
                r.delay = ns::doubleValue(content);
                auto semi = content.find(';');
                if (semi != std::string::npos) {
                    std::string rest = content.substr(semi + 1);
                    auto eq = rest.find('=');
                    std::string key = lower(collapse(rest.substr(0, eq == std::string::npos ? 0 : eq)));
                    r.url = collapse(eq != std::string::npos && key == "url" ? rest.substr(eq + 1) : rest);
                    // A URL opening with a quote loses its first and last characters.
                    if (r.url.size() >= 2 && (r.url.front() == '\'' || r.url.front() == '"'))
                        r.url = r.url.substr(1, r.url.size() - 2);
                }
                doc->refresh_ = r;
            }
        } else if (t == "a") {
            // The anchor's text is filled in at its closing tag.
            doc->anchors_.push_back({attr(tag, "href"), "", attr(tag, "id"), attr(tag, "name")});
            anchor = &doc->anchors_.back();
            anchorText.clear();
        } else if (t == "/a") {
            if (anchor) anchor->text = collapse(anchorText);
            anchor = nullptr;
        } else if (t == "form") {
            std::string method = ns::uppercase(attr(tag, "method"));
            doc->forms_.push_back(
                {attr(tag, "action"), method == "POST" ? "POST" : "GET", attr(tag, "id"), attr(tag, "name"), {}});
            form = &doc->forms_.back();
        } else if (t == "/form") {
            form = nullptr;
        } else if (t == "input" || t == "button") {
            // Inputs, selects and textareas outside a form are dropped.
            if (!form) continue;
            std::string type = lower(attr(tag, "type"));
            // A button without a type submits; an input without a type is text.
            if (type.empty()) type = t == "button" ? "submit" : "text";
            // checked counts when present at all, whatever its value.
            form->inputs.push_back({attr(tag, "name"), type, attr(tag, "value"), tag.attrs.contains("checked")});
        } else if (t == "select") {
            if (!form) continue;
            form->inputs.push_back({attr(tag, "name"), "select", "", false});
            pendingSelect = &form->inputs.back();
            firstOption = true;
        } else if (t == "option") {
            // An option that opens before the previous one closed ends that one first.
            endOption();
            inOption = true;
            optionSelected = tag.attrs.contains("selected");
            optionValue = attr(tag, "value");
            optionText.clear();
        } else if (t == "/option") {
            endOption();
        } else if (t == "/select") {
            endOption();
            pendingSelect = nullptr;
        } else if (t == "textarea") {
            if (!form) continue;
            form->inputs.push_back({attr(tag, "name"), "textarea", "", false});
            textarea = &form->inputs.back();
        } else if (t == "/textarea") {
            textarea = nullptr;
        } else if (t == "br" || t == "p" || t == "/p" || t == "div" || t == "/div" || t == "li" || t == "tr") {
            // Block and line tags add a space so words on either side do not run together;
            // collapse later merges repeated spaces.
            text += ' ';
        }
    }
    // Collectors still open at the end of input keep what they gathered.
    if (anchor) anchor->text = collapse(anchorText);
    if (inTitle) doc->title_ = collapse(titleText);
    endOption();
    doc->text_ = collapse(text);
    return doc;
}

}  // namespace ui
