/*
 * Builds the one-line log text of an episode from its address, titles, dates, iTunes presence,
 * duration and access level.
 */
#include "sdk/model/VPEpisode.h"

#include <cstdio>

#include "foundation/Format.h"
#include "foundation/Value.h"

namespace {

// Gives an absent date an empty Value, so every %@ slot still gets an argument.
ns::Value orNil(const std::optional<ns::Date>& date) { return date ? ns::Value(*date) : ns::Value(); }

}  // namespace

std::string VPEpisode::description() const {
    char address[32];
    // 32 bytes hold a pointer's %p text; snprintf would truncate rather than overrun.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // hasItunes prints 1 or 0 from whether iTunesLink is set, never the link itself.
    return ns::format(
        "<episode %@> %@ %@ airDate=%@ expireDate=%@ availDate=%@ hasItunes=%d duration=%f accessLevel=%d>", address,
        showTitle, title, orNil(airDate), orNil(expireDate), orNil(availDate), iTunesLink ? 1 : 0, duration,
        accessLevel);
}
