/*
 * Tests the layout service. The fixture's layout() calls the service with brand 001 and device 003
 * by default, plus an optional type, show, video and auth level, then waits for the outcome from
 * the test server's canned pages. parseLayout() feeds a raw body straight to the service's parser,
 * and eventOf() wraps a fragment in a layout element and returns its event. The tests cover how
 * the query is built, the parsed home, show, video and event pages, sparse or odd XML, and error
 * replies.
 */
#include <gtest/gtest.h>

#include "foundation/DateFormatter.h"
#include "foundation/Locale.h"
#include "sdk/services/VPLayoutService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

const char* kLayout = "/api/ws/presentation/v1/layout";
using Text = std::optional<std::string>;
const Text none = std::nullopt;

class VPLayoutServiceTest : public ContentTest {
  protected:
    // Brand and device come last so that most calls need only a type. The remaining slots passed
    // to layoutWithBrand are always absent.
    std::shared_ptr<Outcome<ns::Ref<VPLayout>>> layout(Text type, Text show = none, Text video = none,
                                                       Text authLevel = none, Text brand = "001", Text device = "003") {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPLayout>>>();
        service<VPLayoutService>(kLayout)->layoutWithBrand(brand, device, authLevel, type, show, none, none, video,
                                                           none, none, outcome->success(), outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
};

Parsed parseLayout(const std::string& body) {
    return parseWith<VPLayoutService>(body, [](VPLayoutService& s, const auto& d) { return s.parseLayoutResponse(d); });
}

ns::Ref<VPEvent> eventOf(const std::string& inner) {
    return parseLayout("<layout>" + inner + "</layout>").as<VPLayout>()->event;
}

}  // namespace

TEST_F(VPLayoutServiceTest, QueryOfThePresentValuesInOrder) {
    struct Case {
        const char* name;
        Text brand, device, auth, type, show;
        const char* target;
    };
    // Only present, non-empty values enter the query, in the fixed order brand, device, authlevel,
    // type, show. With every value absent the path has no question mark, and & or = inside a value
    // are escaped as %26 and %3D.
    std::vector<Case> cases = {
        {"nothing", none, none, none, none, none, "/api/ws/presentation/v1/layout"},
        {"shows page", "001", "003", "0", "shows", none,
         "/api/ws/presentation/v1/layout?brand=001&device=003&authlevel=0&type=shows"},
        {"empty type left out", "001", "003", "0", "", "SH1001",
         "/api/ws/presentation/v1/layout?brand=001&device=003&authlevel=0&show=SH1001"},
        {"& and = stay inside their value", "001", none, none, "show&type=live", none,
         "/api/ws/presentation/v1/layout?brand=001&type=show%26type%3Dlive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearJournal();
        auto outcome = layout(c.type, c.show, none, c.auth, c.brand, c.device);
        EXPECT_EQ(outcome->successes, 1);
        EXPECT_EQ(onlyRequest(kLayout), c.target);
    }
}

TEST_F(VPLayoutServiceTest, HomePage) {
    auto outcome = layout(std::string("home"));
    ASSERT_EQ(outcome->successes, 1);
    const auto& l = *outcome->value;
    EXPECT_EQ(l.brand, "001");
    EXPECT_EQ(l.device, "003");
    EXPECT_EQ(l.type, "home");
    EXPECT_EQ(l.id, "LY-home");
    EXPECT_EQ(l.canonicalurl, server().url("/home"));
    EXPECT_EQ(l.title, "Home");
    ASSERT_TRUE(l.metadata);
    EXPECT_EQ(l.metadata->pageTitle, "Quorlo & friends: Home");
    EXPECT_EQ(l.metadata->metaKeywords, "quorlo,tv,home");
    EXPECT_EQ(l.fontFace, "Quorlo Sans");
    EXPECT_EQ(l.backgroundColor, "#101820");
    ASSERT_EQ(l.backgroundImages.size(), 2u);
    EXPECT_EQ(l.backgroundImages[1]->orientation, "portrait");
    EXPECT_EQ(l.accent, "#1e6fa8");
    EXPECT_EQ(l.genericCType, "home");
    EXPECT_EQ(l.moduleCount, 6);
    ASSERT_EQ(l.modules.size(), 6u);
    EXPECT_EQ(l.modules[2]->moduleId, "tg-featured-shows");
    EXPECT_EQ(l.modules[2]->modulePageSize, 12);
    EXPECT_EQ(l.modules[2]->images.size(), 1u);
    EXPECT_FALSE(l.modules[2]->element);
    ASSERT_EQ(l.deeplinks.size(), 2u);
    EXPECT_EQ(l.deeplinks[1]->platform, "android");
    // A home page carries no show, episode or event.
    EXPECT_FALSE(l.show);
    EXPECT_FALSE(l.episode);
    EXPECT_FALSE(l.event);
}

TEST_F(VPLayoutServiceTest, ShowAndVideoPages) {
    auto show = layout(std::string("show"), std::string("SH1005"))->value->show;
    ASSERT_TRUE(show);
    EXPECT_EQ(show->showID, "SH1005");
    EXPECT_EQ(show->lang, "en");
    EXPECT_EQ(show->aboutTheShowSummary, "Space station drama.");
    ASSERT_TRUE(show->seasons);
    ASSERT_EQ(show->seasons->seasons.size(), 3u);
    EXPECT_EQ(show->seasons->seasons[0]->number, "3");
    ASSERT_EQ(show->social->accounts.size(), 2u);
    EXPECT_EQ(show->social->accounts[0]->value, "@orbitnine");
    EXPECT_EQ(show->showImages.size(), 3u);

    // The video id goes in the video slot, and the page fills episode rather than show.
    auto video = layout(std::string("video"), none, std::string("E10010101"))->value->episode;
    ASSERT_TRUE(video);
    EXPECT_EQ(video->episodeID, "E10010101");
    EXPECT_EQ(video->seasonnumber, "1");
    EXPECT_EQ(video->accessLevel, 1);
    EXPECT_TRUE(video->airDate && video->expireDate);
    EXPECT_FLOAT_EQ(video->duration, 2641.f);
    EXPECT_EQ(video->url, server().url("/watch/E10010101"));
    EXPECT_EQ(video->showUrlTitle, "harbour");
    EXPECT_EQ(video->episodeImages.size(), 2u);
}

TEST_F(VPLayoutServiceTest, EventPage) {
    auto event = layout(std::string("event"))->value->event;
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventId, "EV3001");
    ASSERT_TRUE(event->eventStart && event->eventEnd);
    // The festival runs three hours, i.e. 3 * 3600 = 10800 seconds between start and end.
    EXPECT_EQ(event->eventEnd->timeIntervalSinceDate(*event->eventStart), 3 * 3600);
    EXPECT_EQ(event->welcome, "Welcome to the Harbour Lights Festival");
    EXPECT_EQ(event->accent, "#f0b400");
    ASSERT_TRUE(event->images);
    EXPECT_TRUE(event->images->headerBackground && event->images->comingsoon);
    const auto& s = *event->sections;
    ASSERT_TRUE(s.landing && s.landing->buttons && s.landing->buttons->link);
    EXPECT_EQ(s.landing->buttons->link->value, "More");
    EXPECT_EQ(s.landing->buttons->link->url, server().url("/events/harbour-lights"));
    EXPECT_EQ(s.landing->buttons->enterEvent, "Enter Event");
    EXPECT_EQ(s.pre->supported, "The festival starts soon.");
    EXPECT_EQ(s.preShow->text2, "Starts in minutes");
    EXPECT_EQ(s.startedLiveUnsupported->text1, "Not available in your area");
    EXPECT_EQ(s.startedNoBackstage->nonSupported, "Not on this device");
    EXPECT_EQ(s.endLiveContinueBackstage->visitSiteContinueBackstageExitEvent, "Stay backstage or leave");
    EXPECT_EQ(s.continueLiveEndBackstage->visitSiteContinueUnsupported, "Visit the site");
    EXPECT_TRUE(s.endUnsupported && s.endUnauth && s.endBackstageUnsupported);
    EXPECT_FALSE(s.endLiveUnauth);
    EXPECT_FALSE(s.endLiveUnsupported);
}

TEST_F(VPLayoutServiceTest, EventVariants) {
    // A bare event keeps only its id attribute, and every optional part stays unset.
    auto bare = eventOf("<event id=\"e\"/>");
    EXPECT_EQ(bare->eventId, "e");
    EXPECT_FALSE(bare->images || bare->sections || bare->eventStart || bare->title);

    auto dated =
        eventOf("<event><start>Sat, 14 Feb 2015 20:00:00 EST</start><end>tomorrow</end><title>T</title></event>");
    ASSERT_TRUE(dated->eventStart);
    // 20:00 EST is 01:00 UTC on 15 Feb 2015, which is 1423962000 seconds. An end that is not a
    // date stays unset.
    EXPECT_DOUBLE_EQ(dated->eventStart->timeIntervalSince1970(), 1423962000.0);
    EXPECT_FALSE(dated->eventEnd);
    EXPECT_EQ(dated->title, "T");

    // Empty images and section elements still create objects whose fields stay unset. Of two pre
    // sections, only the first is read.
    auto parts = eventOf(
        "<event><images/><sections><endUnsupported/><endLiveUnauth/><pre><supported>a</supported></pre>"
        "<pre><supported>b</supported></pre><landing><buttons/></landing></sections></event>");
    ASSERT_TRUE(parts->images);
    EXPECT_FALSE(parts->images->logo);
    EXPECT_TRUE(parts->sections->endUnsupported);
    EXPECT_FALSE(parts->sections->endUnsupported->buttons);
    EXPECT_FALSE(parts->sections->endUnauth);
    EXPECT_FALSE(parts->sections->endLiveUnauth);
    EXPECT_EQ(parts->sections->pre->supported, "a");
    ASSERT_TRUE(parts->sections->landing->buttons);
    EXPECT_FALSE(parts->sections->landing->buttons->ok || parts->sections->landing->buttons->link);
    // getButtons returns an object even when its first argument is null.
    EXPECT_TRUE(VPLayoutService::getButtons(nullptr, *VPSimpleXML::initWithData(std::string_view("<a/>"))));
}

TEST_F(VPLayoutServiceTest, ReplyVariants) {
    // Module count comes from the attribute even though five module elements follow. Non-module
    // children, comments and deeplinks nested under other elements are skipped, and only image
    // elements count as background images.
    auto l = parseLayout(
                 "<layout><modules count=\"3\"><module id=\"a\"><images><!-- c --><img/></images></module><other/>"
                 "<module id=\"b\"/><module id=\"c\"/><module id=\"d\"/><module id=\"e\"/></modules>"
                 "<metadata/><style><background><images><image/><picture/></images></background></style>"
                 "<x><deeplink/></x><deeplink/><show/><video><airtime>Mon, 05 Jan 2015 20:00:00 EST</airtime></video>"
                 "</layout>")
                 .as<VPLayout>();
    EXPECT_EQ(l->moduleCount, 3);
    EXPECT_EQ(l->modules.size(), 5u);
    EXPECT_EQ(l->modules[0]->images.size(), 1u);  // a comment is no image
    EXPECT_EQ(l->metadata->metaDescription, "");
    EXPECT_EQ(l->backgroundImages.size(), 1u);
    EXPECT_FALSE(l->backgroundColor);
    EXPECT_EQ(l->deeplinks.size(), 1u);
    // A missing title reads as empty text, while a missing background color stays unset.
    EXPECT_EQ(l->title, "");
    ASSERT_TRUE(l->show);
    // An empty show element still gets a social object with no accounts, but no seasons.
    EXPECT_TRUE(l->show->social && l->show->social->accounts.empty());
    EXPECT_FALSE(l->show->seasons);
    // 20:00 EST on 5 Jan 2015 is 01:00 UTC on 6 Jan, which is 1420506000 seconds.
    EXPECT_DOUBLE_EQ(l->episode->airDate->timeIntervalSince1970(), 1420506000.0);
    EXPECT_FALSE(l->metadata == nullptr);
    // An empty metadata element gives a metadata object, but no element at all gives none.
    EXPECT_FALSE(parseLayout("<layout/>").as<VPLayout>()->metadata);

    auto notXML = parseLayout("layout");
    // Parse failures use code 2007, and an empty body gets its own message.
    EXPECT_EQ(notXML.error->code, 2007);
    EXPECT_EQ(notXML.message, "Parse failure of Layout response");
    auto empty = parseLayout("");
    EXPECT_EQ(empty.message, "data returned in the response is nil");
}

TEST_F(VPLayoutServiceTest, ErrorStatus) {
    devserver::Fault fault;
    fault.status = 404;
    server().addFault(kLayout, fault);
    auto outcome = layout(std::string("home"));
    ASSERT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->error->code, 2007);
    // An error status fails with code 2007. The message is the request URL followed by the status,
    // without authlevel because none was given.
    EXPECT_EQ(outcome->message, server().url("/api/ws/presentation/v1/layout?brand=001&device=003&type=home") + "404");
}
