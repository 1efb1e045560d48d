/*
 * Chooses the current affiliate of a geo answer, by ID or by position in affiliates.
 */
#include "sdk/model/VPGeo.h"

bool VPGeo::selectAffiliateWithID(const std::optional<std::string>& affiliateID) {
    // Cleared first, so a failed lookup leaves no station selected instead of the earlier one.
    affiliate_ = nullptr;
    if (!affiliateID) return false;
    for (const auto& candidate : affiliates) {
        // The first match wins when IDs repeat, and null entries are skipped; an entry without an
        // ID never equals a present one.
        if (candidate && candidate->affiliateID == affiliateID) {
            affiliate_ = candidate;
            return true;
        }
    }
    return false;
}

bool VPGeo::selectAffiliateWithIndex(long index) {
    affiliate_ = nullptr;
    // With 3 affiliates, index 3 or -1 fails; the sign test runs before the size_t cast, which
    // would turn -1 into a huge value.
    if (affiliates.empty() || index < 0 || std::size_t(index) >= affiliates.size()) return false;
    affiliate_ = affiliates[std::size_t(index)];
    return true;
}
