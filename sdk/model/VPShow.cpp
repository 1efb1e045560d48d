/*
 * Derives a show's sort key from its title and orders two shows by that key.
 */
#include "sdk/model/VPShow.h"

#include "foundation/Text.h"

const std::optional<std::string>& VPShow::sortTitle() const {
    // Worked out once and cached in the mutable sortTitle_; while title is absent it stays unset
    // and is tried again on each call.
    if (!sortTitle_ && title) {
        std::string upper = ns::uppercase(*title);
        // "The Office" becomes "THE OFFICE", then "OFFICE"; "Theater" stays whole because the
        // prefix needs the space.
        if (ns::hasPrefix(upper, "THE ")) upper.erase(0, 4);
        sortTitle_ = std::move(upper);
    }
    return sortTitle_;
}

int VPShow::compare(const VPShow& other) const {
    const auto& mine = sortTitle();
    const auto& theirs = other.sortTitle();
    // A missing key sorts first: absent against present gives -1, both absent give 0.
    if (!mine || !theirs) return mine ? 1 : (theirs ? -1 : 0);
    int order = ns::compare(*mine, *theirs);
    // Clamps whatever ns::compare returns to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
