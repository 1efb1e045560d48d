/*
 * Checks how the main bundle finds resource files, reads its information property list and parses
 * strings tables. The fixture points the bundle at an empty resources folder inside the test's
 * temporary home through the QUORLO_RESOURCES variable. Each write then resets the bundle, so the
 * next lookup sees the new file. Malformed input is expected to give an empty table or dictionary
 * plus a log line naming the file. A separate test parses the application's own resources from the
 * source tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/testing/Testing.h"

namespace {

using ns::Bundle;

// Points the main bundle at a resources folder of the test's own.
class BundleTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        // The earlier value is kept so TearDown can put it back, or remove the variable when there
        // was none; later tests in the process then see the environment as it was.
        const char* previous = std::getenv("QUORLO_RESOURCES");
        previous_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        resources_ = ns::FileManager::appendingPathComponent(home(), "resources");
        // The images subfolder exists up front for the lookup that names a subdirectory.
        ns::FileManager::defaultManager().createDirectory(resources_ + "/images");
        ::setenv("QUORLO_RESOURCES", resources_.c_str(), 1);
        // The base SetUp already reset the bundle, but before the variable changed; this second
        // reset makes it resolve the new folder.
        Bundle::mainBundle().resetForTesting();
    }
    void TearDown() override {
        // Restores the variable and resets the bundle before the base TearDown removes the home
        // folder that holds these files.
        if (previous_) {
            ::setenv("QUORLO_RESOURCES", previous_->c_str(), 1);
        } else {
            ::unsetenv("QUORLO_RESOURCES");
        }
        Bundle::mainBundle().resetForTesting();
        ns::testing::Test::TearDown();
    }
    // Resetting after each write drops what the bundle had read, so a later rewrite of the same
    // file, as with the broken Info.plist below, is seen.
    void write(const std::string& name, std::string_view content) {
        ASSERT_TRUE(ns::FileManager::defaultManager().writeAtomically(resources_ + "/" + name, content));
        Bundle::mainBundle().resetForTesting();
    }

    std::string resources_;
    std::optional<std::string> previous_;
};

TEST_F(BundleTest, FindsResourcesByNameAndType) {
    write("colors.plist", "<plist><dict/></plist>");
    write("images/logo.png", "png");
    write("README", "r");
    auto& bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle.resourcePath(), resources_);
    EXPECT_EQ(bundle.pathForResource("colors", "plist"), resources_ + "/colors.plist");
    EXPECT_EQ(bundle.pathForResource("logo", "png", "images"), resources_ + "/images/logo.png");
    EXPECT_EQ(bundle.pathForResource("README", ""), resources_ + "/README");
    // A resource in a subfolder is found only when that subfolder is named: logo.png lives in
    // images, so the top-level lookup misses.
    EXPECT_FALSE(bundle.pathForResource("logo", "png"));
    EXPECT_FALSE(bundle.pathForResource("missing", "plist"));
    EXPECT_FALSE(bundle.pathForResource("images", ""));  // folders are not resources
    // A name climbing out with .. is not resolved, even though it would lead back to an existing
    // file.
    EXPECT_FALSE(bundle.pathForResource("../resources/colors", "plist"));
}

TEST_F(BundleTest, ReadsTheInformationPropertyList) {
    write("Info.plist",
          "<plist><dict><key>CFBundleIdentifier</key><string>com.example</string>"
          "<key>CFBundleVersion</key><string>7</string></dict></plist>");
    auto& bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion").stringValue(), "7");
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("Missing").isNil());
    EXPECT_EQ(bundle.infoDictionary().count(), 2u);

    // The capture starts before the broken file is written, so it catches the log line whichever
    // later call does the parsing.
    ns::LogCapture log;
    write("Info.plist", "<plist><dict><key>broken");
    EXPECT_TRUE(bundle.infoDictionary().empty());
    EXPECT_TRUE(log.contains("Info.plist"));
}

TEST_F(BundleTest, LocalizedStringsWithTheMissingKeyRule) {
    write("Localizable.strings",
          "/* header\n comment */\n"
          "\"Error_dialog_ok\" = \"OK\";\n"
          "// line comment\n"
          "\"quote\" = \"say \\\"hi\\\"\\n\\\\done\";\n"
          "\"unicode\" = \"caf\\U00e9 \\UD83D\\UDE00\";\n"
          "bare_key = bare.value;\n"
          "\"only key\";\n");
    write("LocalizableErrors.strings", "\"4031\" = \"Outside the country.\";");
    auto& bundle = Bundle::mainBundle();
    // The table shows block and line comments skipped, backslash escapes, \U escapes whose
    // surrogate pair joins into one character, unquoted keys and values, and a key with no value
    // standing for itself.
    EXPECT_EQ(bundle.localizedString("Error_dialog_ok"), "OK");
    EXPECT_EQ(bundle.localizedString("quote"), "say \"hi\"\n\\done");
    EXPECT_EQ(bundle.localizedString("unicode"), "caf\u00E9 \U0001F600");
    EXPECT_EQ(bundle.localizedString("bare_key"), "bare.value");
    EXPECT_EQ(bundle.localizedString("only key"), "only key");
    // The third argument names the table file without its .strings suffix.
    EXPECT_EQ(bundle.localizedString("4031", "", "LocalizableErrors"), "Outside the country.");
    // Missing: the given value when not empty, else the key.
    EXPECT_EQ(bundle.localizedString("Missing"), "Missing");
    EXPECT_EQ(bundle.localizedString("Missing", "Fallback"), "Fallback");
    EXPECT_EQ(bundle.localizedString("4031", "", "NoSuchTable"), "4031");
}

TEST_F(BundleTest, ReadsUtf16Tables) {
    // Little-endian UTF-16 with its byte-order mark: each ASCII character of the entry is followed
    // by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("\"k\" = \"v\";")) {
        utf16 += c;
        utf16 += '\0';
    }
    write("Localizable.strings", utf16);
    EXPECT_EQ(Bundle::mainBundle().localizedString("k"), "v");
}

TEST_F(BundleTest, MalformedTablesAreEmptyAndLogged) {
    struct Case {
        const char* name;
        std::string text;
    };
    // One flaw is enough to drop every entry, so even where an "a" entry is well formed the lookup
    // must fall back to the key; the odd UTF-16 case is a byte-order mark and then a single byte.
    std::vector<Case> cases = {
        {"missing semicolon", "\"a\" = \"b\"\n\"c\" = \"d\";"},
        {"unterminated string", "\"a\" = \"b;"},
        {"unterminated comment", "\"a\" = \"b\"; /* open"},
        {"missing equals", "\"a\" \"b\";"},
        {"stray character", "\"a\" = \"b\"; #"},
        {"bad utf-8", "\"a\" = \"\xC3\x28\";"},
        {"odd utf-16", std::string("\xFF\xFE\x22", 3)},
        {"lone surrogate escape", "\"a\" = \"\\UD800\";"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::LogCapture log;
        write("Localizable.strings", c.text);
        EXPECT_EQ(Bundle::mainBundle().localizedString("a"), "a");
        EXPECT_TRUE(log.contains("Localizable.strings"));
    }
}

// A plain test without the fixture, so no temporary home or resources folder is set up; it checks
// the shipped resources under the source directory.
TEST(BundleResources, TheApplicationInfoPlistAndTablesParse) {
    std::string root = std::string(QUORLO_SOURCE_DIR) + "/resources";
    auto info = ns::FileManager::defaultManager().contentsAtPath(root + "/Info.plist");
    ASSERT_TRUE(info);
    for (const char* table : {"Localizable", "LocalizableErrors"}) {
        SCOPED_TRACE(table);
        auto text = ns::FileManager::defaultManager().contentsAtPath(root + "/" + table + ".strings");
        ASSERT_TRUE(text);
        std::string error;
        // parseStrings reports failure through its result and fills the error text, which the
        // stream prints when the check fails.
        EXPECT_TRUE(Bundle::parseStrings(text->toString(), &error)) << error;
    }
    // Reset so the main bundle resolves its folder afresh before the application's identifier and
    // version are read.
    Bundle::mainBundle().resetForTesting();
    EXPECT_EQ(Bundle::mainBundle().bundleIdentifier(), "com.quorlo.app");
    EXPECT_EQ(Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue(), "1.0.0");
}

}  // namespace
