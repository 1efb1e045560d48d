/*
 * Exercises the typed accessors on top of the store: the quality settings, the per-video data
 * table, the timestamps and the show accessors. The fixture observes "QualitySettingsChanged",
 * counting announcements and recording the Wi-Fi image quality as the observer sees it. That
 * recorded value shows the setting is written before the announcement goes out. Other tests
 * inspect the written file through readFile, and breakDocumentsFolder makes writes fail.
 */
#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "storage/PERAccessBase.h"
#include "storage/PERAccessMorvane.h"
#include "storage/PERAccessQIV.h"

namespace {

using ns::Value;

class PERAccessTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        token_ = ns::NotificationCenter::defaultCenter().addObserverForName(
            "QualitySettingsChanged", [this](const ns::Notification& n) {
                // Each announcement is counted, and the setting is read at that moment; the
                // notification must carry neither object nor userInfo.
                ++notifications_;
                // Observers re-read the setting: it must already be the new one.
                seenByObserver_ = PERAccessQIV::getImageQualityWifi();
                EXPECT_TRUE(n.object.isNil());
                EXPECT_TRUE(n.userInfo.empty());
            });
    }
    void TearDown() override {
        // The observer's block captures this, so it is removed before the fixture goes away.
        ns::NotificationCenter::defaultCenter().removeObserver(token_);
        StorageTest::TearDown();
    }
    // The slot holds an error from the start; a nil slot would stay nil on failure, leaving
    // componentCode nothing to show.
    ns::Ref<PERVexloError> error = PERVexloError::create();
    int notifications_ = 0;
    PERQualityType seenByObserver_ = PERQualityNotSet;
    ns::NotificationCenter::Token token_ = 0;
};

// The defaults are image High on Wi-Fi and Medium on cellular, and video High on Wi-Fi and Off on
// cellular. Stored values that map to no usable quality fall back to the cellular image default,
// Medium. Those are 7, the string "2", 4 and -1. A stored 1 reads Low, 0 reads Off, and true reads
// Low like 1.
TEST_F(PERAccessTest, QualityDefaultsWhenNothingUsableIsStored) {
    EXPECT_EQ(PERAccessQIV::getImageQualityWifi(), PERQualityHigh);
    EXPECT_EQ(PERAccessQIV::getImageQualityCellular(), PERQualityMedium);
    EXPECT_EQ(PERAccessQIV::getVideoQualityWifi(), PERQualityHigh);
    EXPECT_EQ(PERAccessQIV::getVideoQualityCellular(), PERQualityOff);

    struct Case {
        const char* name;
        Value stored;
        PERQualityType expected;
    };
    for (const auto& c : std::vector<Case>{{"7", 7, PERQualityMedium},
                                           {"string 2", "2", PERQualityMedium},
                                           {"4 (not set)", 4, PERQualityMedium},
                                           {"-1", -1, PERQualityMedium},
                                           {"1", 1, PERQualityLow},
                                           {"0", 0, PERQualityOff},
                                           {"true", true, PERQualityLow}}) {
        SCOPED_TRACE(c.name);
        // The raw setter bypasses the typed one, so any value at all can be placed under the key.
        ASSERT_TRUE(PERAccessBase::setObject(c.stored, PERAccessQIV::kImageQualityCellKey, &error));
        EXPECT_EQ(PERAccessQIV::getImageQualityCellular(), c.expected);
    }
    // Nil and an array convert to NotSet, not to a default.
    EXPECT_EQ(PERAccessQIV::convertToQualityType(Value()), PERQualityNotSet);
    EXPECT_EQ(PERAccessQIV::convertToQualityType(Value(ns::Array{})), PERQualityNotSet);
}

TEST_F(PERAccessTest, ImageQualityChangesAreAnnouncedAfterTheWrite) {
    ASSERT_TRUE(PERAccessQIV::setImageQualityWifi(PERQualityHigh, &error));
    EXPECT_EQ(notifications_, 0);  // the default was already High
    // Setting the default still writes it, as the integer 3; there is no announcement because the
    // effective value did not change.
    EXPECT_EQ(PERAccessBase::getObjectWithKey(1), Value(3));

    ASSERT_TRUE(PERAccessQIV::setImageQualityWifi(PERQualityLow, &error));
    EXPECT_EQ(notifications_, 1);
    EXPECT_EQ(seenByObserver_, PERQualityLow);
    // Low is stored as 1 under "quality.imageWifi" in the "qiv" category of the file.
    EXPECT_EQ(readFile()["qiv"]["quality.imageWifi"], Value(1));

    ASSERT_TRUE(PERAccessQIV::setImageQualityCellular(PERQualityOff, &error));
    EXPECT_EQ(notifications_, 2);
    // Video settings announce nothing.
    ASSERT_TRUE(PERAccessQIV::setVideoQualityCellular(PERQualityHigh, &error));
    ASSERT_TRUE(PERAccessQIV::setVideoQualityWifi(PERQualityLow, &error));
    EXPECT_EQ(notifications_, 2);
    EXPECT_EQ(PERAccessQIV::getVideoQualityCellular(), PERQualityHigh);
    EXPECT_EQ(PERAccessQIV::getVideoQualityWifi(), PERQualityLow);
}

TEST_F(PERAccessTest, AFailedImageQualityWriteAnnouncesNothing) {
    // The folder is made unwritable, so the save fails in component 2 (the file writer), and no
    // announcement may follow a failed write.
    breakDocumentsFolder();
    EXPECT_FALSE(PERAccessQIV::setImageQualityWifi(PERQualityOff, &error));
    EXPECT_EQ(error->componentCode, 2);
    EXPECT_EQ(notifications_, 0);
}

TEST_F(PERAccessTest, ProgressOfANewVideoCreatesTheTable) {
    // The first progress creates the video table; an unknown video answers 0.
    ASSERT_TRUE(PERAccessBase::setProgressForVideo("v1", 125, &error));
    EXPECT_EQ(PERAccessBase::getVideoDataDictionary(),
              (ns::Dictionary{{"v1", ns::Dictionary{{"currentProgress", 125}}}}));
    EXPECT_EQ(PERAccessBase::getProgressForVideo("v1"), 125);
    EXPECT_EQ(PERAccessBase::getProgressForVideo("unknown"), 0);
    // A reset keeps the video's entry with progress 0 instead of removing it, and the file holds
    // it under "content.videoData" in "shared".
    ASSERT_TRUE(PERAccessBase::resetProgressForVideo("v1", &error));
    EXPECT_EQ(PERAccessBase::getVideoData("v1"), (ns::Dictionary{{"currentProgress", 0}}));
    EXPECT_EQ(readFile()["shared"]["content.videoData"]["v1"]["currentProgress"], Value(0));
}

TEST_F(PERAccessTest, TimeStampsAreSetAndRemoved) {
    ns::Date when = ns::Date::fromUnix(1420488000);
    EXPECT_FALSE(PERAccessBase::getLastWatchedTimeStampForVideo("v1"));
    ASSERT_TRUE(PERAccessBase::setProgressForVideo("v1", 10, &error));
    ASSERT_TRUE(PERAccessBase::setLastWatchedTimeStampForVideo("v1", when, &error));
    EXPECT_EQ(PERAccessBase::getLastWatchedTimeStampForVideo("v1"), when);
    // Removing the timestamp leaves the video's progress untouched.
    ASSERT_TRUE(PERAccessBase::resetLastWatchedTimeStampForVideo("v1", &error));
    EXPECT_FALSE(PERAccessBase::getLastWatchedTimeStampForVideo("v1"));
    EXPECT_EQ(PERAccessBase::getProgressForVideo("v1"), 10);
}

TEST_F(PERAccessTest, WatchStatesDropNullMarkersAndKeepOtherVideos) {
    ASSERT_TRUE(PERAccessBase::setProgressForVideo("other", 5, &error));
    // The null marker cannot be stored, so the showId entry is dropped and only currentProgress is
    // kept.
    ASSERT_TRUE(
        PERAccessBase::setVideo("v1", ns::Dictionary{{"currentProgress", 3}, {"showId", Value::null()}}, &error));
    EXPECT_EQ(PERAccessBase::getVideoData("v1"), (ns::Dictionary{{"currentProgress", 3}}));
    // No dictionary removes the video's entry; other videos stay, and a missing video reads as an
    // empty dictionary.
    ASSERT_TRUE(PERAccessBase::setVideo("v1", std::nullopt, &error));
    EXPECT_FALSE(PERAccessBase::getVideoDataDictionary().contains("v1"));
    EXPECT_EQ(PERAccessBase::getProgressForVideo("other"), 5);
    EXPECT_EQ(PERAccessBase::getVideoData("v1"), ns::Dictionary{});
}

TEST_F(PERAccessTest, AMalformedTableReadsAsEmpty) {
    // A table key holding a string reads as an empty table; the next progress write replaces it
    // with a real table.
    ASSERT_TRUE(PERAccessBase::setObject("not a table", PERAccessBase::kVideoDataKey, &error));
    EXPECT_TRUE(PERAccessBase::getVideoDataDictionary().empty());
    EXPECT_EQ(PERAccessBase::getProgressForVideo("v1"), 0);
    ASSERT_TRUE(PERAccessBase::setProgressForVideo("v1", 1, &error));
    EXPECT_EQ(PERAccessBase::getProgressForVideo("v1"), 1);
}

TEST_F(PERAccessTest, VideoDataKeysByIndex) {
    const auto& keys = PERAccessBase::getVideoDataKeys();
    EXPECT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys.at(0), "currentProgress");
    EXPECT_EQ(keys.at(3), "lastWatchedTimeStamp");
    EXPECT_EQ(keys.at(7), "adCuesWatched");
}

TEST_F(PERAccessTest, MorvaneAccessors) {
    EXPECT_EQ(PERAccessMorvane::getShowPoints("s"), 0);
    // Show points are stored as the string "12" and read back as the integer 12.
    ASSERT_TRUE(PERAccessMorvane::setShow("s", 12, &error));
    EXPECT_EQ(PERAccessMorvane::getShowPoints("s"), 12);
    EXPECT_EQ(PERAccessBase::getShowDataDictionary()["s"], Value("12"));
    // With nothing stored, the tiles read as an empty array, and the scroll hint reads true.
    // Values written by raw key are then read by the typed getters.
    EXPECT_EQ(PERAccessMorvane::getFavoritesTopShowsTiles(), Value(ns::Array{}));
    ASSERT_TRUE(PERAccessBase::setObject(ns::Array{"tile"}, 38, &error));
    EXPECT_EQ(PERAccessMorvane::getFavoritesMostRecentTiles(), Value(ns::Array{"tile"}));
    EXPECT_TRUE(PERAccessMorvane::getVYLNeedsScrollHint());
    ASSERT_TRUE(PERAccessBase::setObject(false, 39, &error));
    EXPECT_FALSE(PERAccessMorvane::getVYLNeedsScrollHint());
}

}  // namespace
