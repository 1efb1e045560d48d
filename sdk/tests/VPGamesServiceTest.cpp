/*
 * Checks the games service end to end. The fixture's game() fills the path template with brand
 * 001, device 003 and an optional id or show, waits for the one callback and returns the outcome.
 * parseGame() feeds a raw body straight to the service's response parser. The tests compare the
 * parsed fields of a canned game, a lookup that matches nothing, and hand-written XML variants.
 */
#include <gtest/gtest.h>

#include "sdk/services/VPGamesService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

using Text = std::optional<std::string>;

class VPGamesServiceTest : public ContentTest {
  protected:
    std::shared_ptr<Outcome<ns::Ref<VPGame>>> game(Text id, Text show) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPGame>>>();
        // The service fills the %BRAND%, %DEVICE%, %GAMEID% and %SHOW% slots. An absent id becomes
        // -1 in the path, so a lookup by show SH1005 ends in 001/003/-1/SH1005.
        service<VPGamesService>("/vp2/ws/s/contents/2020/games/%BRAND%/%DEVICE%/%GAMEID%/%SHOW%")
            ->gameWithBrand("001", "003", id, show, outcome->success(), outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
};

Parsed parseGame(const std::string& body) {
    return parseWith<VPGamesService>(body, [](VPGamesService& s, const auto& d) { return s.parseGamesResponse(d); });
}

}  // namespace

TEST_F(VPGamesServiceTest, GameByIdOrShow) {
    auto byShow = game(std::nullopt, std::string("SH1005"));
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2020/games/*"), "/vp2/ws/s/contents/2020/games/001/003/-1/SH1005");
    const auto& g = *byShow->value;
    EXPECT_EQ(g.gameID, "GM2002");
    EXPECT_EQ(g.type, "arcade");
    EXPECT_EQ(g.accessLevel, "1");
    EXPECT_EQ(g.adTargetQivdvasCVideo, "game-GM2002");
    EXPECT_EQ(g.adTargetFreewheelCid, "fw-GM2002");
    EXPECT_EQ(g.assetLang, "en");  // the first asset only
    EXPECT_EQ(g.assetFormat, "html5");
    EXPECT_EQ(g.configURL, server().url("/games/GM2002/config.json"));
    EXPECT_EQ(g.orientation, "portrait");
    EXPECT_FALSE(g.sponsored);
    ASSERT_EQ(g.thumbnails.size(), 2u);
    EXPECT_EQ(g.thumbnails[1]->width, "640");
    EXPECT_FALSE(g.thumbnails[1]->quality);
    EXPECT_EQ(g.genericCVideo, "game-GM2002");
    EXPECT_EQ(g.title, "Relay Run");
    EXPECT_TRUE(game(std::string("GM2001"), std::nullopt)->value->sponsored);

    // An unknown id with an empty show still counts as one success, but it yields a game with no
    // id and no thumbnails rather than a failure.
    auto missing = game(std::string("nope"), std::string(""));
    ASSERT_EQ(missing->successes, 1);
    EXPECT_FALSE(missing->value->gameID);
    EXPECT_TRUE(missing->value->thumbnails.empty());

    // Upper-case TRUE does not read as sponsored. Only thumbnail elements are collected, so the
    // stray image element leaves a count of two.
    auto variant =
        parseGame(
            "<games><game><adtarget><freewheel><cid>c</cid></freewheel></adtarget><sponsored>TRUE</sponsored>"
            "<thumbnails><thumbnail>a</thumbnail><image>x</image><thumbnail>b</thumbnail></thumbnails>"
            "</game></games>")
            .as<VPGame>();
    EXPECT_FALSE(variant->adTargetQivdvasCVideo);
    EXPECT_EQ(variant->adTargetFreewheelCid, "c");
    EXPECT_FALSE(variant->sponsored);
    EXPECT_EQ(variant->thumbnails.size(), 2u);
    // A body that is not XML comes back as a parse-failure message instead of a game.
    EXPECT_EQ(parseGame("x").message, "Parse failure of Games response");
}
