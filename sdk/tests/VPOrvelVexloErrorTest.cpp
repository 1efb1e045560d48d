/*
 * Checks the error factories expanded from the VP_ORVELVEXLO_ERRORS macro. Each generated maker
 * must stamp the shared domain, its own code and its description, and carry the caller's text as
 * the failure reason. Further tests pin the config and geo makers and the empty-reason and
 * bare-code paths. The last test shows that the description is looked up in the main bundle's
 * default strings table; it swaps that table by pointing QUORLO_RESOURCES at a temporary
 * directory, resetting the bundle before the check and again afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/Bundle.h"
#include "sdk/VPOrvelVexloError.h"

namespace {

// One expanded entry of the error list: the numeric code, a pointer to the static maker that takes
// the failure reason, and the expected English description.
struct Row {
    long long code;
    ns::Error (*make)(std::string_view);
    const char* description;
};

// Built by expanding the error-list macro, so an entry added to the list appears here without
// editing the test; only the count check below then has to change.
const Row kRows[] = {
#define VP_ROW(code, name, description) {code, &VPOrvelVexloError::name, description},
    VP_ORVELVEXLO_ERRORS(VP_ROW)
#undef VP_ROW
};

}  // namespace

TEST(VPOrvelVexloError, EveryRowCarriesItsCodeDescriptionAndReason) {
    // Pinning the entry count makes an added or removed error fail the test instead of passing
    // silently.
    EXPECT_EQ(std::size(kRows), 54u);
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.description);
        ns::Error e = row.make("what happened");
        EXPECT_EQ(e.domain, "com.morvane.vexlo.videoplatforms.ios.orvelvexlo.VPOrvelVexloErrorDomain");
        EXPECT_EQ(e.code, row.code);
        EXPECT_EQ(e.localizedDescription(), row.description);
        EXPECT_EQ(e.localizedFailureReason(), "what happened");
    }
}

// Unlike the reason-taking makers, the geo makers take no argument and reuse their description as
// the failure reason.
TEST(VPOrvelVexloError, ConfigFailedAndTheGeoRows) {
    ns::Error config = VPOrvelVexloError::configFailed("config service failure");
    EXPECT_EQ(config.code, 1006);
    EXPECT_EQ(config.localizedDescription(), "Configuration has failed");
    EXPECT_EQ(config.localizedFailureReason(), "config service failure");

    struct Case {
        ns::Error error;
        long long code;
        const char* text;
    };
    std::vector<Case> cases = {
        {VPOrvelVexloError::geoOutsideOfUS(), 5002, "Originator is outside of United States"},
        {VPOrvelVexloError::geoUnsupportedArea(), 5005, "Originator is not in a supported area for live stream"},
        {VPOrvelVexloError::geoUnsupportedAffiliate(), 5006, "Originator is not in a supported area for affiliate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.code, c.code);
        EXPECT_EQ(c.error.localizedDescription(), c.text);
        EXPECT_EQ(c.error.localizedFailureReason(), c.text);
    }
}

TEST(VPOrvelVexloError, AbsentReasonAndBareCodes) {
    // An empty reason comes back as an empty failure reason rather than an absent one.
    EXPECT_EQ(VPOrvelVexloError::geoServiceFailed("").localizedFailureReason(), "");
    ns::Error bare = VPOrvelVexloError::errorWithErrorCode(6016);
    EXPECT_EQ(bare.domain, VPOrvelVexloError::domain());
    EXPECT_EQ(bare.code, 6016);
    // errorWithErrorCode sets only the domain and the code, so userInfo stays empty.
    EXPECT_TRUE(bare.userInfo.empty());
}

TEST(VPOrvelVexloError, DescriptionComesFromTheBundlesDefaultTable) {
    auto dir = std::filesystem::temp_directory_path() / "vperror-bundle";
    std::filesystem::create_directories(dir);
    // The key is the English description, so the maker's description is used as the lookup key and
    // this file's value replaces it.
    std::ofstream(dir / "Localizable.strings") << "\"Geo service has failed\" = \"Location lookup failed\";\n";
    // The old value is copied before setenv because the pointer getenv returns may not stay valid
    // once the environment changes.
    const char* previous = std::getenv("QUORLO_RESOURCES");
    std::string saved = previous ? previous : "";
    ::setenv("QUORLO_RESOURCES", dir.c_str(), 1);
    // Resetting makes the main bundle read the new location; the reset at the end does the same
    // for the restored value, so later tests see the normal strings.
    ns::Bundle::mainBundle().resetForTesting();

    ns::Error e = VPOrvelVexloError::geoServiceFailed("no answer");
    EXPECT_EQ(e.code, 5000);
    EXPECT_EQ(e.localizedDescription(), "Location lookup failed");
    EXPECT_EQ(e.localizedFailureReason(), "no answer");

    if (previous)
        ::setenv("QUORLO_RESOURCES", saved.c_str(), 1);
    else
        ::unsetenv("QUORLO_RESOURCES");
    ns::Bundle::mainBundle().resetForTesting();
    std::filesystem::remove_all(dir);
}
