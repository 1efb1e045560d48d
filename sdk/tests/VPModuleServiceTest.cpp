/*
 * Checks VPModuleService in two ways: through requests to the test server's module endpoint, and
 * by feeding XML bodies straight to its parser. The fixture's module helper calls moduleWithBrand
 * with brand 001 and device 003, passes a few positional options and waits on the Outcome. element
 * then casts the parsed module's element to the kind a test expects. parseModule and tilegroupOf
 * make no request. They store callbacks on an exposed service and call parseModuleResponse on a
 * string, so each XML variant can be checked alone. The tests cover query building and escaping,
 * each element kind, paging and filters, failure codes, and answering again from a fresh reply.
 */
#include <gtest/gtest.h>

#include "sdk/services/VPModuleService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

// %ID% is replaced by the module id. When the id is absent or empty, the path ends in -1.
const char* kModule = "/api/ws/presentation/v1/module/%ID%";
using Text = std::optional<std::string>;
// Stands for an absent option in the long positional argument lists below.
const Text none = std::nullopt;

class VPModuleServiceTest : public ContentTest {
  protected:
    // Passes only id, type, show, start, size, season and playlist through. Every other option of
    // moduleWithBrand stays absent.
    std::shared_ptr<Outcome<ns::Ref<VPModule>>> module(Text id, Text type, Text show = none, Text season = none,
                                                       Text playlist = none, Text start = none, Text size = none) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPModule>>>();
        service<VPModuleService>(kModule)->moduleWithBrand("001", "003", id, type, none, show, none, none, none, none,
                                                           none, start, size, none, none, none, season, playlist, none,
                                                           outcome->success(), outcome->failure());
        // A false finish is recorded as a test failure, but the outcome is still returned so the
        // caller can inspect it.
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
    template <class T>
    ns::Ref<T> element(const std::shared_ptr<Outcome<ns::Ref<VPModule>>>& outcome) {
        EXPECT_EQ(outcome->successes, 1);
        // Null when the call failed or the element is of another kind. Callers check it with
        // ASSERT_TRUE before using it.
        return outcome->value ? std::dynamic_pointer_cast<T>(outcome->value->element) : nullptr;
    }
};

// The callbacks hold parsed by reference. They are only valid while this function runs, so
// anything they record must happen during parseModuleResponse.
Parsed parseModule(const std::string& body) {
    auto service = exposedService<VPModuleService>();
    // Logo checking is off so the parsed result stays as parsed. The slideshow test shows that a
    // logo check changes slides afterwards.
    service->setChecksLogos(false);
    Parsed parsed;
    service->storeCallbacks([&](const ns::Value& v) { parsed.value = v; },
                            [&](const ns::Error& e, const std::string& m) {
                                parsed.error = e;
                                parsed.message = m;
                            });
    parsed.returned = service->parseModuleResponse(ns::Data::fromString(body));
    return parsed;
}

// Wraps the inner XML in a module's tilegroup with the given attributes. Returns null if parsing
// failed or produced another element.
ns::Ref<VPTilegroup> tilegroupOf(const std::string& inner, const std::string& attrs = "") {
    auto module = parseModule("<module><tilegroup " + attrs + ">" + inner + "</tilegroup></module>").as<VPModule>();
    return module ? std::dynamic_pointer_cast<VPTilegroup>(module->element) : nullptr;
}

}  // namespace

TEST_F(VPModuleServiceTest, QueryIsBuiltFromThePresentValuesEscapedOnce) {
    struct Case {
        const char* name;
        std::function<void(VPModuleService&, VPModuleService::ModuleSuccess, VPOrvelVexloService::Failure)> call;
        const char* target;
    };
    // Returns a call in which only brand, id, type, start, size, offset and show vary.
    auto call = [](Text brand, Text id, Text type, Text start, Text size, Text offset, Text show) {
        return [=](VPModuleService& s, auto ok, auto fail) {
            s.moduleWithBrand(brand, none, id, type, none, show, none, none, none, none, none, start, size, none, none,
                              offset, none, none, none, ok, fail);
        };
    };
    // Absent and empty values are both left out of the query, and an absent or empty id becomes
    // -1. Present values are percent-escaped once: + becomes %2B while - stays. An & or = inside a
    // value is escaped, so it cannot start a new parameter.
    std::vector<Case> cases = {
        {"nothing", call(none, none, none, none, none, none, none), "/api/ws/presentation/v1/module/-1"},
        {"empty values", call("", "", "", "", "", "", ""), "/api/ws/presentation/v1/module/-1"},
        {"paging", call("b", "tg-latest-episodes", "tilegroup", "0", "9", none, none),
         "/api/ws/presentation/v1/module/tg-latest-episodes?brand=b&type=tilegroup&start=0&size=9"},
        {"offset east", call(none, "m", none, none, none, "+0100", none),
         "/api/ws/presentation/v1/module/m?offset=%2B0100"},
        {"offset west", call(none, "m", none, none, none, "-0500", none),
         "/api/ws/presentation/v1/module/m?offset=-0500"},
        {"a value with & and =", call(none, "m", none, none, none, none, "a&type=x"),
         "/api/ws/presentation/v1/module/m?show=a%26type%3Dx"},
        {"an id with a slash", call(none, "a/b", none, none, none, none, none), "/api/ws/presentation/v1/module/a%2Fb"},
        {"schedule entry",
         [](VPModuleService& s, auto ok, auto fail) {
             // The schedule call adds type=schedule by itself. Its query order is brand, device,
             // type, authlevel, affiliate, starttime, endtime, offset.
             s.scheduleModuleWithBrand("001", "003", std::string("tg-schedule"), std::string("0"), std::string("KQRL"),
                                       std::string("201503020900"), std::string("201503022100"), std::string("-0500"),
                                       ok, fail);
         },
         "/api/ws/presentation/v1/module/tg-schedule?brand=001&device=003&type=schedule&authlevel=0&affiliate=KQRL&"
         "starttime=201503020900&endtime=201503022100&offset=-0500"},
        {"dictionary entry",
         [](VPModuleService& s, auto ok, auto fail) {
             // The path id is taken from the second argument, not from moduleID. moduleType and
             // accessLevel are sent as type and authlevel.
             s.moduleWithParams(ns::Dictionary{{"moduleID", "x"}, {"moduleType", "tilegroup"}, {"accessLevel", "1"}},
                                std::string("tg-all-shows"), ok, fail);
         },
         "/api/ws/presentation/v1/module/tg-all-shows?type=tilegroup&authlevel=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal is cleared so that onlyRequest sees just this case's request.
        server().clearJournal();
        auto outcome = std::make_shared<Outcome<ns::Ref<VPModule>>>();
        c.call(*service<VPModuleService>(kModule), outcome->success(), outcome->failure());
        EXPECT_TRUE(finish(outcome));
        EXPECT_EQ(onlyRequest("/api/ws/presentation/v1/module/*"), c.target);
    }
}

TEST_F(VPModuleServiceTest, MenuAndFooter) {
    auto outcome = module(std::string("menu-main"), std::string("menu"));
    EXPECT_EQ(outcome->value->moduleType, "menu");
    EXPECT_EQ(outcome->value->moduleTitle, "Menu");
    EXPECT_EQ(outcome->value->moduleAccent, "#1e6fa8");
    // items[1] is the shows entry. It has status 1, an internal link whose target is shows, and
    // one image.
    auto menu = element<VPMenu>(outcome);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 5u);
    EXPECT_EQ(menu->items[1]->menuID, "shows");
    EXPECT_EQ(menu->items[1]->status, 1);
    EXPECT_EQ(menu->items[1]->menuLink->target, "shows");
    EXPECT_FALSE(menu->items[1]->menuLink->external);
    EXPECT_EQ(menu->items[1]->menuItemImages.size(), 1u);
    // Unlike the menu's link, this footer item's link is external.
    auto footer = element<VPFooter>(module(std::string("footer-main"), std::string("footer")));
    ASSERT_TRUE(footer);
    EXPECT_TRUE(footer->items[0]->footerLink->external);
    EXPECT_EQ(footer->items[0]->footerID, "about");
}

TEST_F(VPModuleServiceTest, SlideShowAndItsLogoCheck) {
    auto slideshow = element<VPSlideshow>(module(std::string("slideshow-home"), std::string("slideshow")));
    ASSERT_TRUE(slideshow);
    EXPECT_TRUE(slideshow->autoplay);
    EXPECT_TRUE(slideshow->loop);
    EXPECT_EQ(slideshow->slideDelay, 5000);
    EXPECT_EQ(slideshow->slideDelayUnit, "millisecond");
    EXPECT_EQ(slideshow->slideshowType, "hero");
    ASSERT_EQ(slideshow->slides.size(), 5u);
    auto first = slideshow->slides[0];
    EXPECT_EQ(first->position, 1);
    EXPECT_EQ(first->playbackType, "autoplay");
    EXPECT_TRUE(first->episode && first->episode->airDate);
    EXPECT_EQ(first->game->gameID, "GM2001");
    EXPECT_EQ(first->slideLink->linkID, "SH1001");
    auto broken = slideshow->slides[2];  // its show's logo address answers with text
    ASSERT_TRUE(broken->show->logo);
    EXPECT_EQ(broken->show->logo->width, "300");

    // The logo check runs after parsing. The broken logo is dropped, and its show's title fills
    // the slide title. The good logo stays, and the slide title and show title are cleared. This
    // waits until both changes are in place.
    EXPECT_TRUE(ns::testing::runUntil([&] { return !first->title && !broken->show->logo; }));
    EXPECT_FALSE(first->show->title);
    EXPECT_TRUE(first->show->logo);
    EXPECT_EQ(broken->title, "Theatre of Tides");
    EXPECT_EQ(broken->show->title, "Theatre of Tides");
}

TEST_F(VPModuleServiceTest, TileGroupPagingAndFilters) {
    // Requested with show SH1005, season 2, start 2 and size 3. The reply holds 3 of 9 tiles and a
    // season filter with its second value selected.
    auto episodes =
        element<VPTilegroup>(module(std::string("tg-show-episodes"), std::string("tilegroup"), std::string("SH1005"),
                                    std::string("2"), none, std::string("2"), std::string("3")));
    ASSERT_TRUE(episodes);
    EXPECT_EQ(episodes->tileCount, 3);
    EXPECT_EQ(episodes->tileTotal, 9);
    EXPECT_TRUE(episodes->pagination);
    EXPECT_EQ(episodes->playlistID, "PL-SH1005");
    EXPECT_EQ(episodes->portraitFloat, "left");
    ASSERT_EQ(episodes->tiles.size(), 3u);
    EXPECT_EQ(episodes->tiles[0]->episode->episodeID, "E10050203");
    EXPECT_EQ(episodes->tiles[0]->episode->seasonnumber, "2");
    EXPECT_FLOAT_EQ(episodes->tiles[0]->episode->duration, 2643.f);
    ASSERT_TRUE(episodes->filters);
    EXPECT_EQ(episodes->filters->type, "season");
    ASSERT_EQ(episodes->filters->filters.size(), 3u);
    EXPECT_TRUE(episodes->filters->filters[1]->selected);
    EXPECT_EQ(episodes->filters->filters[1]->value, "2");

    // Requested with the extras playlist. The selected filter carries nested filters whose type is
    // absent.
    auto clips = element<VPTilegroup>(module(std::string("tg-show-clips"), std::string("tilegroup"),
                                             std::string("SH1009"), none, std::string("extras")));
    ASSERT_TRUE(clips);
    EXPECT_EQ(clips->tiles.size(), 4u);
    EXPECT_EQ(clips->tiles[0]->type, "clip");
    ASSERT_EQ(clips->filters->filters.size(), 2u);
    EXPECT_TRUE(clips->filters->filters[1]->selected);
    ASSERT_TRUE(clips->filters->filters[1]->filters);
    EXPECT_FALSE(clips->filters->filters[1]->filters->type);
    EXPECT_EQ(clips->filters->filters[1]->filters->filters.size(), 2u);

    auto shows = element<VPTilegroup>(module(std::string("tg-featured-shows"), std::string("tilegroup")));
    ASSERT_EQ(shows->tiles.size(), 12u);
    EXPECT_EQ(shows->tiles[4]->show->lfCount, 25);
    EXPECT_EQ(shows->tiles[4]->show->sfCount, 4);
    EXPECT_FALSE(shows->tiles[4]->show->logo);
    // A clip-channel tile keeps its count as text, "5", and names its playlist.
    auto channels = element<VPTilegroup>(module(std::string("tg-clip-channels"), std::string("tilegroup")));
    ASSERT_TRUE(channels->tiles[0]->clipChannel);
    EXPECT_EQ(channels->tiles[0]->clipChannel->count, "5");
    EXPECT_EQ(channels->tiles[0]->clipChannel->playlist, "PL-SH1001-highlights");
}

TEST_F(VPModuleServiceTest, ScheduleModule) {
    auto outcome = std::make_shared<Outcome<ns::Ref<VPModule>>>();
    service<VPModuleService>(kModule)->scheduleModuleWithBrand(
        "001", "003", std::string("tg-schedule"), none, std::string("KQSF"), std::string("201503021800"),
        std::string("201503030000"), std::string("-0800"), outcome->success(), outcome->failure());
    // The comma operator runs finish before element reads the outcome.
    auto group = element<VPTilegroup>((finish(outcome), outcome));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->type, "schedule");
    ASSERT_EQ(group->tiles.size(), 5u);
    EXPECT_EQ(group->tiles[0]->type, "schedule");
    EXPECT_EQ(group->tiles[0]->episode->showID, "SH1003");
}

TEST_F(VPModuleServiceTest, ElementVariants) {
    struct Case {
        const char* name;
        std::string attrs, inner;
        std::function<void(const VPTilegroup&)> check;
    };
    // Of these three spellings, only True reads as pagination on. TRUE and yes both read as off.
    std::vector<Case> cases = {
        {"pagination TRUE", "pagination=\"TRUE\"", "", [](const VPTilegroup& g) { EXPECT_FALSE(g.pagination); }},
        {"pagination yes", "pagination=\"yes\"", "", [](const VPTilegroup& g) { EXPECT_FALSE(g.pagination); }},
        {"pagination True", "pagination=\"True\"", "", [](const VPTilegroup& g) { EXPECT_TRUE(g.pagination); }},
        {"count only", "", "<tiles count=\"9\"/>",
         [](const VPTilegroup& g) {
             EXPECT_EQ(g.tileCount, 9);
             EXPECT_EQ(g.tileTotal, 9);
             EXPECT_FALSE(g.title);  // unlike the module title, no empty string
         }},
        {"count and total", "", "<tiles count=\"9\" total=\"40\"/>",
         [](const VPTilegroup& g) {
             EXPECT_EQ(g.tileCount, 9);
             EXPECT_EQ(g.tileTotal, 40);
         }},
        {"neither", "", "<tiles/>",
         [](const VPTilegroup& g) {
             EXPECT_EQ(g.tileCount, 0);
             EXPECT_EQ(g.tileTotal, 0);
         }},
        {"tiles", "",
         "<tiles><item/><tile id=\"t\"><video id=\"v\"><airtime>2015-03-02</airtime><duration>1800.5</duration></video>"
         "<show id=\"s\"><logo>x</logo></show><images><!-- none --><img type=\"a\">p</img></images>"
         "<link external=\"TRUE\">l</link></tile></tiles>",
         [](const VPTilegroup& g) {
             ASSERT_EQ(g.tiles.size(), 1u);
             const auto& t = *g.tiles[0];
             EXPECT_EQ(t.episode->episodeID, "v");
             EXPECT_FALSE(t.episode->airDate);
             EXPECT_FALSE(t.episode->title);
             EXPECT_FLOAT_EQ(t.episode->duration, 1800.5f);
             EXPECT_EQ(t.show->showID, "s");
             EXPECT_FALSE(t.show->logo);  // tiles read no logo
             EXPECT_EQ(t.show->aboutTheShow, "");
             ASSERT_EQ(t.tileImages.size(), 1u);
             EXPECT_EQ(t.tileImages[0]->path, "p");
             EXPECT_FALSE(t.tileLink->external);
         }},
        {"filters three deep", "",
         "<filters type=\"t\"><filter name=\"a\" selected=\"true\"><filters type=\"x\"><filter name=\"b\">"
         "<filters><filter name=\"c\"/></filters></filter></filters></filter><other/></filters>",
         [](const VPTilegroup& g) {
             ASSERT_EQ(g.filters->filters.size(), 1u);
             const auto& a = *g.filters->filters[0];
             EXPECT_TRUE(a.selected);
             EXPECT_FALSE(a.filters->type);
             ASSERT_EQ(a.filters->filters.size(), 1u);
             EXPECT_FALSE(a.filters->filters[0]->filters);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = tilegroupOf(c.inner, c.attrs);
        ASSERT_TRUE(group);
        c.check(*group);
    }
}

TEST_F(VPModuleServiceTest, EnvelopeAndSlideVariants) {
    // A bare module has an empty title, no element and no images.
    auto bare = parseModule("<module id=\"m\"/>").as<VPModule>();
    EXPECT_EQ(bare->moduleTitle, "");
    EXPECT_FALSE(bare->element);
    EXPECT_TRUE(bare->images.empty());

    // When a module holds both a menu and a tilegroup, the tilegroup is kept.
    auto both = parseModule("<module><menu/><tilegroup/></module>").as<VPModule>();
    EXPECT_TRUE(std::dynamic_pointer_cast<VPTilegroup>(both->element));

    // Only lower-case on reads as status 1; ON and 1 read as 0. The unknown x child adds no item,
    // and an item without a link has none.
    auto menu = std::dynamic_pointer_cast<VPMenu>(
        parseModule("<module><menu><item status=\"ON\"/><item status=\"1\"/><item status=\"on\"/><x/></menu></module>")
            .as<VPModule>()
            ->element);
    ASSERT_EQ(menu->items.size(), 3u);
    EXPECT_EQ(menu->items[0]->status + menu->items[1]->status, 0);
    EXPECT_EQ(menu->items[2]->status, 1);
    EXPECT_FALSE(menu->items[2]->menuLink);

    // autoplay with text true reads as false, while loop with 1 reads as true. With no unit given,
    // slideDelayUnit stays absent. Position 3rd reads as 3 and x reads as 0.
    auto slides = std::dynamic_pointer_cast<VPSlideshow>(
        parseModule("<module><slideshow><autoplay>true</autoplay><loop>1</loop><delay>5</delay><slides>"
                    "<slide><pos>3rd</pos></slide><slide><pos>x</pos></slide></slides></slideshow></module>")
            .as<VPModule>()
            ->element);
    EXPECT_FALSE(slides->autoplay);
    EXPECT_TRUE(slides->loop);
    EXPECT_FALSE(slides->slideDelayUnit);
    EXPECT_EQ(slides->slides[0]->position, 3);
    EXPECT_EQ(slides->slides[1]->position, 0);

    // Both links are kept. external="true" reads as true here, but the id attribute is not read
    // into linkID.
    auto surprise = std::dynamic_pointer_cast<VPSurpriseMe>(
        parseModule("<module><surpriseme><images><img/></images><link id=\"x\" external=\"true\">a</link>"
                    "<link>b</link></surpriseme></module>")
            .as<VPModule>()
            ->element);
    ASSERT_EQ(surprise->links.size(), 2u);
    EXPECT_TRUE(surprise->links[0]->external);
    EXPECT_FALSE(surprise->links[0]->linkID);
    EXPECT_EQ(surprise->surpriseMeImages.size(), 1u);
}

TEST_F(VPModuleServiceTest, Failures) {
    // An unterminated tag fails with code 2008, and the same text serves as both message and
    // reason.
    auto notXML = parseModule("<module");
    ASSERT_TRUE(notXML.error);
    EXPECT_EQ(notXML.error->code, 2008);
    EXPECT_EQ(notXML.message, "Parse failure of Module response");
    EXPECT_EQ(notXML.reason(), "Parse failure of Module response");

    // A 404 fails with the request URL followed by the status. The URL's query holds only the
    // present brand and device.
    auto unknown = module(std::string("no-such-module"), none);
    ASSERT_EQ(unknown->failures, 1);
    EXPECT_EQ(unknown->message,
              server().url("/api/ws/presentation/v1/module/no-such-module?brand=001&device=003") + "404");

    // For any module path the server now returns a malformed body. The returned id lets the test
    // remove it afterwards.
    devserver::Fault malformed;
    malformed.breakage = devserver::Fault::Break::MalformedBody;
    auto id = server().addFault("/api/ws/presentation/v1/module/*", malformed);
    auto cut = module(std::string("menu-main"), none);
    ASSERT_EQ(cut->failures, 1);
    EXPECT_EQ(cut->message, "Parse failure of Module response");
    server().removeFault(id);
    // The malformed reply was not kept: the next call asks again and succeeds.
    server().clearJournal();
    EXPECT_EQ(module(std::string("menu-main"), none)->successes, 1);
    EXPECT_EQ(server().requests("/api/ws/presentation/v1/module/*").size(), 1u);
}

TEST_F(VPModuleServiceTest, AFreshReplyIsParsedBeforeTheCallReturns) {
    // A first successful call stores the footer reply.
    module(std::string("footer-main"), none);
    server().clearJournal();
    // An Outcome on the stack is enough here, because the callbacks have already run when
    // moduleWithBrand returns.
    Outcome<ns::Ref<VPModule>> second;
    service<VPModuleService>(kModule)->moduleWithBrand("001", "003", std::string("footer-main"), none, none, none, none,
                                                       none, none, none, none, none, none, none, none, none, none, none,
                                                       none, second.success(), second.failure());
    // The repeat call succeeded from the kept reply before returning, with no finish run and no
    // request recorded.
    EXPECT_EQ(second.successes, 1);
    EXPECT_TRUE(server().requests("/api/ws/presentation/v1/module/*").empty());
}
