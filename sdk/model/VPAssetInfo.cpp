/*
 * Turns a media asset's numeric ratings into display strings and gathers its title, duration,
 * rating and current stream rate into a property dictionary.
 */
#include "sdk/model/VPAssetInfo.h"

#include "foundation/Format.h"

std::string VPAssetInfo::ratingFromInfo() const {
    if (assetIsMovie()) {
        static const char* kMovie[] = {"G", "PG", "PG-13", "R", "NC-17", "X", "NR"};
        // Movie ratings 1 to 7 index the table from zero: 3 gives "PG-13", and 0 or 8 gives "".
        return movieRating >= 1 && movieRating <= 7 ? kMovie[movieRating - 1] : "";
    }
    // A TV rating below 1 gives "N/A", while one above 7 falls to the default and gives "".
    if (tvRating < 1) return "N/A";
    switch (tvRating) {
        case 1:
            return "TV-Y";
        case 2:
            // Only rating 2 looks at the flags; bit value 4 selects "TV-Y7-FV".
            return (ratingFlags & 4) ? "TV-Y7-FV" : "TV-Y7";
        case 3:
            return "TV-G";
        case 4:
            return "TV-PG";
        case 5:
            return "TV-14";
        case 6:
            return "TV-MA";
        case 7:
            return "NR";
        default:
            return "";
    }
}

ns::Dictionary VPAssetInfo::assetProperties() const {
    ns::Dictionary properties;
    properties.set("item_title", title && !title->empty() ? *title : std::string());
    // A zero duration gives an empty string; otherwise "%f" renders 90 as "90.000000".
    properties.set("item_duration", duration != 0 ? ns::format("%f", duration) : std::string());
    properties.set("item_rating", ratingFromInfo());
    // An index the player items got wrong names no rate rather than reading past the list.
    std::string rate;
    if (curRay >= 0 && std::size_t(curRay) < rates.size()) rate = ns::format("%@", rates[std::size_t(curRay)]);
    properties.set("item_server_stream_rate", rate);
    return properties;
}

std::string VPAssetInfo::description() const { return ns::format("%@ - (%d)", assetID, sliceCount); }
