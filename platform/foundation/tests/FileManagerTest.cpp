/*
 * Exercises the shared FileManager against folders under home() from ns::testing::Test; the
 * fixture's path() helper joins each relative name onto home(), so no test builds an absolute path
 * itself. Tests cover directory creation with and without intermediates, atomic writes that leave
 * no temporary file, and failures reported through an optional ns::Error out-parameter instead of
 * exceptions. They also cover recursive removal, copies and moves that refuse to overwrite,
 * recursive enumeration with sizes and dates, and the application folder accessors. The final
 * suite uses plain TEST because the string path helpers need no home folder.
 */
#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/testing/Testing.h"

namespace {

using ns::FileManager;

class FileManagerTest : public ns::testing::Test {
  protected:
    // Bound by reference to the default manager, so the fixture keeps no manager state of its own;
    // everything a test leaves behind lives on disk under home().
    FileManager& fm = FileManager::defaultManager();
    // The relative part may hold slashes, e.g. path("a/b/c") gives home() followed by "/a/b/c", by
    // the joining rules checked in JoinsAndSplits.
    std::string path(const std::string& relative) { return FileManager::appendingPathComponent(home(), relative); }
};

TEST_F(FileManagerTest, CreatesDirectoriesWithIntermediates) {
    bool isDirectory = false;
    // Called with default arguments, which create missing intermediates: neither "a" nor "a/b"
    // exists before this call.
    EXPECT_TRUE(fm.createDirectory(path("a/b/c")));
    EXPECT_TRUE(fm.fileExists(path("a/b/c"), &isDirectory));
    EXPECT_TRUE(isDirectory);
    // Creating what exists is fine with intermediates, an error without.
    EXPECT_TRUE(fm.createDirectory(path("a/b/c")));
    ns::Error error;
    // Passing false for intermediates makes an already existing directory a failure; the next call
    // fails because "x" is missing.
    EXPECT_FALSE(fm.createDirectory(path("a/b/c"), false, &error));
    EXPECT_FALSE(fm.createDirectory(path("x/y"), false, &error));
    // Both failing calls write the same error slot, so these checks see only the result of the
    // "x/y" attempt.
    EXPECT_EQ(error.domain, ns::kCocoaErrorDomain);
    EXPECT_FALSE(error.localizedDescription().empty());
}

TEST_F(FileManagerTest, WritesAtomicallyAndReadsBack) {
    std::string folder = path("atomic");
    ASSERT_TRUE(fm.createDirectory(folder));
    std::string file = folder + "/f.txt";
    // Both overloads are used, string_view and ns::Data; the second write replaces the first.
    ASSERT_TRUE(fm.writeAtomically(file, std::string_view("first")));
    ASSERT_TRUE(fm.writeAtomically(file, ns::Data::fromString("second")));
    auto data = fm.contentsAtPath(file);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "second");
    // No temporary file is left beside it.
    auto names = fm.contentsOfDirectory(folder);
    ASSERT_TRUE(names);
    // The listing holds bare names rather than full paths, and exactly one name, so no helper file
    // from the atomic write remains.
    EXPECT_EQ(*names, std::vector<std::string>{"f.txt"});
}

TEST_F(FileManagerTest, FailuresAnswerErrorsNotExceptions) {
    ns::Error error;
    // A missing file converts to false and sets the read-specific code, with the operating
    // system's error kept as a nested error in the POSIX domain.
    EXPECT_FALSE(fm.contentsAtPath(path("missing"), &error));
    EXPECT_EQ(error.code, ns::fileerror::ReadNoSuchFile);
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->domain, ns::kPOSIXErrorDomain);

    // Parent folders are not created by an atomic write, and the code here is NoSuchFile rather
    // than the read variant used above.
    EXPECT_FALSE(fm.writeAtomically(path("no/such/folder/f"), std::string_view("x"), &error));
    EXPECT_EQ(error.code, ns::fileerror::NoSuchFile);
    EXPECT_FALSE(fm.removeItem(path("missing"), &error));
    EXPECT_FALSE(fm.contentsOfDirectory(path("missing"), &error));
    EXPECT_FALSE(fm.attributesOfItem(path("missing"), &error));
    // A directory path is refused by contentsAtPath even though it exists.
    EXPECT_FALSE(fm.contentsAtPath(home(), &error));  // a folder is no file
}

TEST_F(FileManagerTest, RemovesFoldersRecursively) {
    ASSERT_TRUE(fm.createDirectory(path("tree/sub/deeper")));
    ASSERT_TRUE(fm.writeAtomically(path("tree/sub/file"), std::string_view("x")));
    ASSERT_TRUE(fm.writeAtomically(path("tree/sub/deeper/file"), std::string_view("y")));
    // The folder is not empty, holding a file and a subfolder with its own file, so this succeeds
    // only if removal descends to every depth.
    EXPECT_TRUE(fm.removeItem(path("tree")));
    EXPECT_FALSE(fm.fileExists(path("tree")));
}

TEST_F(FileManagerTest, MovesAndCopiesWithoutOverwriting) {
    ASSERT_TRUE(fm.createDirectory(path("src/inner")));
    ASSERT_TRUE(fm.writeAtomically(path("src/inner/a"), std::string_view("A")));
    // A whole folder tree is copied, which the read of "copy/inner/a" confirms.
    ASSERT_TRUE(fm.copyItem(path("src"), path("copy")));
    EXPECT_EQ(fm.contentsAtPath(path("copy/inner/a"))->toString(), "A");
    ns::Error error;
    // Copying onto an existing destination fails with WriteFileExists instead of merging into it
    // or replacing it.
    EXPECT_FALSE(fm.copyItem(path("src"), path("copy"), &error));
    EXPECT_EQ(error.code, ns::fileerror::WriteFileExists);

    ASSERT_TRUE(fm.moveItem(path("src"), path("moved")));
    EXPECT_FALSE(fm.fileExists(path("src")));
    EXPECT_EQ(fm.contentsAtPath(path("moved/inner/a"))->toString(), "A");
    // A move onto an existing item fails just as a copy does, and so does a move from a source
    // that is no longer there.
    EXPECT_FALSE(fm.moveItem(path("moved"), path("copy"), &error));
    EXPECT_FALSE(fm.moveItem(path("gone"), path("elsewhere"), &error));
}

TEST_F(FileManagerTest, EnumeratesWithSizesAndDates) {
    ASSERT_TRUE(fm.createDirectory(path("e/b")));
    ASSERT_TRUE(fm.writeAtomically(path("e/b/inner.txt"), std::string_view("12345")));
    ASSERT_TRUE(fm.writeAtomically(path("e/a.txt"), std::string_view("abc")));
    // An empty file still appears in the listing below, with size zero.
    ASSERT_TRUE(fm.writeAtomically(path("e/c.txt"), std::string_view("")));
    ns::Date when = ns::Date::fromUnix(1420488000);  // 2015-01-05 20:00:00 UTC
    // The date is set explicitly so the enumerated and attribute dates can be compared for exact
    // equality.
    ASSERT_TRUE(fm.setModificationDate(path("e/a.txt"), when));

    // Enumeration is recursive and lists directories as entries of their own; the expected order
    // places "b" before "b/inner.txt" and both before "c.txt".
    auto entries = fm.enumerate(path("e"));
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const auto& entry : *entries) names.push_back(entry.relativePath);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b", "b/inner.txt", "c.txt"}));
    // Entry 0 is "a.txt" with the 3 bytes of "abc"; entry 2 is "b/inner.txt" with the 5 bytes of
    // "12345", and its path field is the full path while relativePath is relative to the
    // enumerated root.
    EXPECT_EQ((*entries)[0].size, 3u);
    EXPECT_EQ((*entries)[0].modificationDate, when);
    EXPECT_TRUE((*entries)[1].isDirectory);
    EXPECT_EQ((*entries)[2].size, 5u);
    EXPECT_EQ((*entries)[2].path, path("e/b/inner.txt"));

    auto attributes = fm.attributesOfItem(path("e/a.txt"));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size, 3u);
    EXPECT_EQ(attributes->modificationDate, when);
    // Enumerating a root that does not exist fails instead of answering an empty list.
    EXPECT_FALSE(fm.enumerate(path("none")));
}

TEST_F(FileManagerTest, ApplicationFoldersLiveUnderTheHome) {
    struct Case {
        std::string folder;
        std::string expected;
    };
    // Each accessor must answer a folder under home() that already exists as a directory, since
    // fileExists is checked right after the call without creating anything.
    for (const auto& c : std::vector<Case>{{FileManager::documentsDirectory(), "Documents"},
                                           {FileManager::cachesDirectory(), "Library/Caches"},
                                           {FileManager::temporaryDirectory(), "tmp"},
                                           {FileManager::preferencesDirectory(), "Library/Preferences"},
                                           {FileManager::ubiquityContainer(), "Ubiquity"}}) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.folder, path(c.expected));
        bool isDirectory = false;
        EXPECT_TRUE(fm.fileExists(c.folder, &isDirectory) && isDirectory);
    }
}

TEST(FileManagerPaths, JoinsAndSplits) {
    EXPECT_EQ(FileManager::appendingPathComponent("/a/b", "c"), "/a/b/c");
    // A trailing slash on the base and a leading slash on the component collapse into one
    // separator.
    EXPECT_EQ(FileManager::appendingPathComponent("/a/b/", "/c"), "/a/b/c");
    EXPECT_EQ(FileManager::appendingPathComponent("", "c"), "c");
    EXPECT_EQ(FileManager::lastPathComponent("/a/b.plist"), "b.plist");
    // A trailing slash is ignored, so the last component is still "b".
    EXPECT_EQ(FileManager::lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(FileManager::deletingLastPathComponent("/a/b.plist"), "/a");
    // The parent of a top-level item is "/", while a bare name with no slash has an empty parent.
    EXPECT_EQ(FileManager::deletingLastPathComponent("/a"), "/");
    EXPECT_EQ(FileManager::deletingLastPathComponent("a"), "");
}

}  // namespace
