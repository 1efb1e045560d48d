/*
 * Tests the distributor and MVPD picker services against the test server. It covers the path or
 * query each service builds from its arguments, what the parsers read from served and inline XML,
 * and the error codes on a failing status. Each fixture helper runs one call through an Outcome,
 * waits for it with finish, and returns it for inspection.
 */
#include <gtest/gtest.h>

#include "sdk/services/VPDistributorService.h"
#include "sdk/services/VPMVPDPickerService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

using Text = std::optional<std::string>;
const Text none = std::nullopt;
const char* kDistributors = "/vp2/ws/s/presentation/2018/distributors/%BRAND%/%distributorDEVICE%/%TIER%/%AFFILIATE%";
const char* kPicker = "/api/ws/presentation/v1/mvpdpicker";

class VPDistributorServiceTest : public ContentTest {
  protected:
    std::shared_ptr<Outcome<ns::Ref<VPDistributors>>> distributors(Text tier, Text affiliate) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPDistributors>>>();
        service<VPDistributorService>(kDistributors)
            ->distributorsWithBrand("001", "003", tier, affiliate, outcome->success(), outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
    std::shared_ptr<Outcome<ns::Ref<VPMVPDPicker>>> picker(Text brand, Text device, Text auth, Text id, Text type) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPMVPDPicker>>>();
        service<VPMVPDPickerService>(kPicker)->mvpdpickerWithBrand(brand, device, auth, id, type, outcome->success(),
                                                                   outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
};

}  // namespace

TEST_F(VPDistributorServiceTest, ProvidersByTier) {
    // Tier 0 and affiliate KQRL fill their placeholders exactly as given.
    auto tier0 = distributors(std::string("0"), std::string("KQRL"));
    // The built-in template's device placeholder is filled too.
    EXPECT_EQ(onlyRequest("/vp2/ws/s/presentation/2018/distributors/*"),
              "/vp2/ws/s/presentation/2018/distributors/001/003/0/KQRL");
    ASSERT_EQ(tier0->value->distributors.size(), 3u);
    // The third of the three tier-0 providers, checked field by field, including a sign-in link
    // whose URL carries a query.
    const auto& fiber = *tier0->value->distributors[2];
    EXPECT_EQ(fiber.distributorID, "P102");
    EXPECT_EQ(fiber.distributorMPVDID, "FiberLine");
    EXPECT_EQ(fiber.distributorTier, "0");
    EXPECT_EQ(fiber.distributorFWID, "fw102");
    EXPECT_EQ(fiber.name, "FiberLine & Co");
    ASSERT_EQ(fiber.thumbnails.size(), 2u);
    EXPECT_EQ(fiber.thumbnails[1]->type, "dark");
    EXPECT_EQ(fiber.link->type, "mvpd");
    EXPECT_EQ(fiber.link->target, "_self");
    EXPECT_EQ(fiber.link->value, server().url("/signin/FiberLine?a=1&b=2"));

    server().clearJournal();
    // An empty tier and an absent affiliate both become -1, and the unfiltered list has six
    // providers.
    auto all = distributors(std::string(""), std::nullopt);
    EXPECT_EQ(onlyRequest("/vp2/ws/s/presentation/2018/distributors/*"),
              "/vp2/ws/s/presentation/2018/distributors/001/003/-1/-1");
    EXPECT_EQ(all->value->distributors.size(), 6u);

    // Inline XML: elements other than distributor are skipped, and a distributor without a link
    // still gets one, with an empty value and no type. A missing name reads as empty, and
    // thumbnails count each child whatever its tag.
    auto parsed = parseWith<VPDistributorService>(
        "<d><distributor id=\"a\"/><x/><distributor id=\"b\"><thumbnails><one>1</one><two>2</two></thumbnails>"
        "</distributor></d>",
        [](VPDistributorService& s, const auto& d) { return s.parseDistributorResponse(d); });
    auto list = parsed.as<VPDistributors>();
    ASSERT_EQ(list->distributors.size(), 2u);
    ASSERT_TRUE(list->distributors[0]->link);
    EXPECT_EQ(list->distributors[0]->link->value, "");
    EXPECT_FALSE(list->distributors[0]->link->type);
    EXPECT_EQ(list->distributors[0]->name, "");
    EXPECT_EQ(list->distributors[1]->thumbnails.size(), 2u);
}

TEST_F(VPDistributorServiceTest, Picker) {
    auto outcome = picker("001", none, "1", none, "video");
    // Only the given parameters appear, in the order brand, authlevel, type.
    EXPECT_EQ(onlyRequest(kPicker), "/api/ws/presentation/v1/mvpdpicker?brand=001&authlevel=1&type=video");
    const auto& p = *outcome->value;
    EXPECT_EQ(p.context, "protected");
    EXPECT_EQ(p.type, "video");
    EXPECT_EQ(p.pickerID, "MP-video");
    EXPECT_FALSE(p.videoID);
    ASSERT_TRUE(p.image);
    EXPECT_EQ(p.image->type, "header");
    ASSERT_EQ(p.images.size(), 2u);
    EXPECT_EQ(p.images[1]->quality, "low");

    server().clearJournal();
    // An empty device string is left out like the absent values, so no query is appended at all.
    picker(none, "", none, none, none);
    EXPECT_EQ(onlyRequest(kPicker), kPicker);

    auto bare = parseWith<VPMVPDPickerService>(
        "<mvpdpicker/>", [](VPMVPDPickerService& s, const auto& d) { return s.parseMVPDPickerResponse(d); });
    EXPECT_FALSE(bare.as<VPMVPDPicker>()->image);
    EXPECT_TRUE(bare.as<VPMVPDPicker>()->images.empty());
    // For this parser, a body that is not XML is not an error; it gives a picker with no context.
    auto notXML = parseWith<VPMVPDPickerService>(
        "picker", [](VPMVPDPickerService& s, const auto& d) { return s.parseMVPDPickerResponse(d); });
    EXPECT_FALSE(notXML.error);
    EXPECT_FALSE(notXML.as<VPMVPDPicker>()->context);
}

TEST_F(VPDistributorServiceTest, ErrorStatus) {
    devserver::Fault fault;
    fault.status = 404;
    // A 404 on every path: each service reports its own code, 2010 for distributors and 2011 for
    // the picker, with the full requested URL followed by the status as the message.
    server().addFault("*", fault);
    auto list = distributors(std::string("1"), none);
    EXPECT_EQ(list->error->code, 2010);
    EXPECT_EQ(list->message, server().url("/vp2/ws/s/presentation/2018/distributors/001/003/1/-1") + "404");
    auto p = picker("001", none, none, none, none);
    EXPECT_EQ(p->error->code, 2011);
    EXPECT_EQ(p->message, server().url("/api/ws/presentation/v1/mvpdpicker?brand=001") + "404");
}
