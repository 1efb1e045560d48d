/*
 * Starts a real DevServer on a loopback port for each test, over fixture files written under the
 * test's home folder, and drives it through an httplib client. The cases cover how file fixtures,
 * routes files and in-memory fixtures are chosen, how code routes capture path segments, and how
 * faults change or break answers. They also check the journal and counters that record traffic,
 * generated PNG images, and the path-pattern matcher on its own. Each TEST_F gets a fresh server
 * from SetUp, so journal and served counts start at zero in every test.
 */
#include <httplib.h>
#include <stb_image.h>

#include <filesystem>
#include <fstream>

#include "devserver/DevServer.h"
#include "foundation/testing/Testing.h"

using devserver::DevServer;
using devserver::Fault;

namespace {

// Creates the missing parent folders first, so fixtures can sit at any depth; binary mode keeps
// the PNG-like bytes unchanged.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

class DevServerTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        data = std::filesystem::path(home()) / "data";
        // Files are laid out by method folder and path; {{BASE}} is a placeholder the server
        // replaces with its base URL in text fixtures.
        write(data / "GET/feeds/shows.xml", "<shows base=\"{{BASE}}\"><img>{{BASE}}/img/1.png</img></shows>");
        write(data / "GET/img/raw.png", "\x89PNG{{BASE}}");
        write(data / "POST/forms/submit.json", R"({"ok":true})");
        // Sits beside the method folders rather than in one, so the traversal cases below can
        // check it is never reachable.
        write(data / "secret.txt", "outside the method folders");
        // Each routes line is method, path with an optional query, file and an optional content
        // type. The cases show the query fields are matched regardless of their order, and the
        // last line catches any other query.
        write(data / "lists/videos.routes",
              "# services whose answer depends on the query\n"
              "GET /api/videos?network=a  a.json\n"
              "GET /api/videos?network=a&page=2  a2.json\n"
              "GET /api/videos  any.txt  text/x-custom\n");
        write(data / "lists/a.json", "\"a\"");
        write(data / "lists/a2.json", "\"a page 2\"");
        write(data / "lists/any.txt", "any");
        DevServer::Options options;
        options.dataDirectory = data.string();
        // The logger may be called while the test reads logLines, so both sides take logMutex.
        options.logger = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        };
        server = std::make_unique<DevServer>(options);
        // The client needs the port, which is known only once start has succeeded.
        ASSERT_TRUE(server->start());
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    void TearDown() override {
        // The client is released before the server is destroyed, then the base fixture tears down.
        client.reset();
        server.reset();
        ns::testing::Test::TearDown();
    }

    std::filesystem::path data;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<httplib::Client> client;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

TEST_F(DevServerTest, ServesFixturesByMethodPathAndQuery) {
    EXPECT_EQ(server->host(), "127.0.0.1");
    EXPECT_EQ(server->baseURL(), "http://127.0.0.1:" + std::to_string(server->port()));

    struct Case {
        std::string method;
        std::string target;
        int status;
        std::string body;
        std::string contentType;
    };
    const std::string base = server->baseURL();
    // Covers query ignored by file fixtures, {{BASE}} replaced in XML but left alone in a PNG, a
    // POST fixture not served to GET, query-dependent routes, and traversal with both literal and
    // percent-encoded "..".
    const std::vector<Case> cases = {
        {"GET", "/feeds/shows.xml?ignored=1", 200,
         "<shows base=\"" + base + "\"><img>" + base + "/img/1.png</img></shows>", "application/xml"},
        {"GET", "/img/raw.png", 200, "\x89PNG{{BASE}}", "image/png"},
        {"POST", "/forms/submit.json", 200, R"({"ok":true})", "application/json"},
        {"GET", "/forms/submit.json", 404, "", ""},
        {"GET", "/api/videos?page=2&network=a", 200, "\"a page 2\"", "application/json"},
        {"GET", "/api/videos?network=a", 200, "\"a\"", "application/json"},
        {"GET", "/api/videos?network=b", 200, "any", "text/x-custom"},
        {"GET", "/../secret.txt", 404, "", ""},
        {"GET", "/%2e%2e/secret.txt", 404, "", ""},
        {"GET", "/nothing/here", 404, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        // Only GET and POST occur in the table, so anything else is sent as a POST.
        auto res = c.method == "GET" ? client->Get(c.target) : client->Post(c.target, "", "text/plain");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // Body and content type are checked only for 200 answers; a 404 case just checks the
        // status.
        if (c.status == 200) {
            EXPECT_EQ(res->body, c.body);
            EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType);
        }
    }

    // In-memory fixtures win over files and can be replaced.
    server->setFixture("GET", "/feeds/shows.xml", "<first/>");
    // A second setFixture for the same method and path replaces the first, and the placeholder is
    // filled in just as in files.
    server->setFixture("GET", "/feeds/shows.xml", "<replaced at=\"{{BASE}}\"/>");
    EXPECT_EQ(client->Get("/feeds/shows.xml")->body, "<replaced at=\"" + base + "\"/>");
}

TEST_F(DevServerTest, JournalRecordsWhatWasSent) {
    httplib::Headers headers = {{"X-Device", "tv"}, {"Accept", "application/xml"}};
    // The header names are mixed case and the query holds an escape, to check case-insensitive
    // header lookup and decoded field values below.
    client->Get("/feeds/shows.xml?network=a&x=%20", headers);
    client->Post("/forms/submit.json?v=2", headers, "user=a+b&pin=1%3D2", "application/x-www-form-urlencoded");

    auto all = server->journal();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].method, "GET");
    EXPECT_EQ(all[0].path, "/feeds/shows.xml");
    // query is kept as sent, while field decodes it: "%20" gives " ", and in the form body "+"
    // gives a space and "%3D" gives "=".
    EXPECT_EQ(all[0].query, "network=a&x=%20");
    EXPECT_EQ(all[0].field("x"), " ");
    EXPECT_EQ(all[0].header("x-device"), "tv");
    EXPECT_GT(all[0].time, 0);
    EXPECT_EQ(all[1].method, "POST");
    EXPECT_EQ(all[1].body, "user=a+b&pin=1%3D2");
    EXPECT_EQ(all[1].field("user"), "a b");
    EXPECT_EQ(all[1].field("pin"), "1=2");
    // field looks in the query too, not only in a form body.
    EXPECT_EQ(all[1].field("v"), "2");

    EXPECT_EQ(server->requests("/forms/*", "POST").size(), 1u);
    EXPECT_EQ(server->requests("/forms/*", "GET").size(), 0u);
    // Clearing the journal leaves the served counts alone, which is why servedCount still sees one
    // request each; resetCounters zeroes them.
    server->clearJournal();
    EXPECT_TRUE(server->journal().empty());
    EXPECT_EQ(server->servedCount("/feeds/*"), 1);
    EXPECT_EQ(server->servedCount("*", "POST"), 1);
    server->resetCounters();
    EXPECT_EQ(server->servedCount("*"), 0);

    std::lock_guard lock(logMutex);
    ASSERT_EQ(logLines.size(), 2u);
    // rfind(prefix, 0) == 0 is a prefix test; the text after "(" is not checked.
    EXPECT_EQ(logLines[0].rfind("GET /feeds/shows.xml?network=a&x=%20 -> 200 (", 0), 0u) << logLines[0];
}

TEST_F(DevServerTest, RoutesInCodeCaptureSegmentsAndLaterOnesWin) {
    // ":season.xml" captures only what precedes the literal ".xml", and captured values come back
    // percent-decoded.
    server->route("GET", "/shows/:show/seasons/:season.xml", [](const devserver::Request& r) {
        return devserver::Response::xml("<s show=\"" + r.params.at("show") + "\" n=\"" + r.params.at("season") +
                                        "\"/>");
    });
    auto res = client->Get("/shows/the%20news/seasons/3.xml");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "<s show=\"the news\" n=\"3\"/>");

    // The later route wins even over the more specific earlier one; method "*" makes it answer
    // POST as well.
    server->route("*", "/shows/*", [](const devserver::Request&) { return devserver::Response::text("override"); });
    EXPECT_EQ(client->Get("/shows/x/seasons/1.xml")->body, "override");
    EXPECT_EQ(client->Post("/shows/x", "", "text/plain")->body, "override");

    // The shared route sets are there unless a server asks for none.
    EXPECT_EQ(client->Get("/status/418")->status, 418);
    // With registeredRoutes off, the shared route sets such as /status are not installed, so the
    // same path gives 404.
    DevServer::Options bare;
    bare.registeredRoutes = false;
    DevServer plain(bare);
    ASSERT_TRUE(plain.start());
    httplib::Client other("127.0.0.1", plain.port());
    EXPECT_EQ(other.Get("/status/418")->status, 404);
}

TEST_F(DevServerTest, FaultsChangeAnswersForMatchingRequests) {
    Fault expiring;
    expiring.status = 503;
    expiring.headers.set("Expires", "Thu, 01 Jan 2026 00:00:00 GMT");
    expiring.headers.set("Last-Modified", "Wed, 31 Dec 2025 00:00:00 GMT");
    expiring.body = "maintenance";
    // count = 2 limits the fault to two matching requests; the third request gets the normal
    // fixture.
    expiring.count = 2;
    server->addFault("/feeds/*", expiring);
    for (int i = 0; i < 2; ++i) {
        auto res = client->Get("/feeds/shows.xml");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        EXPECT_EQ(res->body, "maintenance");
        EXPECT_EQ(res->get_header_value("Expires"), "Thu, 01 Jan 2026 00:00:00 GMT");
        EXPECT_EQ(res->get_header_value("Last-Modified"), "Wed, 31 Dec 2025 00:00:00 GMT");
    }
    EXPECT_EQ(client->Get("/feeds/shows.xml")->status, 200);

    Fault malformed;
    // A malformed body keeps status 200 but cuts the JSON short, so only parsing exposes it.
    malformed.breakage = Fault::Break::MalformedBody;
    malformed.method = "POST";
    auto id = server->addFault("/forms/*", malformed);
    auto broken = client->Post("/forms/submit.json", "", "text/plain");
    EXPECT_EQ(broken->status, 200);
    EXPECT_EQ(broken->body, R"({"ok")");
    server->removeFault(id);
    EXPECT_EQ(client->Post("/forms/submit.json", "", "text/plain")->body, R"({"ok":true})");

    for (auto breakage :
         {Fault::Break::CloseBeforeHeaders, Fault::Break::CloseAfterHeaders, Fault::Break::TruncatedBody}) {
        SCOPED_TRACE(int(breakage));
        server->clearFaults();
        Fault f;
        f.breakage = breakage;
        server->addFault("/img/raw.png", f);
        // Each of these three breakages makes the client call fail outright instead of returning a
        // response.
        EXPECT_FALSE(client->Get("/img/raw.png")) << "a broken connection must not read as an answer";
    }
    server->clearFaults();
    EXPECT_EQ(client->Get("/img/raw.png")->status, 200);
    // Four: the three broken answers count as served, plus the final good one.
    EXPECT_EQ(server->servedCount("/img/raw.png"), 4);
}

TEST_F(DevServerTest, GeneratesImagesOfTheRequestedSizeAndColour) {
    // The path gives width 7, height 3 and colour as RRGGBBAA hex.
    auto res = client->Get("/images/generated/7/3/ff8000cc.png");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    int w = 0, h = 0, n = 0;
    // Forcing four channels makes the first four bytes the first pixel's red, green, blue and
    // alpha whatever the PNG's own format.
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(res->body.data()),
                                                  int(res->body.size()), &w, &h, &n, 4);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(pixels[0], 0xff);
    EXPECT_EQ(pixels[1], 0x80);
    EXPECT_EQ(pixels[2], 0x00);
    EXPECT_EQ(pixels[3], 0xcc);
    stbi_image_free(pixels);
    // Rejected with 400: zero width, an oversized width and a colour that is not hex.
    for (const char* bad :
         {"/images/generated/0/3/ff0000", "/images/generated/9999/3/ff0000", "/images/generated/2/2/red"})
        EXPECT_EQ(client->Get(bad)->status, 400) << bad;
}

TEST(DevServerPattern, MatchesStarsAndNamedSegments) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
        std::map<std::string, std::string> params;
    };
    // "*" may span several segments, anywhere in the pattern; ":name" captures exactly one
    // segment; a trailing slash makes a path differ.
    const std::vector<Case> cases = {
        {"/a/b", "/a/b", true, {}},
        {"/a/b", "/a/b/", false, {}},
        {"/a/*", "/a/b/c", true, {}},
        {"*", "/anything", true, {}},
        {"/a/*/d", "/a/b/c/d", true, {}},
        {"/v/:id", "/v/42", true, {{"id", "42"}}},
        {"/v/:id", "/v/42/x", false, {}},
        {"/v/:id.json", "/v/7.json", true, {{"id", "7"}}},
        {"/v/:id/:kind", "/v/a%20b/c", true, {{"id", "a b"}, {"kind", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        std::map<std::string, std::string> params;
        EXPECT_EQ(devserver::matchPattern(c.pattern, c.path, &params), c.matches);
        if (c.matches) {
            // params is compared only for matches; what a failed match leaves in it is not
            // checked.
            EXPECT_EQ(params, c.params);
        }
    }
}
