#include "storage/DataConversion.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "foundation/Text.h"

namespace {

constexpr const char* kCurrentProgress = "currentProgress";
constexpr const char* kPointCount = "pointCount";
constexpr const char* kSegNum = "segNum";
constexpr const char* kLastWatchedTimeStamp = "lastWatchedTimeStamp";
constexpr const char* kShowId = "showId";
constexpr const char* kGameId = "gameId";
constexpr const char* kAdIndexesWatched = "adIndexesWatched";
constexpr const char* kAdCuesWatched = "adCuesWatched";

std::optional<ns::Array> optionalArray(const ns::Value& value) {
    if (auto* a = value.arrayPtr()) return *a;
    return std::nullopt;
}

// Letters, marks and digits of any script, "-" and "_" stay; everything else goes.
std::string keepSlugCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = int32_t(text.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) continue;
        bool keep = c == '-' || c == '_' || (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (keep) out.append(text.substr(std::size_t(start), std::size_t(i - start)));
    }
    return out;
}

}  // namespace

ns::Dictionary DataConversion::FavoritesDataEncoderToPersistentStorageCompliantTypes(
    const ns::Ref<FavoritesDataEncoder>& record) {
    ns::Dictionary dictionary;
    if (!record) return dictionary;
    dictionary.set(kCurrentProgress, record->currentProgress);
    dictionary.set(kPointCount, record->pointCount);
    if (record->segNum) dictionary.set(kSegNum, *record->segNum);
    if (record->lastWatchedTimeStamp) dictionary.set(kLastWatchedTimeStamp, *record->lastWatchedTimeStamp);
    if (record->showId) dictionary.set(kShowId, *record->showId);
    if (record->gameId) dictionary.set(kGameId, *record->gameId);
    if (record->adIndexesWatched) dictionary.set(kAdIndexesWatched, *record->adIndexesWatched);
    if (record->adCuesWatched) dictionary.set(kAdCuesWatched, *record->adCuesWatched);
    return dictionary;
}

ns::Ref<FavoritesDataEncoder> DataConversion::PersistentStorageCompliantTypesToFavoritesDataEncoder(
    const ns::Dictionary& dictionary) {
    auto record = FavoritesDataEncoder::create();
    record->currentProgress = dictionary[kCurrentProgress].intValue();
    record->pointCount = dictionary[kPointCount].intValue();
    record->segNum = dictionary[kSegNum].optString();
    if (auto* date = dictionary[kLastWatchedTimeStamp].datePtr()) {
        record->lastWatchedTimeStamp = *date;
    } else {
        record->lastWatchedTimeStamp.reset();
    }
    record->showId = dictionary[kShowId].optString();
    record->gameId = dictionary[kGameId].optString();
    record->adIndexesWatched = optionalArray(dictionary[kAdIndexesWatched]);
    record->adCuesWatched = optionalArray(dictionary[kAdCuesWatched]);
    return record;
}

std::optional<std::string> DataConversion::URLifyString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string slug = ns::replaceAll(*text, " ", "-");
    slug = ns::lowercase(slug);
    slug = ns::trimWhitespace(slug);
    slug = keepSlugCharacters(slug);
    while (slug.find("--") != std::string::npos) slug = ns::replaceAll(slug, "--", "-");
    return slug;
}
