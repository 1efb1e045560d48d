/*
 * Defines two archivable model types, Episode and Show, that implement ns::Coding: encodeWithCoder
 * writes each field under a key, and a static initWithCoder reads the fields back.
 * CodingRegistration objects at namespace scope tie each class name to its type so the unarchiver
 * can rebuild it. Tests archive object graphs into property-list data with KeyedArchiver and
 * decode them with KeyedUnarchiver. They also check that objects without Coding and
 * self-referencing graphs are refused with an error, that malformed archives and decoders that
 * throw both decode to nil, and that archives round-trip through a file under home().
 */
#include <gtest/gtest.h>

#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/PropertyList.h"
#include "foundation/testing/Testing.h"

namespace {

using ns::KeyedArchiver;
using ns::KeyedUnarchiver;
using ns::Ref;
using ns::Value;

// The name returned by classNameForCoder, the registration below and the class string in archived
// text must all read "Episode"; the malformed-archive test rewrites that string to break the link.
struct Episode : ns::Object, ns::Coding {
    std::string title;
    int number = 0;
    bool watched = false;
    double rating = 0;
    std::optional<ns::Date> aired;

    std::string classNameForCoder() const override { return "Episode"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(title, "title");
        coder.encodeInt(number, "number");
        coder.encodeBool(watched, "watched");
        coder.encodeDouble(rating, "rating");
        // The optional date is encoded as an object; on decoding it is set only when the value
        // holds a date, so an absent date stays empty.
        coder.encodeObject(aired, "aired");
    }
    static Ref<Episode> initWithCoder(KeyedUnarchiver& coder) {
        auto e = ns::make<Episode>();
        e->title = coder.decodeObjectForKey("title").stringValue();
        e->number = coder.decodeIntForKey("number");
        e->watched = coder.decodeBoolForKey("watched");
        e->rating = coder.decodeDoubleForKey("rating");
        Value aired = coder.decodeObjectForKey("aired");
        if (auto* d = aired.datePtr()) e->aired = *d;
        return e;
    }
};

// Holds one Episode directly plus an Array and a Dictionary that may themselves contain Episodes,
// so decoding has to rebuild nested objects wherever they sit.
struct Show : ns::Object, ns::Coding {
    std::string name;
    Ref<Episode> latest;
    ns::Array episodes;
    ns::Dictionary extras;

    std::string classNameForCoder() const override { return "Show"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(name, "name");
        coder.encodeObject(latest, "latest");
        coder.encodeObject(episodes, "episodes");
        coder.encodeObject(extras, "extras");
    }
    static Ref<Show> initWithCoder(KeyedUnarchiver& coder) {
        auto s = ns::make<Show>();
        s->name = coder.decodeObjectForKey("name").stringValue();
        // decodeObjectOfClass gives a typed Ref<Episode> directly instead of a Value.
        s->latest = coder.decodeObjectOfClass<Episode>("latest");
        Value episodes = coder.decodeObjectForKey("episodes");
        // The fields keep their empty defaults unless the decoded values have the expected array
        // and dictionary kinds.
        if (auto* a = episodes.arrayPtr()) s->episodes = *a;
        Value extras = coder.decodeObjectForKey("extras");
        if (auto* d = extras.dictionaryPtr()) s->extras = *d;
        return s;
    }
};

// Holds itself, so archiving it would never end.
struct Loop : ns::Object, ns::Coding {
    std::string classNameForCoder() const override { return "Loop"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        // The object encodes a Value wrapping its own shared pointer; const_pointer_cast is needed
        // because shared_from_this() in a const method yields a pointer to const.
        coder.encodeObject(Value(std::const_pointer_cast<ns::Object>(shared_from_this())), "self");
    }
};

// These run during static initialization, before any test, so both names are known to the
// unarchiver by the time a test decodes.
const ns::CodingRegistration<Episode> episodeRegistration("Episode");
const ns::CodingRegistration<Show> showRegistration("Show");

// Every field is derived from number: for 2, watched is true, rating is 2.5 and aired is the base
// time plus 2 seconds, which the round-trip test checks.
Ref<Episode> episode(const std::string& title, int number) {
    auto e = ns::make<Episode>();
    e->title = title;
    e->number = number;
    e->watched = number % 2 == 0;
    e->rating = number + 0.5;
    e->aired = ns::Date::fromUnix(1420488000 + number);
    return e;
}

TEST(KeyedArchiver, RoundTripsNestedObjectsAndArraysOfThem) {
    auto show = ns::make<Show>();
    show->name = "Night Shift";
    show->latest = episode("Pilot", 1);
    // The array mixes Episodes, an explicit null and a plain integer; "Pilot" is built twice as
    // two separate objects, not one shared reference.
    show->episodes = {Value(episode("Pilot", 1)), Value(episode("Second", 2)), Value::null(), 7};
    // A "$class" key inside a user dictionary must come back as an ordinary string, not be read as
    // archive structure.
    show->extras = ns::Dictionary{{"$class", "not a class"}, {"list", ns::Array{Value(episode("Bonus", 9))}}};

    ns::Error error;
    auto data = KeyedArchiver::archivedDataWithRootObject(Value(show), &error);
    ASSERT_TRUE(data) << error.localizedDescription();
    // Only checks that the archive parses as a property list, not its layout.
    EXPECT_TRUE(ns::PropertyList::read(*data));  // stored as a property list

    auto back = KeyedUnarchiver::unarchiveObjectOfClass<Show>(*data, &error);
    ASSERT_TRUE(back) << error.localizedDescription();
    EXPECT_EQ(back->name, "Night Shift");
    ASSERT_TRUE(back->latest);
    EXPECT_EQ(back->latest->title, "Pilot");
    // Episode 1 was aired at the base time plus 1 second, hence 1420488001.
    EXPECT_EQ(back->latest->aired, ns::Date::fromUnix(1420488001));
    ASSERT_EQ(back->episodes.size(), 4u);
    auto second = back->episodes[1].objectAs<Episode>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number, 2);
    EXPECT_TRUE(second->watched);
    EXPECT_EQ(second->rating, 2.5);
    EXPECT_TRUE(back->episodes[2].isNull());
    EXPECT_EQ(back->episodes[3].intValue(), 7);
    EXPECT_EQ(back->extras["$class"].stringValue(), "not a class");
    EXPECT_EQ(back->extras["list"][0].objectAs<Episode>()->title, "Bonus");
}

TEST(KeyedArchiver, PlainValuesAndNil) {
    Value plain(ns::Dictionary{{"a", ns::Array{1, "x"}}, {"d", ns::Data::fromString("z")}});
    auto data = KeyedArchiver::archivedDataWithRootObject(plain);
    ASSERT_TRUE(data);
    // Plain values with no Coding objects round-trip equal, and a nil root archives successfully
    // and decodes back to nil.
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(*data), plain);
    auto empty = KeyedArchiver::archivedDataWithRootObject(Value());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(*empty).isNil());
}

TEST(KeyedArchiver, RefusesWhatItCannotArchive) {
    ns::Error error;
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value(ns::make<ns::Object>()), &error));
    // The message for a plain object names the missing Coding conformance.
    EXPECT_NE(error.localizedDescription().find("Coding"), std::string::npos);
    auto loop = ns::make<Loop>();
    // The self-referencing graph is refused; only the failure is checked, not the message.
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value(loop), &error));
}

TEST(KeyedArchiver, MalformedArchivesDecodeToNil) {
    auto good = KeyedArchiver::archivedDataWithRootObject(Value(episode("Pilot", 1)));
    ASSERT_TRUE(good);
    std::string text = good->toString();
    // Makes a copy of the archive text with the first occurrence of from replaced by to.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return ns::Data::fromString(t);
    };
    struct Case {
        const char* name;
        ns::Data data;
    };
    // The last three cases keep valid property-list text but break the archive's structure: an
    // unregistered class name, a class entry that is not a string, and a renamed "$fields" key.
    std::vector<Case> cases = {
        {"empty", ns::Data()},
        {"garbage", ns::Data::fromString("\x01\x02garbage")},
        {"truncated", ns::Data::fromString(text.substr(0, text.size() / 2))},
        {"not an archive", *ns::PropertyList::write(Value(ns::Dictionary{{"root", 1}}))},
        {"unknown class", replaced("<string>Episode</string>", "<string>Unknown</string>")},
        {"class not a string", replaced("<string>Episode</string>", "<integer>3</integer>")},
        {"fields missing", replaced("<key>$fields</key>", "<key>other</key>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        // Each malformed archive yields nil and fills the error instead of throwing.
        EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(c.data, &error).isNil());
        EXPECT_FALSE(error.localizedDescription().empty());
    }
}

TEST(KeyedArchiver, ADecoderThatThrowsYieldsNil) {
    struct Thrower : ns::Object {};
    // A factory that always throws, installed under a name of its own, to show the exception does
    // not escape unarchiving.
    KeyedUnarchiver::registerClass("Thrower",
                                   [](KeyedUnarchiver&) -> Ref<ns::Object> { throw std::runtime_error("no"); });
    // A hand-built archive with the "$archiver", "$version" and "$top" keys, whose root names the
    // class "Thrower" and has empty "$fields", so decoding reaches the throwing factory.
    auto data = ns::PropertyList::write(Value(ns::Dictionary{
        {"$archiver", "NSKeyedArchiver"},
        {"$version", 100000},
        {"$top", ns::Dictionary{{"root", ns::Dictionary{{"$class", "Thrower"}, {"$fields", ns::Dictionary{}}}}}}}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(*data).isNil());
}

class KeyedArchiverFileTest : public ns::testing::Test {};

TEST_F(KeyedArchiverFileTest, ArchivesToAFile) {
    std::string path = ns::FileManager::appendingPathComponent(home(), "episode.archive");
    // archiveRootObject writes straight to the path; unarchiving a missing file below answers nil.
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(Value(episode("Pilot", 4)), path));
    auto back = KeyedUnarchiver::unarchiveObjectWithFile(path).objectAs<Episode>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->number, 4);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(path + ".missing").isNil());
}

}  // namespace
