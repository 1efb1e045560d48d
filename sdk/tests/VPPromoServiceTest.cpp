/*
 * Tests the promo service in two ways: through a full request to the test server, and through its
 * parser alone. The fixture's promo helper sends one promoWithBrand request with brand "001" and
 * device "003", then waits for the shared outcome. parsePromo hands a raw body straight to
 * parsePromoResponse and skips the network. The tests check the URL filled in from the path
 * template, the fields of the parsed VPPromo, and the error reported for a body that is not XML.
 */
#include <gtest/gtest.h>

#include "sdk/services/VPPromoService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

using Text = std::optional<std::string>;
const Text none = std::nullopt;

class VPPromoServiceTest : public ContentTest {
  protected:
    // The outcome is built on the heap and returned after finish, so callers can read its
    // successes, failures, value and error. A finish that never completes is only recorded with
    // EXPECT_TRUE, so the caller's own ASSERT on successes is what stops the test.
    std::shared_ptr<Outcome<ns::Ref<VPPromo>>> promo(const std::string& pathTemplate, Text video, Text playlist,
                                                     Text access) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPPromo>>>();
        service<VPPromoService>(pathTemplate)
            ->promoWithBrand("001", "003", video, playlist, access, outcome->success(), outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
};

// Runs only the parsing step on the given body, so odd or broken documents can be tried without
// the test server.
Parsed parsePromo(const std::string& body) {
    return parseWith<VPPromoService>(body, [](VPPromoService& s, const auto& d) { return s.parsePromoResponse(d); });
}

}  // namespace

TEST_F(VPPromoServiceTest, BothSpellingsOfTheVideoPlaceholderAreFilled) {
    struct Case {
        const char* name;
        const char* pathTemplate;
        Text video, playlist, access;
        const char* target;
    };
    // The template may spell the video slot as %VIDEOID% or %VIDEO%, and both are filled. An
    // absent id and an empty one both become -1: in the second case the video is none and the
    // playlist is "", and both segments read -1. A placeholder that appears twice is filled each
    // time. A space in a value is sent as %20.
    std::vector<Case> cases = {
        {"built-in spelling", "/vp2/ws/presentation/2013/promo/%BRAND%/%DEVICE%/%VIDEOID%/%PLAYLISTID%/%ACCESSLEVEL%",
         "E10010208", "PL-SH1001", "0", "/vp2/ws/presentation/2013/promo/001/003/E10010208/PL-SH1001/0"},
        {"short spelling", "/vp2/ws/presentation/2013/promo/%BRAND%/%DEVICE%/%VIDEO%/%PLAYLISTID%/%ACCESSLEVEL%", none,
         "", "1", "/vp2/ws/presentation/2013/promo/001/003/-1/-1/1"},
        {"twice", "/vp2/ws/presentation/2013/promo/%BRAND%/%BRAND%/%VIDEO%/x/y", "a b", none, none,
         "/vp2/ws/presentation/2013/promo/001/001/a%20b/x/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the journal first means onlyRequest sees just this case's request, not the one
        // from the case before it.
        server().clearJournal();
        promo(c.pathTemplate, c.video, c.playlist, c.access);
        EXPECT_EQ(onlyRequest("/vp2/ws/presentation/2013/promo/*"), c.target);
    }
}

TEST_F(VPPromoServiceTest, EndCardAndTuneIn) {
    auto outcome = promo("/vp2/ws/presentation/2013/promo/%BRAND%/%DEVICE%/%VIDEOID%/%PLAYLISTID%/%ACCESSLEVEL%",
                         std::string("E10010206"), std::string("PL-SH1001"), std::string("0"));
    // The outcome must have reported exactly one success before its value can be dereferenced
    // below.
    ASSERT_EQ(outcome->successes, 1);
    const auto& p = *outcome->value;
    EXPECT_EQ(p.type, "ec");
    EXPECT_EQ(p.duration, 15);
    ASSERT_EQ(p.trackers.size(), 1u);
    EXPECT_EQ(p.trackers[0]->vendor, "quorlo");
    EXPECT_EQ(p.trackers[0]->clicks[0]->type, "endcard");
    EXPECT_EQ(p.trackers[0]->starts.size(), 1u);
    ASSERT_EQ(p.events.size(), 1u);
    EXPECT_EQ(p.events[0]->path, server().url("/beacon/promo/event?v=E10010206"));
    // Only the first of the three more-videos entries is checked in detail; the list size shows
    // all of them were kept.
    ASSERT_EQ(p.moreVideos.size(), 3u);
    const auto& more = *p.moreVideos[0];
    EXPECT_EQ(more.mediaId, "E10010208");
    EXPECT_EQ(more.mediaType, "lf");
    EXPECT_EQ(more.accessLevel, 0);
    EXPECT_FLOAT_EQ(more.mediaDuration, 2648.f);
    ASSERT_TRUE(more.episode);
    EXPECT_EQ(more.episode->episodenumber, "8");
    EXPECT_EQ(more.episode->showTitle, "The Harbour");
    EXPECT_TRUE(more.episode->airDate);
    EXPECT_EQ(more.episode->episodeImages.size(), 1u);
    ASSERT_TRUE(p.nextVideo);
    EXPECT_EQ(p.nextVideo->videoID, "E10010208");
    EXPECT_EQ(p.nextVideo->playlistID, "PL-SH1001");
    EXPECT_EQ(p.nextVideo->duration, "2648");  // kept as text
    EXPECT_EQ(p.nextVideo->thumbnails.size(), 1u);
    ASSERT_TRUE(p.widget && p.widget->asset);
    EXPECT_EQ(p.widget->widgetID, "W-endcard");
    EXPECT_EQ(p.widget->vars, "video=E10010206");
    ASSERT_TRUE(p.tunein);
    EXPECT_EQ(p.tunein->duration, 5);
    EXPECT_EQ(p.tunein->tunein, "5");
    EXPECT_EQ(p.tunein->logos.size(), 2u);
    EXPECT_FALSE(p.tunein->logos[0]->quality);
}

TEST_F(VPPromoServiceTest, PromoVariants) {
    // A promos element with no children still parses to a promo, with no type and empty lists,
    // rather than to a failure.
    auto empty = parsePromo("<promos/>").as<VPPromo>();
    EXPECT_FALSE(empty->type);
    EXPECT_TRUE(empty->trackers.empty() && empty->moreVideos.empty());

    // The promo fields come from the child typed "ec" and the tune-in from the child typed
    // "tunein". The elements typed "other" or untyped, and the comment, add nothing. The tune-in
    // logos still count two with a comment between them, so comments are skipped there. The
    // thumbnails list holds two children but yields one episode image.
    auto p =
        parsePromo(
            "<promos><x type=\"other\"/><y/><!-- c --><z type=\"ec\"><analytics><tracker vendor=\"v\"/></analytics>"
            "<morevideos><video id=\"m\"><airdate>Tue, 10 Mar 2015 21:00:00 EDT</airdate><thumbnails><thumbnail/>"
            "<image/></thumbnails></video><video><airdate></airdate></video></morevideos>"
            "<nextvideo><airdate>someday</airdate></nextvideo><widget/></z>"
            "<t type=\"tunein\"><logos><a/><!-- c --><b/></logos></t></promos>")
            .as<VPPromo>();
    EXPECT_EQ(p->type, "ec");
    // No duration in the body leaves the duration at 0.
    EXPECT_EQ(p->duration, 0);
    ASSERT_EQ(p->trackers.size(), 1u);
    EXPECT_EQ(p->trackers[0]->clicks.size(), 1u);
    // A tracker with no click children still gets one click entry, with no path, and one end
    // entry.
    EXPECT_FALSE(p->trackers[0]->clicks[0]->path);
    EXPECT_EQ(p->trackers[0]->ends.size(), 1u);
    ASSERT_EQ(p->moreVideos.size(), 2u);
    // The airdate text carries its zone abbreviation, and it is converted to seconds since 1970
    // with that zone applied.
    EXPECT_DOUBLE_EQ(p->moreVideos[0]->episode->airDate->timeIntervalSince1970(), 1426035600.0);
    EXPECT_EQ(p->moreVideos[0]->episode->episodeImages.size(), 1u);
    // An empty airdate element gives no date at all. The next video's airdate, by contrast, is
    // kept as raw text even when it cannot be read as a date.
    EXPECT_FALSE(p->moreVideos[1]->episode->airDate);
    EXPECT_EQ(p->nextVideo->airDate, "someday");
    // A widget element with no children still gets an asset object, but that asset has no path.
    ASSERT_TRUE(p->widget->asset);
    EXPECT_FALSE(p->widget->asset->path);
    EXPECT_EQ(p->tunein->logos.size(), 2u);
    EXPECT_FALSE(p->tunein->tunein);

    // A body that is not XML fails with error code 2009 and a fixed message, unlike the showlist
    // parser, which returns an empty list.
    auto notXML = parsePromo("{}");
    EXPECT_EQ(notXML.error->code, 2009);
    EXPECT_EQ(notXML.message, "Parse failure of Promo response");
}
