/*
 * Exercises loading and saving of the store file "PersistentStorage.plist" in the documents
 * folder, and the migration from older user-defaults names. A load takes a version-2 file as it
 * stands. Any other file, or no file, makes the store start from the user defaults, and the first
 * change then writes a version-2 file. A damaged file is renamed aside rather than read. The
 * factory picks its reader by what is on disk.
 */
#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/Log.h"
#include "storage/PERKeyConverter.h"
#include "storage/PERLegacyLocalSerializer.h"
#include "storage/PERLocalSerializer.h"
#include "storage/PERPersistentStorageInternal.h"
#include "storage/PERSerializerFactory.h"

namespace {

using ns::Value;

class PERLocalSerializerTest : public StorageTest {
  protected:
    static ns::UserDefaults& defaults() { return ns::UserDefaults::standardUserDefaults(); }
    // Writes root as a property list at the store path, creating the documents folder first
    // because a fresh home may not have one.
    static void writeStoreFile(const Value& root) {
        ns::FileManager::defaultManager().createDirectory(ns::FileManager::documentsDirectory());
        ASSERT_TRUE(ns::PropertyList::writeFile(root, storePath()));
    }
};

TEST_F(PERLocalSerializerTest, TheFileLivesInTheDocumentsFolder) {
    EXPECT_EQ(storePath(), ns::FileManager::documentsDirectory() + "/PersistentStorage.plist");
    // getVersion reads "PERLocalSerializerVersion" and gives 0 when that entry, or the whole
    // value, is absent.
    EXPECT_EQ(PERLocalSerializer::getVersion(Value(ns::Dictionary{{"PERLocalSerializerVersion", 2}})), 2u);
    EXPECT_EQ(PERLocalSerializer::getVersion(Value(ns::Dictionary{})), 0u);
    EXPECT_EQ(PERLocalSerializer::getVersion(Value()), 0u);
}

TEST_F(PERLocalSerializerTest, EveryLegacyNameMigratesToItsKey) {
    PERLegacyLocalSerializer legacy;
    // The 40 legacy names cover the 43 keys minus 17, 23 and 31, the three keys with no legacy
    // name.
    ASSERT_EQ(legacy.keys().count(), 40u);
    for (const auto& [name, key] : legacy.keys()) defaults().setObject("value of " + name, name);
    store()->load();
    // Migration happens in memory only; load writes no file.
    EXPECT_FALSE(fileExists());
    for (const auto& [name, key] : legacy.keys()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store()->getObjectFromKeyName(key.intValue()), Value("value of " + name));
    }
    // "CurrentVersion" feeds the end points (key 18), not key 17; keys 17, 23 and 31 have no legacy name.
    EXPECT_EQ(store()->getObjectFromKeyName(18), Value("value of CurrentVersion"));
    for (int key : {17, 23, 31}) EXPECT_FALSE(store()->containsKeyName(key)) << key;
    // No reserved category and no version entry in a migrated map.
    auto map = PERPersistentStorageInternal::sharedInstance()->data();
    EXPECT_FALSE(map.contains("reserved"));
    EXPECT_FALSE(map.contains("PERLocalSerializerVersion"));
}

TEST_F(PERLocalSerializerTest, FirstChangeWritesTheMigratedStateAndUserDefaultsStay) {
    defaults().setObject(2, "IMAGE_QUALITY_WIFI");
    defaults().setObject("WXYZ", "SelectedAffiliate");
    defaults().setObject(ns::Data::fromString("binary"), "VideoDataDictionary");
    defaults().setObject(ns::Date::fromUnix(1420488000), "VideoTimeStamp");
    store()->load();
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(store()->getObjectFromKeyName(1), Value(2));
    EXPECT_EQ(store()->getObjectFromKeyName(4), Value("WXYZ"));
    EXPECT_FALSE(store()->containsKeyName(21));  // binary data is not carried over
    EXPECT_EQ(store()->getObjectFromKeyName(20), Value(ns::Date::fromUnix(1420488000)));

    // Until the first change every launch reads the user defaults again.
    restart();
    // With no file yet, the restart migrated again from the user defaults, so the value is the
    // same.
    EXPECT_EQ(store()->getObjectFromKeyName(4), Value("WXYZ"));

    auto error = PERVexloError::create();
    // Setting key 23 is the first change, so this save writes the whole migrated map and not only
    // key 23.
    ASSERT_TRUE(store()->setObject(true, 23, &error));
    Value file = readFile();
    EXPECT_EQ(file["PERLocalSerializerVersion"], Value(2));
    EXPECT_EQ(file["qiv"]["quality.imageWifi"], Value(2));
    EXPECT_EQ(file["qiv"]["misc.selectedAffiliate"], Value("WXYZ"));
    EXPECT_EQ(file["shared"]["chromecast.detected"], Value(true));
    // The migrated map has no "reserved" category, so the file has none either.
    EXPECT_TRUE(file["reserved"].isNil());

    // Once a version-2 file exists the user defaults are not read again, and were left as they were.
    defaults().setObject("ABCD", "SelectedAffiliate");
    // The changed user default is ignored because a version-2 file now exists. The checks below
    // also show that migration read the defaults without clearing them.
    restart();
    EXPECT_EQ(store()->getObjectFromKeyName(4), Value("WXYZ"));
    EXPECT_EQ(defaults().stringForKey("SelectedAffiliate"), "ABCD");
    EXPECT_EQ(defaults().integerForKey("IMAGE_QUALITY_WIFI"), 2);
}

TEST_F(PERLocalSerializerTest, FilesOfAnotherVersionAreIgnoredAndReplaced) {
    struct Case {
        const char* name;
        Value root;
    };
    const std::vector<Case> cases = {
        {"version 1",
         ns::Dictionary{{"PERLocalSerializerVersion", 1}, {"qiv", ns::Dictionary{{"quality.imageWifi", 0}}}}},
        {"no version", ns::Dictionary{{"qiv", ns::Dictionary{{"quality.imageWifi", 0}}}}},
        {"version 3",
         ns::Dictionary{{"PERLocalSerializerVersion", 3}, {"qiv", ns::Dictionary{{"quality.imageWifi", 0}}}}},
        {"not a dictionary", ns::Array{1, 2}},
    };
    // Each case puts a file the serializer must reject beside a user default of 1 for
    // IMAGE_QUALITY_WIFI. The rejected files are version 1, no version, version 3, and a root that
    // is an array.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user default is set again on every pass because each case starts its own migration.
        defaults().setObject(1, "IMAGE_QUALITY_WIFI");
        writeStoreFile(c.root);
        restart();
        EXPECT_EQ(store()->getObjectFromKeyName(1), Value(1));  // from the user defaults
        auto error = PERVexloError::create();
        // Saving key 3 replaces the rejected file with a version-2 one that holds both the
        // migrated key 1 and the new key 3.
        ASSERT_TRUE(store()->setObject(3, 3, &error));
        Value file = readFile();
        EXPECT_EQ(file["PERLocalSerializerVersion"], Value(2));
        EXPECT_EQ(file["qiv"]["quality.imageWifi"], Value(1));
        EXPECT_EQ(file["qiv"]["quality.videoWifi"], Value(3));
    }
}

TEST_F(PERLocalSerializerTest, AVersion2FileIsTheMapAsItStands) {
    writeStoreFile(ns::Dictionary{{"PERLocalSerializerVersion", 2},
                                  {"shared", ns::Dictionary{{"misc.latestVersion", "2.0"}}},
                                  {"reserved", ns::Dictionary{{"k", "v"}}}});
    // This legacy name would migrate into key 25 if it were read; the version-2 file takes
    // precedence.
    defaults().setObject("ignored", "LatestVersion");
    store()->load();
    EXPECT_EQ(store()->getObjectFromKeyName(25), Value("2.0"));
    auto map = PERPersistentStorageInternal::sharedInstance()->data();
    // Unlike a migrated map, a loaded version-2 map keeps both the version entry and any
    // "reserved" category.
    EXPECT_TRUE(map.contains("PERLocalSerializerVersion"));
    EXPECT_EQ(map["reserved"]["k"], Value("v"));
    // Saving writes "reserved" as a category of the file.
    auto error = PERVexloError::create();
    ASSERT_TRUE(store()->save(&error));
    EXPECT_EQ(readFile()["reserved"]["k"], Value("v"));
}

TEST_F(PERLocalSerializerTest, ADamagedFileIsKeptAsideAndTheStoreStartsFromTheLegacyKeys) {
    ns::FileManager::defaultManager().createDirectory(ns::FileManager::documentsDirectory());
    // A property list cut off in the middle, so it cannot be parsed.
    const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>qiv</key><dict><key>quality";
    ASSERT_TRUE(ns::FileManager::defaultManager().writeAtomically(storePath(), std::string_view(damaged)));
    defaults().setObject("WXYZ", "SelectedAffiliate");

    ns::LogCapture log;
    store()->load();
    // The load logs a message that names the file.
    EXPECT_TRUE(log.contains("PersistentStorage"));
    EXPECT_EQ(store()->getObjectFromKeyName(4), Value("WXYZ"));
    // The damaged file is gone from the store path, and the store runs on the migrated value
    // "WXYZ".
    EXPECT_FALSE(fileExists());

    auto names = ns::FileManager::defaultManager().contentsOfDirectory(ns::FileManager::documentsDirectory());
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 1u);
    // The only entry in the folder is the damaged file, under a name that starts with
    // "PersistentStorage.plist.damaged-", with its bytes unchanged.
    EXPECT_EQ((*names)[0].rfind("PersistentStorage.plist.damaged-", 0), 0u);
    auto kept =
        ns::FileManager::defaultManager().contentsAtPath(ns::FileManager::documentsDirectory() + "/" + (*names)[0]);
    EXPECT_EQ(kept->toString(), damaged);

    // The next save writes a good file beside the damaged one.
    auto error = PERVexloError::create();
    ASSERT_TRUE(store()->setObject(1, 5, &error));
    EXPECT_EQ(readFile()["qiv"]["misc.selectedAffiliate"], Value("WXYZ"));
    // The folder now holds the good file plus the damaged one that was kept.
    EXPECT_EQ(ns::FileManager::defaultManager().contentsOfDirectory(ns::FileManager::documentsDirectory())->size(), 2u);
}

TEST_F(PERLocalSerializerTest, TheFactoryChoosesByTheFile) {
    // With no file on disk the reader is the legacy serializer; a version-2 file switches it to
    // PERLocalSerializer.
    EXPECT_TRUE(std::dynamic_pointer_cast<PERLegacyLocalSerializer>(PERSerializerFactory::getReader()));
    writeStoreFile(ns::Dictionary{{"PERLocalSerializerVersion", 2}});
    EXPECT_TRUE(std::dynamic_pointer_cast<PERLocalSerializer>(PERSerializerFactory::getReader()));
    EXPECT_TRUE(std::dynamic_pointer_cast<PERLocalSerializer>(PERSerializerFactory::getWriter()));
}

TEST_F(PERLocalSerializerTest, AWriteLeavesNoTemporaryFileBehind) {
    auto error = PERVexloError::create();
    // Three saves of key 0 in a row.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store()->setObject(i, 0, &error));
    auto names = ns::FileManager::defaultManager().contentsOfDirectory(ns::FileManager::documentsDirectory());
    // Only the store file remains, so the saves leave no side files in the folder.
    EXPECT_EQ(*names, std::vector<std::string>{"PersistentStorage.plist"});
}

}  // namespace
