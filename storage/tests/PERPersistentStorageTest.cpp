/*
 * Drives the shared PERPersistentStorage and its internal counterpart through gets, sets, removals
 * and clears, checking both memory and the file after each change. Each accepted set, removal or
 * clear saves at once. A refused call changes neither memory nor the file, while a failed write
 * keeps the new value in memory. Values must be property-list types the file can carry and read
 * back, within fixed date and nesting ranges. The "reserved" category takes writes that name no
 * category and refuses direct use, and concurrent setters through the shared instance must all
 * land without ever leaving an unreadable file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StorageTestSupport.h"
#include "storage/PERPersistentStorage.h"
#include "storage/PERPersistentStorageInternal.h"

namespace {

using ns::Value;

class PERPersistentStorageTest : public StorageTest {};

// A number inside `levels` arrays.
Value deepArray(int levels) {
    // Each pass wraps the previous value in a one-element array, so deepArray(2) gives [[1]].
    Value value = 1;
    for (int i = 0; i < levels; ++i) value = ns::Array{value};
    return value;
}

TEST_F(PERPersistentStorageTest, AFreshStoreHoldsNothing) {
    store()->load();
    for (int key = 0; key <= 42; ++key) {
        EXPECT_TRUE(store()->getObjectFromKeyName(key).isNil()) << key;
        EXPECT_FALSE(store()->containsKeyName(key)) << key;
    }
    EXPECT_FALSE(fileExists());  // loading writes nothing
}

TEST_F(PERPersistentStorageTest, SettingAKeyCreatesItsCategoryAndWritesTheFile) {
    store()->load();
    auto error = PERVexloError::create();
    // Key 5 is "misc.closedCaptionEnabled" in "qiv". That category did not exist yet, so this set
    // creates it.
    ASSERT_TRUE(store()->setObject(1, 5, &error));
    EXPECT_EQ(store()->getObjectFromKeyName(5), Value(1));
    EXPECT_TRUE(store()->containsKeyName(5));
    ns::Value file = readFile();
    EXPECT_EQ(file["qiv"]["misc.closedCaptionEnabled"], Value(1));
    EXPECT_EQ(file["PERLocalSerializerVersion"], Value(2));
    // A first launch starts from the (empty) older user defaults, which have no "reserved".
    EXPECT_TRUE(file["reserved"].isNil());
}

TEST_F(PERPersistentStorageTest, EveryValueTypeRoundTripsThroughTheFile) {
    struct Case {
        const char* name;
        int key;
        Value value;
    };
    // Each case uses its own key, so all the values are still stored together at the restart
    // below.
    const std::vector<Case> cases = {
        {"string", 24, "device-1"},
        {"empty string", 6, ""},
        {"integer", 0, 2},
        {"negative", 1, -7},
        {"double", 2, 2.5},
        {"bool", 23, true},
        {"date", 20, ns::Date::fromUnix(1420488000)},
        {"array", 11, ns::Array{"a", 1, ns::Array{}, ns::Dictionary{{"x", false}}}},
        {"dictionary", 17, ns::Dictionary{{"home", ns::Date::fromUnix(1420488000)}, {"live", ns::Dictionary{}}}},
        {"empty array", 13, ns::Array{}},
        {"unicode", 25, "caf\u00E9 \U0001F600 <&>"},
        {"tab, line feed, carriage return", 7, "a\tb\nc\rd"},
        {"first writable date", 10, ns::Date::fromUnix(-62167219200.0)},  // 0000-01-01
        {"last writable date", 19, ns::Date::fromUnix(253402300799.0)},   // 9999-12-31T23:59:59
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = PERVexloError::create();
        ASSERT_TRUE(store()->setObject(c.value, c.key, &error));
        EXPECT_EQ(store()->getObjectFromKeyName(c.key), c.value);
    }
    // After the restart the values come only from the file, so this checks the file form and not
    // just the in-memory one.
    restart();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value back = store()->getObjectFromKeyName(c.key);
        EXPECT_EQ(back, c.value);
        // Checks that each value keeps its type through the file, not only that it compares equal.
        EXPECT_EQ(back.type(), c.value.type());
    }
}

TEST_F(PERPersistentStorageTest, RefusesValuesThatAreNotCompliant) {
    auto error = PERVexloError::create();
    // A saved value under key 4 that every refused call below must leave in place.
    ASSERT_TRUE(store()->setObject("kept", 4, &error));
    const std::vector<std::pair<const char*, Value>> cases = {
        {"nil", Value()},
        {"null", Value::null()},
        {"data", ns::Data::fromString("bytes")},
        {"data deep inside", ns::Dictionary{{"a", ns::Array{1, ns::Dictionary{{"b", ns::Data()}}}}}},
        {"null inside", ns::Array{Value::null()}},
        {"object", Value(ns::make<ns::Object>())},
        // What the file cannot carry or read back is refused as well: kept in memory, it would make
        // every later save fail, or the whole file unreadable at the next launch.
        {"control character", "a\x01b"},
        {"nul inside a text", std::string("a\0b", 3)},
        {"invalid UTF-8 inside", ns::Array{"ok", "caf\xE9"}},
        {"non-character U+FFFF", "a\uFFFF"},
        {"control character in a dictionary key", ns::Dictionary{{"k\x02", 1}}},
        {"date in the year 10000", ns::Date::fromUnix(253402300800.0)},
        {"date before the year 0", ns::Date::fromUnix(-62167219201.0)},
        {"nested too deeply", deepArray(300)},
    };
    // Snapshot of the file after the accepted save; the refusals must not rewrite it.
    std::string before = ns::FileManager::defaultManager().contentsAtPath(storePath())->toString();
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        auto slot = PERVexloError::create();
        EXPECT_FALSE(store()->setObject(value, 4, &slot));
        // Every refusal reports code 3, component 1 and element 1 with the same description,
        // whatever part of the value is at fault.
        EXPECT_EQ(slot->code, 3);
        EXPECT_EQ(slot->componentCode, 1);
        EXPECT_EQ(slot->elementCode, 1);
        EXPECT_EQ(slot->localizedDescription(), "Object is or contains a non-compliant data type.");
        EXPECT_EQ(store()->getObjectFromKeyName(4), Value("kept"));
    }
    // The file is byte-identical after all the refusals, so none of them saved.
    EXPECT_EQ(ns::FileManager::defaultManager().contentsAtPath(storePath())->toString(), before);
    // The refusals left nothing behind that would stop the next change from being saved.
    ASSERT_TRUE(store()->setObject("next", 25, &error));
    restart();
    EXPECT_EQ(store()->getObjectFromKeyName(4), Value("kept"));
    EXPECT_EQ(store()->getObjectFromKeyName(25), Value("next"));
}

TEST_F(PERPersistentStorageTest, NestingUpToTheLimitIsKept) {
    auto error = PERVexloError::create();
    // 199 levels are accepted and read back after a restart, while 201 are refused with code 3, as
    // 300 were above. The limit therefore lies between those counts.
    ASSERT_TRUE(store()->setObject(deepArray(199), 31, &error));
    restart();
    EXPECT_EQ(store()->getObjectFromKeyName(31), deepArray(199));
    EXPECT_FALSE(store()->setObject(deepArray(201), 31, &error));
    EXPECT_EQ(error->code, 3);
}

TEST_F(PERPersistentStorageTest, UnknownKeysAnswerNothingAndSaveNothing) {
    auto error = PERVexloError::create();
    ASSERT_TRUE(store()->setObject(1, 5, &error));
    // Removing the file lets the final fileExists check show that none of the calls below saved.
    ASSERT_TRUE(ns::FileManager::defaultManager().removeItem(storePath()));
    for (int key : {-1, 43, 99}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(store()->getObjectFromKeyName(key).isNil());
        EXPECT_FALSE(store()->containsKeyName(key));
        auto slot = PERVexloError::create();
        EXPECT_FALSE(store()->setObject("x", key, &slot));
        // An unknown key is reported with the nil-key message and code 1, for set and remove
        // alike.
        EXPECT_EQ(slot->code, 1);
        EXPECT_EQ(slot->localizedDescription(), "Key value must not be nil.");
        slot = PERVexloError::create();
        EXPECT_FALSE(store()->removeKeyName(key, &slot));
        EXPECT_EQ(slot->code, 1);
        EXPECT_EQ(slot->componentCode, 1);
    }
    EXPECT_FALSE(fileExists());
}

TEST_F(PERPersistentStorageTest, RemovingAKeyNeverSetStillSaves) {
    auto error = PERVexloError::create();
    // Removing a key that was never set succeeds and still writes the file.
    EXPECT_TRUE(store()->removeKeyName(7, &error));
    EXPECT_TRUE(fileExists());
    ASSERT_TRUE(store()->setObject("v", 7, &error));
    EXPECT_TRUE(store()->removeKeyName(7, &error));
    EXPECT_FALSE(store()->containsKeyName(7));
    // Removing the only key of "qiv" leaves the category in place as a dictionary.
    // clearCategoryName, below, drops the category instead.
    EXPECT_TRUE(readFile()["qiv"].isDictionary());
    EXPECT_TRUE(readFile()["qiv"]["fastShare.notification"].isNil());
}

TEST_F(PERPersistentStorageTest, ClearingCategoriesAndEverything) {
    auto error = PERVexloError::create();
    ASSERT_TRUE(store()->setObject(1, 0, &error));
    ASSERT_TRUE(store()->setObject("id", 24, &error));
    // Clearing "qiv" removes only that category; key 24 in "shared" survives.
    ASSERT_TRUE(store()->clearCategoryName(PERCategoryQIV, &error));
    EXPECT_FALSE(store()->containsKeyName(0));
    EXPECT_TRUE(store()->containsKeyName(24));
    EXPECT_TRUE(readFile()["qiv"].isNil());

    // The counting value is no category: refused, nothing saved.
    ASSERT_TRUE(ns::FileManager::defaultManager().removeItem(storePath()));
    auto slot = PERVexloError::create();
    // The refusal carries code 1 and component 3, and key 24 is untouched.
    EXPECT_FALSE(store()->clearCategoryName(PERCategoryLast, &slot));
    EXPECT_EQ(slot->code, 1);
    EXPECT_EQ(slot->componentCode, 3);
    EXPECT_FALSE(fileExists());
    EXPECT_TRUE(store()->containsKeyName(24));

    // clearAll drops every category and leaves "reserved" as an empty dictionary.
    ASSERT_TRUE(store()->clearAll(&error));
    ns::Value file = readFile();
    EXPECT_EQ(file.count(), 2u);  // "reserved" and the version
    EXPECT_EQ(file["reserved"], Value(ns::Dictionary{}));
    // After clearAll the in-memory map holds only "reserved"; the version entry appears only in
    // the saved file.
    EXPECT_EQ(PERPersistentStorageInternal::sharedInstance()->data().allKeys(), std::vector<std::string>{"reserved"});
}

TEST_F(PERPersistentStorageTest, TheReservedCategoryIsTheStoresOwn) {
    auto internal = PERPersistentStorageInternal::sharedInstance();
    struct Case {
        const char* name;
        // Each call receives the error slot and returns whether it succeeded.
        std::function<bool(ns::Ref<PERVexloError>*)> call;
        int code;
        int element;
    };
    // Direct sets, clears and removals on "reserved", and a set that names no key, are each
    // refused with their own code and element.
    const std::vector<Case> cases = {
        {"set", [&](auto* e) { return internal->setObject(1, std::string("reserved"), std::string("k"), e); }, 2, 1},
        {"set without key", [&](auto* e) { return internal->setObject(1, std::string("qiv"), std::nullopt, e); }, 1, 1},
        {"clear", [&](auto* e) { return internal->clearCategory(std::string("reserved"), e); }, 4, 2},
        {"remove", [&](auto* e) { return internal->removeFromCategory(std::string("reserved"), std::nullopt, e); }, 5,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto slot = PERVexloError::create();
        EXPECT_FALSE(c.call(&slot));
        EXPECT_EQ(slot->code, c.code);
        EXPECT_EQ(slot->elementCode, c.element);
        EXPECT_EQ(slot->componentCode, 1);
        EXPECT_EQ(slot->domainCode, 3);
    }
    // None of the refused calls saved.
    EXPECT_FALSE(fileExists());
    // Without a category, values go to "reserved".
    auto error = PERVexloError::create();
    // std::nullopt as the category stands for "reserved" in set, contains and get alike.
    ASSERT_TRUE(internal->setObject("v", std::nullopt, std::string("k"), &error));
    EXPECT_TRUE(internal->containsCategory(std::nullopt, std::string("k")));
    EXPECT_EQ(internal->getObjectFromCategory(std::nullopt, std::string("k")), Value("v"));
    EXPECT_EQ(readFile()["reserved"]["k"], Value("v"));
}

TEST_F(PERPersistentStorageTest, AWriteWithoutCategoryAfterAMigrationIsKept) {
    store()->load();  // from the older user defaults: no "reserved" category
    auto internal = PERPersistentStorageInternal::sharedInstance();
    // A migrated map has no "reserved" category yet.
    ASSERT_FALSE(internal->categoryExists("reserved"));
    auto error = PERVexloError::create();
    // The set creates "reserved" on the fly and saves it to the file.
    ASSERT_TRUE(internal->setObject(7, std::nullopt, std::string("k"), &error));
    EXPECT_EQ(internal->getObjectFromCategory(std::nullopt, std::string("k")), Value(7));
    EXPECT_EQ(readFile()["reserved"]["k"], Value(7));
}

TEST_F(PERPersistentStorageTest, AFailedWriteKeepsTheValueInMemory) {
    // A plain file now stands where the documents folder should be, so saving cannot write.
    breakDocumentsFolder();
    auto slot = PERVexloError::create();
    EXPECT_FALSE(store()->setObject("later", 25, &slot));
    // The save failure gets code 1, component 2 and element 1, while the value just set stays
    // readable from memory.
    EXPECT_EQ(slot->code, 1);
    EXPECT_EQ(slot->componentCode, 2);
    EXPECT_EQ(slot->elementCode, 1);
    EXPECT_EQ(slot->localizedDescription(), "Saving persistent storage data to plist file failed.");
    EXPECT_EQ(store()->getObjectFromKeyName(25), Value("later"));
    // A slot holding nil stays nil.
    ns::Ref<PERVexloError> nilSlot;
    // With a nil slot the call fails the same way, but no error object is created.
    EXPECT_FALSE(store()->setObject("again", 25, &nilSlot));
    EXPECT_FALSE(nilSlot);
}

TEST_F(PERPersistentStorageTest, ConcurrentWritersLoseNothingAndTheFileIsNeverTorn) {
    store()->load();
    // done stops the reader; unreadable counts reads that found a file the reader could not parse.
    std::atomic<bool> done{false};
    std::atomic<int> unreadable{0};
    std::thread reader([&] {
        while (!done) {
            auto data = ns::FileManager::defaultManager().contentsAtPath(storePath());
            // A read that finds no file is skipped; only a file that exists but cannot be parsed
            // counts as torn.
            if (data && !ns::PropertyList::read(*data)) ++unreadable;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Writer t owns keys t*5 to t*5+4, so the four writers cover keys 0–19 with no overlap.
        // For example, t = 2 writes keys 10–14.
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                for (int key = t * 5; key < t * 5 + 5; ++key) {
                    auto error = PERVexloError::create();
                    // Every set goes through the shared instance and saves, so saves from
                    // different threads overlap on the same file.
                    PERPersistentStorage::sharedInstance()->setObject(ns::Array{key, i}, key, &error);
                }
            }
        });
    }
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    EXPECT_EQ(unreadable, 0);
    restart();
    // The last round is i = 24, so after the restart every key must hold [key, 24]. An older pair
    // would mean a later save was lost.
    for (int key = 0; key < 20; ++key) EXPECT_EQ(store()->getObjectFromKeyName(key), Value(ns::Array{key, 24})) << key;
}

}  // namespace
