/*
 * Checks DataConversion in both directions between FavoritesDataEncoder records and property-list
 * dictionaries. It also checks the record's keyed archive and the slug function URLifyString. The
 * dictionary side is checked against the store's compliance rule, so converted records can be
 * stored directly.
 */
#include <gtest/gtest.h>

#include "storage/DataConversion.h"
#include "storage/PERPersistentStorageInternal.h"

namespace {

using ns::Value;

// A new record yields zero integers and empty arrays for both ad lists, and the whole dictionary
// passes isTypeCompliant.
TEST(DataConversion, AFreshRecordConvertsToTheIntegersAndEmptyArrays) {
    auto dictionary =
        DataConversion::FavoritesDataEncoderToPersistentStorageCompliantTypes(FavoritesDataEncoder::create());
    EXPECT_EQ(dictionary, (ns::Dictionary{{"currentProgress", 0},
                                          {"pointCount", 0},
                                          {"adIndexesWatched", ns::Array{}},
                                          {"adCuesWatched", ns::Array{}}}));
    EXPECT_TRUE(PERPersistentStorageInternal::isTypeCompliant(Value(dictionary)));
}

// Only currentProgress is given: pointCount stays 0 and every optional field stays unset.
TEST(DataConversion, MissingEntriesLeaveFieldsUnset) {
    auto record =
        DataConversion::PersistentStorageCompliantTypesToFavoritesDataEncoder(ns::Dictionary{{"currentProgress", 125}});
    EXPECT_EQ(record->currentProgress, 125);
    EXPECT_EQ(record->pointCount, 0);
    EXPECT_FALSE(record->adIndexesWatched);
    EXPECT_FALSE(record->adCuesWatched);
    EXPECT_FALSE(record->segNum);
    EXPECT_FALSE(record->lastWatchedTimeStamp);
}

// adCuesWatched is reset, so its key is absent from the dictionary and stays unset on the way
// back. The timestamp travels as a Date value, not as a number.
TEST(DataConversion, RoundTripKeepsEveryField) {
    auto record = FavoritesDataEncoder::create();
    record->currentProgress = 61;
    record->pointCount = 3;
    record->segNum = "4";
    record->lastWatchedTimeStamp = ns::Date::fromUnix(1420488000);
    record->showId = "show";
    record->gameId = "game";
    record->adIndexesWatched = ns::Array{0, 2};
    record->adCuesWatched.reset();
    auto dictionary = DataConversion::FavoritesDataEncoderToPersistentStorageCompliantTypes(record);
    EXPECT_EQ(dictionary["lastWatchedTimeStamp"], Value(ns::Date::fromUnix(1420488000)));
    EXPECT_FALSE(dictionary.contains("adCuesWatched"));
    auto back = DataConversion::PersistentStorageCompliantTypesToFavoritesDataEncoder(dictionary);
    EXPECT_EQ(back->currentProgress, 61);
    EXPECT_EQ(back->pointCount, 3);
    EXPECT_EQ(back->segNum, "4");
    EXPECT_EQ(back->lastWatchedTimeStamp, record->lastWatchedTimeStamp);
    EXPECT_EQ(back->showId, "show");
    EXPECT_EQ(back->gameId, "game");
    EXPECT_EQ(back->adIndexesWatched, record->adIndexesWatched);
    EXPECT_FALSE(back->adCuesWatched);
}

// The archive writes the timestamp under "lastWatchTimeStamp", a different key from the
// dictionary's "lastWatchedTimeStamp". An unarchived record has an empty adIndexesWatched array
// rather than an unset one.
TEST(DataConversion, TheRecordArchivesUnderItsOwnKeys) {
    auto record = FavoritesDataEncoder::create();
    record->currentProgress = 9;
    record->lastWatchedTimeStamp = ns::Date::fromUnix(1420488000);
    record->showId = "show";
    auto data = ns::KeyedArchiver::archivedDataWithRootObject(Value(record));
    ASSERT_TRUE(data);
    EXPECT_NE(data->toString().find("<key>lastWatchTimeStamp</key>"), std::string::npos);
    auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<FavoritesDataEncoder>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentProgress, 9);
    EXPECT_EQ(back->lastWatchedTimeStamp, record->lastWatchedTimeStamp);
    EXPECT_EQ(back->showId, "show");
    EXPECT_FALSE(back->segNum);
    EXPECT_EQ(back->adIndexesWatched, ns::Array{});
}

// Text is lowercased and punctuation is dropped. A run of spaces or dashes becomes one dash, and
// underscores and non-ASCII letters are kept. A leading space gives a leading dash, while a tab
// disappears without a dash, as "a\tb" becomes "ab". An invalid byte is removed and the spaces
// around it merge.
TEST(DataConversion, Slugs) {
    struct Case {
        std::string text;
        std::string slug;
    };
    const std::vector<Case> cases = {
        {"Hello, World  Again!", "hello-world-again"},
        {" News\t", "-news"},
        {"Caf\u00E9 Cr\u00E8me", "caf\u00E9-cr\u00E8me"},
        {"", ""},
        {"a\tb", "ab"},
        {"snake_case -- and-dash", "snake_case-and-dash"},
        {"Tom & Jerry's Show (2015)", "tom-jerrys-show-2015"},
        {"\u0645\u0631\u062D\u0628\u0627 1", "\u0645\u0631\u062D\u0628\u0627-1"},
        {"bad \xFF byte", "bad-byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DataConversion::URLifyString(c.text), c.slug);
    }
    // No text gives no slug, which is distinct from the empty string giving an empty slug.
    EXPECT_FALSE(DataConversion::URLifyString(std::nullopt));
}

}  // namespace
