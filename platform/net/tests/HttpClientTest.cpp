/*
 * Exercises the shared HTTP client against the local dev server. Every request goes through run,
 * which gives the test's success and failure callbacks to a start function and waits for the first
 * one to fire. It then waits for transfers to end and for idle work, so a wrong second callback
 * still gets counted. Outcome records how many callbacks ran, on which thread or queue, and what
 * they received. The tests cover JSON decoding, delivery on a named queue, decode, status and
 * transport errors, the replaceable image decoder, form POST encoding, cancellation and
 * fire-and-forget beacons.
 */
#include "NetTestSupport.h"
#include "foundation/Log.h"
#include "net/HttpClient.h"

using namespace nettest;

class HttpClientTest : public NetTest {
  protected:
    // Shared through a shared_ptr by both callbacks and the test, so it outlives the lambdas
    // however late they run. A calls value above 1 means the client reported more than one outcome
    // for one request.
    struct Outcome {
        int calls = 0;
        bool onMain = false;
        bool onQueue = false;
        std::optional<http::Response> response;
        std::optional<ns::Error> error;
    };

    // Runs one request and waits for its single outcome.
    std::shared_ptr<Outcome> run(const std::function<void(http::Success, http::Failure)>& start,
                                 ns::dispatch::QueueRef queue = nullptr) {
        auto o = std::make_shared<Outcome>();
        // onQueue can only be true when a queue was passed in and the callback ran on it; onMain
        // and onQueue describe the latest call.
        auto note = [o, queue] {
            ++o->calls;
            o->onMain = ns::RunLoop::onMainThread();
            o->onQueue = queue && queue->isCurrent();
        };
        // The comma operator runs note first and then stores the result. The failure path keeps
        // the response too, because the failure tests read its status code.
        start([o, note](const http::Response& r) { note(), o->response = r; },
              [o, note](const ns::Error& e, const http::Response& r) { note(), o->error = e, o->response = r; });
        // The first callback must arrive. Draining transfers and idle work afterwards gives a
        // duplicate callback time to show up before calls is checked against 1.
        EXPECT_TRUE(ns::testing::runUntil([&] { return o->calls > 0; }));
        ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
        ns::testing::runUntilIdle();
        EXPECT_EQ(o->calls, 1);
        return o;
    }

    std::shared_ptr<Outcome> get(const std::string& path, http::Decoding decoding, http::Options options = {}) {
        // The lambda captures path, decoding and options by reference; that holds because run
        // calls start before it returns.
        return run([&](http::Success s, http::Failure f) {
            http::Client::sharedClient()->GET(url(path), decoding, s, f, options);
        });
    }
};

TEST_F(HttpClientTest, JsonDecodesOnTheMainThreadByDefault) {
    // The body holds {{BASE}}, and the check on "base" below expects it to come back as
    // server.url("/x"), so the server substitutes its own address into fixtures.
    server.setFixture("GET", "/live/flat.json", R"({"live":[{"id":"e1","start":5}],"base":"{{BASE}}/x"})");
    http::Options options;
    // The header name is sent as it stands, and the last check expects it to reach the server
    // unchanged.
    options.headers.set("Accepts", "application/json");
    auto o = get("/live/flat.json", http::Decoding::JSON, options);
    ASSERT_FALSE(o->error) << o->error->describe();
    EXPECT_TRUE(o->onMain);
    const ns::Value& v = o->response->object;
    EXPECT_EQ(v["live"][0]["id"].stringValue(), "e1");
    EXPECT_EQ(v["live"][0]["start"].intValue(), 5);
    EXPECT_EQ(v["base"].stringValue(), server.url("/x"));
    EXPECT_EQ(server.requests("/live/flat.json")[0].header("Accepts"), "application/json");
}

TEST_F(HttpClientTest, CompletionRunsOnTheNamedQueue) {
    // The same queue is passed to run, so note can ask it isCurrent from inside the callback.
    auto queue = ns::dispatch::createSerial("network.thread");
    server.setFixture("GET", "/q.json", "[1,2]");
    http::Options options;
    options.queue = queue;
    auto o = run(
        [&](http::Success s, http::Failure f) {
            http::Client::sharedClient()->GET(url("/q.json"), http::Decoding::JSON, s, f, options);
        },
        queue);
    EXPECT_FALSE(o->onMain);
    EXPECT_TRUE(o->onQueue);
    EXPECT_EQ(o->response->object.count(), 2u);
}

TEST_F(HttpClientTest, FailuresAreClearErrors) {
    struct Case {
        std::string path;
        http::Decoding decoding;
        std::string domain;
        long long code;
        int status;
    };
    // Truncated JSON, so the server answers 200 but decoding must fail.
    server.setFixture("GET", "/bad.json", R"({"live": [1, 2)");
    server.setFixture("GET", "/page.html", "<html>not an image</html>");
    // Decode failures keep status 200, while 404 and 503 become BadServerResponse, all in the
    // client's own domain. Each case must carry a non-empty description and the failing URL in
    // userInfo.
    const std::vector<Case> cases = {
        {"/bad.json", http::Decoding::JSON, http::kErrorDomain, ns::urlerror::CannotDecodeContentData, 200},
        {"/page.html", http::Decoding::Image, http::kErrorDomain, ns::urlerror::CannotDecodeContentData, 200},
        {"/status/404", http::Decoding::JSON, http::kErrorDomain, ns::urlerror::BadServerResponse, 404},
        {"/status/503", http::Decoding::Plain, http::kErrorDomain, ns::urlerror::BadServerResponse, 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto o = get(c.path, c.decoding);
        ASSERT_TRUE(o->error);
        EXPECT_EQ(o->error->domain, c.domain);
        EXPECT_EQ(o->error->code, c.code);
        EXPECT_EQ(o->response->response.statusCode(), c.status);
        EXPECT_FALSE(o->error->localizedDescription().empty());
        EXPECT_EQ(o->error->userInfo[ns::kURLErrorFailingURLStringErrorKey].stringValue(),
                  url(c.path).absoluteString());
    }
    // The decode failure is fetched again to check that it carries an underlying error.
    auto bad = get("/bad.json", http::Decoding::JSON);
    ASSERT_TRUE(bad->error && bad->error->underlying);

    // A connection closed before any header is a transport failure, reported in the URL error
    // domain rather than the client's.
    devserver::Fault reset;
    reset.breakage = devserver::Fault::Break::CloseBeforeHeaders;
    server.addFault("/gone", reset);
    auto transport = get("/gone", http::Decoding::JSON);
    ASSERT_TRUE(transport->error);
    EXPECT_EQ(transport->error->domain, ns::kURLErrorDomain);
    EXPECT_EQ(transport->error->code, ns::urlerror::NetworkConnectionLost);
}

TEST_F(HttpClientTest, ImagesAreRecognisedAndHandedToTheDecoder) {
    // With no decoder installed, the body comes back as raw data. Bytes 1 to 3 of a PNG file spell
    // PNG in its signature.
    auto raw = get("/images/generated/3/2/ff8000.png", http::Decoding::Image);
    ASSERT_FALSE(raw->error);
    ASSERT_TRUE(raw->response->object.isData());
    EXPECT_EQ(raw->response->object.dataPtr()->view().substr(1, 3), "PNG");

    std::string seenType;
    // The decoder is reset to nullptr right after the request, before any assertion can return
    // early, so later requests get raw data again.
    http::Client::setImageDecoder([&](const ns::Data& d, const std::string& type) {
        seenType = type;
        return ns::Value("decoded " + std::to_string(d.length()));
    });
    auto decoded = get("/images/generated/3/2/ff8000.png", http::Decoding::Image);
    http::Client::setImageDecoder(nullptr);
    ASSERT_FALSE(decoded->error);
    EXPECT_EQ(seenType, "image/png");
    // The decoded string holds the length of the data the decoder was given, and it must equal the
    // raw body's length, so the decoder saw the whole body.
    EXPECT_EQ(decoded->response->object.stringValue(), "decoded " + std::to_string(raw->response->data.length()));
}

TEST_F(HttpClientTest, FormPostIsEncodedAndPlainDecoded) {
    auto o = run([&](http::Success s, http::Failure f) {
        // Space, & and = inside the values must be percent-encoded; a space becomes %20, not +.
        // The server's field() decodes them back.
        http::Client::sharedClient()->POST(url("/echo/form"), {{"user", "a b&c"}, {"pin", "1=2"}},
                                           http::Decoding::Plain, s, f);
    });
    ASSERT_FALSE(o->error);
    auto sent = server.requests("/echo/form", "POST");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "user=a%20b%26c&pin=1%3D2");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].field("user"), "a b&c");
    // The echo reply must contain "pin":"1=2", so the server read the form back correctly.
    EXPECT_NE(o->response->object.stringValue().find(R"("pin":"1=2")"), std::string::npos);
}

TEST_F(HttpClientTest, CancelledRequestCallsNothing) {
    devserver::Fault slow;
    // The 0.2 second delay keeps the answer away, so the cancel below always comes first.
    slow.delay = 0.2;
    server.addFault("/held.json", slow);
    int calls = 0;
    auto connection = http::Client::sharedClient()->GET(
        url("/held.json"), http::Decoding::JSON, [&](const http::Response&) { ++calls; },
        [&](const ns::Error&, const http::Response&) { ++calls; });
    // cancel runs before the run loop gets a turn, so neither callback may ever fire, even after
    // the transfer has wound down.
    connection->cancel();
    ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
    ns::testing::runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, BeaconIsOneGet) {
    // fireAndForget offers no callback, so the log line naming the URL is what the test waits on.
    ns::LogCapture log;
    http::Client::fireAndForget(url("/beacon/impression?id=7"), {{"User-Agent", "Quorlo/1"}});
    ASSERT_TRUE(ns::testing::runUntil([&] { return log.contains("/beacon/impression?id=7"); }));
    auto sent = server.requests("/beacon/impression");
    ASSERT_EQ(sent.size(), 1u);
    // The lookup is by path alone, so the query must arrive split off as id=7.
    EXPECT_EQ(sent[0].query, "id=7");
    EXPECT_EQ(sent[0].header("User-Agent"), "Quorlo/1");
}
