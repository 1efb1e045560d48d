#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Object.h"

namespace ui {

// What a person can use on a page, read from its HTML without rendering it: the title, the
// links, the forms with their fields, and a meta refresh. Tolerant of sloppy markup: unknown
// tags are skipped, unclosed elements end at the end of the text, entities are decoded.
class HTMLDocument : public ns::Object {
  public:
    struct Anchor {
        std::string href;
        std::string text;  // the visible text, white space collapsed
        std::string id;
        std::string name;
    };
    struct Input {
        std::string name;
        std::string type;  // lower case; "text" when not given
        std::string value;
        bool checked = false;
    };
    struct Form {
        std::string action;  // as written ("" submits to the page itself)
        std::string method;  // "GET" or "POST"
        std::string id;
        std::string name;
        std::vector<Input> inputs;
        // The fields a submission sends: named inputs (text, hidden, password, checked boxes, the
        // pressed submit button) in document order.
        std::vector<std::pair<std::string, std::string>> fields(const std::string& pressedSubmit = {}) const;
    };
    struct Refresh {
        double delay = 0;
        std::string url;  // "" reloads the page
    };

    static ns::Ref<HTMLDocument> parse(const std::string& html);

    const std::string& html() const { return html_; }
    const std::string& title() const { return title_; }
    // The <base href> when given.
    const std::optional<std::string>& baseHref() const { return baseHref_; }
    const std::vector<Anchor>& anchors() const { return anchors_; }
    const std::vector<Form>& forms() const { return forms_; }
    const std::optional<Refresh>& metaRefresh() const { return refresh_; }
    // The page's text without tags, white space collapsed.
    const std::string& bodyText() const { return text_; }

  private:
    std::string html_, title_, text_;
    std::optional<std::string> baseHref_;
    std::vector<Anchor> anchors_;
    std::vector<Form> forms_;
    std::optional<Refresh> refresh_;
};

}  // namespace ui
