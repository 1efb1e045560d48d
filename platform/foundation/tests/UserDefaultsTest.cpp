/*
 * Tests the standard UserDefaults store: typed getters, registered fallbacks, synchronize to the
 * plist file, refusal of non-property-list values, recovery from a damaged file and concurrent
 * writers. resetForTesting drops the in-memory state, so calling it after synchronize makes the
 * next reads come from the file.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/Testing.h"

namespace {

using ns::UserDefaults;
using ns::Value;

// All tests share one singleton, so SetUp clears it after the base setup to keep keys from leaking
// between tests.
class UserDefaultsTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        defaults().resetForTesting();
    }
    UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
};

TEST_F(UserDefaultsTest, LivesInThePreferencesFolderNamedAfterTheBundle) {
    EXPECT_EQ(defaults().path(),
              ns::FileManager::appendingPathComponent(ns::FileManager::preferencesDirectory(), "com.quorlo.app.plist"));
}

// Getters convert where they can: integerForKey reads the leading 12 of "12abc" and turns 2.5 into
// 2, and stringForKey formats 42 as "42".
TEST_F(UserDefaultsTest, TypedGettersFollowTheStoredValue) {
    auto& d = defaults();
    d.setObject("12abc", "text");
    d.setInteger(42, "int");
    d.setBool(true, "flag");
    d.setDouble(2.5, "double");
    d.setObject(ns::Data::fromString("bytes"), "data");
    d.setObject(ns::Dictionary{{"a", 1}}, "dict");
    d.setObject(ns::Array{1, 2}, "array");

    EXPECT_EQ(d.stringForKey("text"), "12abc");
    EXPECT_EQ(d.integerForKey("text"), 12);
    EXPECT_EQ(d.stringForKey("int"), "42");
    EXPECT_EQ(d.integerForKey("int"), 42);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.doubleForKey("double"), 2.5);
    EXPECT_EQ(d.integerForKey("double"), 2);
    EXPECT_EQ(d.dataForKey("data")->toString(), "bytes");
    EXPECT_EQ((*d.dictionaryForKey("dict"))["a"].intValue(), 1);
    EXPECT_EQ(d.arrayForKey("array")->size(), 2u);

    // Wrong types and missing keys answer the empty value.
    EXPECT_FALSE(d.stringForKey("array"));
    EXPECT_FALSE(d.dataForKey("text"));
    EXPECT_FALSE(d.dictionaryForKey("array"));
    EXPECT_FALSE(d.arrayForKey("dict"));
    EXPECT_EQ(d.integerForKey("dict"), 0);
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_TRUE(d.objectForKey("missing").isNil());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreFallbacksOnly) {
    auto& d = defaults();
    d.registerDefaults(ns::Dictionary{{"volume", 5}, {"name", "default"}});
    d.setObject("mine", "name");
    EXPECT_EQ(d.integerForKey("volume"), 5);
    EXPECT_EQ(d.stringForKey("name"), "mine");
    d.removeObjectForKey("name");
    EXPECT_EQ(d.stringForKey("name"), "default");
    ASSERT_TRUE(d.synchronize());
    // The file is read directly, bypassing the store, to see only what synchronize wrote.
    auto file = ns::PropertyList::readFile(d.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->count(), 0u);  // registered values are never written
}

TEST_F(UserDefaultsTest, SynchronizeWritesAndAFreshReadSeesIt) {
    auto& d = defaults();
    d.setObject("value", "key");
    d.setObject(ns::Date::fromUnix(1420488000), "when");
    ASSERT_TRUE(d.synchronize());
    d.resetForTesting();
    EXPECT_EQ(d.stringForKey("key"), "value");
    // The date must read back from the file as an equal Value, not just the string.
    EXPECT_EQ(d.objectForKey("when"), Value(ns::Date::fromUnix(1420488000)));
    d.setObject(Value(), "key");  // nil removes
    EXPECT_TRUE(d.objectForKey("key").isNil());
}

// An array holding null cannot go into a property list, so nothing is stored and a line is logged
// instead.
TEST_F(UserDefaultsTest, RefusesNonPropertyListValues) {
    ns::LogCapture log;
    defaults().setObject(ns::Array{Value::null()}, "bad");
    EXPECT_TRUE(defaults().objectForKey("bad").isNil());
    EXPECT_FALSE(log.lines().empty());
}

// The unfinished plist makes loading fail; the store must come up empty and log a line naming
// UserDefaults.
TEST_F(UserDefaultsTest, DamagedFileStartsEmptyWithALogLine) {
    ASSERT_TRUE(
        ns::FileManager::defaultManager().writeAtomically(defaults().path(), std::string_view("<plist><dict>")));
    ns::LogCapture log;
    defaults().resetForTesting();
    EXPECT_TRUE(defaults().dictionaryRepresentation().empty());
    EXPECT_TRUE(log.contains("UserDefaults"));
}

// 4 × 200 distinct keys are written, with a synchronize every 50 writes racing the other writers.
// After a final synchronize and a reread, all 800 keys must be in the file.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, this] {
            for (int i = 0; i < 200; ++i) {
                defaults().setInteger(i, "k" + std::to_string(t) + "_" + std::to_string(i));
                if (i % 50 == 0) defaults().synchronize();
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(defaults().synchronize());
    defaults().resetForTesting();
    EXPECT_EQ(defaults().dictionaryRepresentation().count(), 800u);
    EXPECT_EQ(defaults().integerForKey("k3_199"), 199);
}

}  // namespace
