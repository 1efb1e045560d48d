#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"
#include "storage/FavoritesDataEncoder.h"

// Conversions between the watch-state record and the dictionary the persistent store keeps per
// video, and the slug of a display text.
class DataConversion {
  public:
    // The two integers always; every other entry only when its field is set.
    static ns::Dictionary FavoritesDataEncoderToPersistentStorageCompliantTypes(
        const ns::Ref<FavoritesDataEncoder>& record);
    // A new record with every field taken from the dictionary, absent entries included: without the
    // two ad arrays, the record's arrays are unset rather than empty.
    static ns::Ref<FavoritesDataEncoder> PersistentStorageCompliantTypesToFavoritesDataEncoder(
        const ns::Dictionary& dictionary);
    // "Hello, World  Again!" -> "hello-world-again"; nullopt for nullopt.
    static std::optional<std::string> URLifyString(const std::optional<std::string>& text);
};
