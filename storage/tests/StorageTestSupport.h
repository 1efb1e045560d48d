#pragma once

#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/Testing.h"
#include "storage/PERLocalSerializer.h"
#include "storage/PERPersistentStorage.h"

// A fresh home, empty user defaults and a store that has not loaded yet, as at a first launch.
class StorageTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        ns::UserDefaults::standardUserDefaults().resetForTesting();
        store()->resetForTesting();
    }
    void TearDown() override {
        store()->resetForTesting();
        ns::UserDefaults::standardUserDefaults().resetForTesting();
        ns::testing::Test::TearDown();
    }

    static ns::Ref<PERPersistentStorage> store() { return PERPersistentStorage::sharedInstance(); }
    static std::string storePath() { return PERLocalSerializer::getStoragePath(); }
    static bool fileExists() { return ns::FileManager::defaultManager().fileExists(storePath()); }
    static ns::Value readFile() { return ns::PropertyList::readFile(storePath()).value_or(ns::Value()); }
    // A new process over the same home.
    static void restart() {
        store()->resetForTesting();
        store()->load();
    }
    // Makes the documents folder unusable: a plain file stands where the folder should be.
    void breakDocumentsFolder() {
        auto& fm = ns::FileManager::defaultManager();
        std::string documents = ns::FileManager::appendingPathComponent(home(), "Documents");
        fm.removeItem(documents);
        fm.writeAtomically(documents, std::string_view("not a folder"));
    }
};
