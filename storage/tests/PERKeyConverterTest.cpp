/*
 * Checks how integer keys map to a category name, a dotted key string and a storage class, and how
 * category-only converters and their errors behave. Each test builds converters through the static
 * factories fromKey and fromCategory and compares their public fields. The last test shows
 * setFromArray overwriting a converter in place.
 */
#include <gtest/gtest.h>

#include <set>

#include "storage/PERKeyConverter.h"

namespace {

TEST(PERKeyConverter, ConvertsEveryKeyOfTheTable) {
    struct Case {
        int key;
        const char* category;
        const char* keyStr;
        const char* storageClass;
    };
    // These rows are a sample of the table. The loop further down checks every key from 0 to 42
    // for existence, a distinct key string and the right category.
    const std::vector<Case> cases = {
        {0, "qiv", "quality.imageCell", "NSNumber"},
        {1, "qiv", "quality.imageWifi", "NSNumber"},
        {5, "qiv", "misc.closedCaptionEnabled", "NSNumber"},
        {9, "qiv", "facebookHelper.permissions", "NSArray"},
        {10, "qiv", "facebookHelper.permissionsLastUpdated", "NSDate"},
        {17, "qiv", "misc.currentVersion", "NSString"},
        {18, "qiv", "misc.endPoints", "NSDictionary"},
        {20, "qiv", "timestamp.video", "NSDate"},
        {21, "shared", "content.videoData", "NSDictionary"},
        {23, "shared", "chromecast.detected", "NSNumber"},
        {26, "shared", "adobePass.mvpdid", "NSString"},
        {31, "shared", "propertyBag", "NSDictionary"},
        {32, "morvane", "misc.geoLocationData", "NSDictionary"},
        {39, "morvane", "misc.vylNeedsScrollHint", "NSNumber"},
        {42, "morvane", "misc.previousAppVersion", "NSString"},
    };
    for (const auto& c : cases) {
        // Failures inside the loop are labelled with the key under test.
        SCOPED_TRACE(c.key);
        auto converter = PERKeyConverter::fromKey(c.key);
        ASSERT_TRUE(converter);
        EXPECT_EQ(converter->categoryStr, c.category);
        EXPECT_EQ(converter->keyStr(), c.keyStr);
        EXPECT_EQ(converter->storageClass(), c.storageClass);
    }
    // Every key string is distinct, and the categories hold the documented ranges.
    std::set<std::string> keyStrings;
    for (int key = 0; key <= 42; ++key) {
        auto converter = PERKeyConverter::fromKey(key);
        ASSERT_TRUE(converter) << key;
        keyStrings.insert(*converter->keyStr());
        // Keys 0–20 belong to qiv, 21–31 to shared and 32–42 to morvane. For example, key 21 is
        // past 20 and not past 31, so it lands in "shared".
        const char* expected = key <= 20 ? "qiv" : key <= 31 ? "shared" : "morvane";
        EXPECT_EQ(converter->categoryStr, expected) << key;
    }
    // Keys 0 to 42 inclusive are 43 keys, so a set of 43 strings means no two keys share a key
    // string.
    EXPECT_EQ(keyStrings.size(), 43u);
}

TEST(PERKeyConverter, NumbersOutsideTheTableConvertToNothing) {
    // -1 and 43 sit just outside the two ends of the table, and 1000 is far outside it; fromKey
    // returns an empty converter for each.
    for (int key : {-1, 43, 1000}) EXPECT_FALSE(PERKeyConverter::fromKey(key)) << key;
}

TEST(PERKeyConverter, CategoriesAndTheirErrors) {
    auto error = PERVexloError::create();
    auto shared = PERKeyConverter::fromCategory(PERCategoryShared, &error);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->categoryStr, "shared");
    // A converter made from a category carries no key string.
    EXPECT_FALSE(shared->keyStr());
    EXPECT_EQ(PERKeyConverter::fromCategory(PERCategoryQIV, &error)->categoryStr, "qiv");
    EXPECT_EQ(PERKeyConverter::fromCategory(PERCategoryMorvane, &error)->categoryStr, "morvane");

    struct Case {
        int category;
        int code;
        const char* description;
    };
    // Category 3 is the value whose message names PERCategoryLast, and it gets code 1. Values
    // above it, such as 7, or below zero get code 2.
    for (const auto& c : std::vector<Case>{{3, 1, "PERCategoryLast is for category count tracking only."},
                                           {7, 2, "Invalid category enum value for key conversion."},
                                           {-1, 2, "Invalid category enum value for key conversion."}}) {
        SCOPED_TRACE(c.category);
        auto slot = PERVexloError::create();
        EXPECT_FALSE(PERKeyConverter::fromCategory(c.category, &slot));
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->domain, kPERVexloErrorDomain);
        EXPECT_EQ(slot->code, c.code);
        EXPECT_EQ(slot->errorCode, c.code);
        EXPECT_EQ(slot->domainCode, 3);
        EXPECT_EQ(slot->componentCode, 3);
        EXPECT_EQ(slot->elementCode, 1);
        EXPECT_EQ(slot->localizedDescription(), c.description);
        // The description is the only userInfo entry.
        EXPECT_EQ(slot->userInfo.count(), 1u);
    }
    // A slot holding nil stays nil; no slot at all is fine.
    ns::Ref<PERVexloError> empty;
    // With a nil slot, fromCategory still fails but creates no error object, and passing nullptr
    // instead of a slot is accepted.
    EXPECT_FALSE(PERKeyConverter::fromCategory(3, &empty));
    EXPECT_FALSE(empty);
    EXPECT_FALSE(PERKeyConverter::fromCategory(3, nullptr));
}

TEST(PERKeyConverter, SetFromArrayNeedsThreeElements) {
    auto converter = PERKeyConverter::fromKey(4);
    // Two elements are too few: the call returns nothing, and the converter keeps the category and
    // key string it got from key 4.
    EXPECT_FALSE(converter->setFromArray({"a", "b"}));
    EXPECT_EQ(converter->categoryStr, "qiv");
    EXPECT_EQ(converter->keyStr(), "misc.selectedAffiliate");
    // Four elements are accepted. The first two replace the category and key string, and the call
    // returns the same converter.
    EXPECT_EQ(converter->setFromArray({"c", "k", "NSString", "extra"}), converter);
    EXPECT_EQ(converter->categoryStr, "c");
    EXPECT_EQ(converter->keyStr(), "k");
}

}  // namespace
