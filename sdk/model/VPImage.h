#pragma once

#include <optional>
#include <string>

#include "foundation/Object.h"

// An image reference as the replies carry it.
struct VPImage : ns::Object {
    std::optional<std::string> path;
    std::optional<std::string> type;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<std::string> quality;
    // Only layout background images carry one.
    std::optional<std::string> orientation;
};

// A link of a menu or footer entry, slide, tile, surprise-me module, provider, share block or
// live-event button; the application picks the screen it opens by `type`.
struct VPLink : ns::Object {
    std::optional<std::string> value;
    std::optional<std::string> type;
    std::optional<std::string> target;
    bool external = false;
    std::optional<std::string> linkID;
    // Only live-event buttons carry one.
    std::optional<std::string> url;
};
