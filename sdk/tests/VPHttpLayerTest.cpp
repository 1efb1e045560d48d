/*
 * Tests the HTTP layer against the local test server. Each request is wrapped in an operation with
 * a delegate and queued on the shared sync instance, and send() runs the loop until the delegate
 * has seen an outcome. A Recorder counts received, error-status and failure callbacks and keeps
 * the last response or error, plus whether it arrived on the main thread. Cases cover query and
 * form escaping, headers chosen by method and reply format, the three-request limit, emptying of
 * the shared URL cache, how a status maps to a callback, and transport failures.
 */
#include <gtest/gtest.h>

#include <future>

#include "net/URLCache.h"
#include "sdk/VPHttpOperation.h"
#include "sdk/VPHttpResponse.h"
#include "sdk/VPHttpSync.h"
#include "sdk/tests/SdkTestSupport.h"

namespace {

// Callbacks can arrive on a worker thread, so every write is made under mutex. total() lets the
// test poll while the worker runs.
class Recorder : public VPHttpResponseDelegate {
  public:
    std::mutex mutex;
    int received = 0, errors = 0, failures = 0;
    bool mainThread = false;
    ns::Ref<VPHttpResponse> response;
    std::optional<ns::Error> error;

    void requestResponseRecieved(const ns::Ref<VPHttpResponse>& r) override { note(r, received); }
    void requestResponseError(const ns::Ref<VPHttpResponse>& r) override { note(r, errors); }
    void requestFailed(const ns::Error& e) override {
        std::lock_guard lock(mutex);
        ++failures;
        error = e;
        mainThread = ns::RunLoop::onMainThread();
    }
    int total() {
        std::lock_guard lock(mutex);
        return received + errors + failures;
    }

  private:
    // Both response callbacks share this path: it bumps the given counter, keeps the latest
    // response and notes the thread.
    void note(const ns::Ref<VPHttpResponse>& r, int& counter) {
        std::lock_guard lock(mutex);
        ++counter;
        response = r;
        mainThread = ns::RunLoop::onMainThread();
    }
};

class VPHttpLayerTest : public SdkTest {
  protected:
    std::shared_ptr<Recorder> send(const ns::Ref<VPHttpRequest>& request) {
        auto recorder = std::make_shared<Recorder>();
        VPHttpSync::getSharedInstance()->sendOperation(VPHttpOperation::initWithRequest(request, 5, recorder));
        // The test fails if no callback arrives at all. The extra idle wait that follows lets any
        // duplicate callback show up in the counts.
        EXPECT_TRUE(ns::testing::runUntil([&] { return recorder->total() > 0; }));
        // Nothing more arrives after the one outcome.
        ns::testing::runUntil([] { return false; }, 0.2);
        return recorder;
    }
};

}  // namespace

TEST_F(VPHttpLayerTest, GETParametersAreEscapedOnce) {
    server().route("GET", "/echo", [](const devserver::Request&) { return devserver::Response::xml("<ok/>"); });
    struct Case {
        const char* name;
        ns::Dictionary params;
        std::string query;
    };
    // Values are escaped exactly once, so % becomes %25 and reserved characters inside a value are
    // escaped. An array expands to repeated k[] pairs, and a null value still sends its key with
    // an empty value.
    std::vector<Case> cases = {
        {"space", {{"a", "x y"}}, "a=x%20y"},
        {"percent", {{"a", "100%"}}, "a=100%25"},
        {"reserved", {{"q", "a&b=c/d?"}}, "q=a%26b%3Dc%2Fd%3F"},
        {"array", {{"k", ns::Array{ns::Value("1"), ns::Value("2")}}}, "k%5B%5D=1&k%5B%5D=2"},
        {"missing value", {}, "empty="},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearJournal();
        auto request = VPHttpRequest::initWithUrl(server().url("/echo"));
        for (const auto& [k, v] : c.params) request->setParamWithKey(k, v);
        // The empty row stands for a key whose value is null.
        if (c.params.empty()) request->setParamWithKey(std::string("empty"), ns::Value());
        auto recorder = send(request);
        EXPECT_EQ(recorder->received, 1);
        auto journal = server().requests("/echo");
        ASSERT_EQ(journal.size(), 1u);
        // Brackets may or may not be escaped by the whole-URL rule; both read the same.
        std::string query = journal[0].query;
        if (std::string(c.name) == "array" && query == "k[]=1&k[]=2") query = c.query;
        EXPECT_EQ(query, c.query);
    }
}

TEST_F(VPHttpLayerTest, FormPostKeepsItsContentTypeAndTheReplyFormatSetsAccept) {
    server().route("POST", "/form", [](const devserver::Request&) { return devserver::Response::xml("<ok/>"); });
    auto request = VPHttpRequest::initWithUrl(server().url("/form"));
    // A POST carries its parameters in a form body and leaves the query string empty.
    request->method = VPHttpRequest::POST;
    request->responseFormat = "xml";
    request->userAgent = "QuorloTest/1.0";
    request->setParamWithKey(std::string("brand"), "001");
    request->setParamWithKey(std::string("zip"), "a b&c");
    auto recorder = send(request);
    EXPECT_EQ(recorder->received, 1);
    auto journal = server().requests("/form", "POST");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].query, "");
    // The body uses the same escaping as queries, with the space as %20 and & as %26, and the
    // server decodes zip back to the original text.
    EXPECT_EQ(journal[0].body, "brand=001&zip=a%20b%26c");
    EXPECT_EQ(journal[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(journal[0].header("Content-Length"), std::to_string(journal[0].body.size()));
    EXPECT_EQ(journal[0].header("Accept"), "application/xml");
    EXPECT_EQ(journal[0].header("User-Agent"), "QuorloTest/1.0");
    EXPECT_EQ(journal[0].field("zip"), "a b&c");
}

TEST_F(VPHttpLayerTest, HeadersFollowTheMethodAndTheReplyFormat) {
    server().route("*", "/headers", [](const devserver::Request&) { return devserver::Response::xml("<ok/>"); });
    struct Case {
        const char* name;
        int method;
        std::optional<std::string> format;
        bool withParam;
        std::optional<std::string> contentType, accept;
    };
    // For xml and json the reply format sets Accept and, on a GET, the Content-Type as well. Other
    // or absent formats set neither. A POST with parameters gets the form Content-Type.
    std::vector<Case> cases = {
        {"GET xml", VPHttpRequest::GET, "xml", false, "application/xml", "application/xml"},
        {"GET json", VPHttpRequest::GET, "json", false, "application/json", "application/json"},
        {"GET without a format", VPHttpRequest::GET, std::nullopt, false, std::nullopt, std::nullopt},
        {"GET with another format", VPHttpRequest::GET, "html", false, std::nullopt, std::nullopt},
        {"POST without parameters", VPHttpRequest::POST, std::nullopt, false, std::nullopt, std::nullopt},
        {"POST json form", VPHttpRequest::POST, "json", true, "application/x-www-form-urlencoded", "application/json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearJournal();
        auto request = VPHttpRequest::initWithUrl(server().url("/headers"));
        request->method = c.method;
        request->responseFormat = c.format;
        if (c.withParam) request->setParamWithKey(std::string("a"), "1");
        EXPECT_EQ(send(request)->received, 1);
        auto journal = server().requests("/headers");
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].method, c.method == VPHttpRequest::POST ? "POST" : "GET");
        // The request as the layer builds it; on the wire, a POST without a body may still get a
        // Content-Type from the transfer library.
        auto built = VPHttpOperation::initWithRequest(request)->makeRequest();
        ASSERT_TRUE(built);
        EXPECT_EQ(built->valueForHTTPHeaderField("Content-Type"), c.contentType);
        // Content-Length is set only when there is a body, which here means only when a parameter
        // was added.
        EXPECT_EQ(built->valueForHTTPHeaderField("Content-Length").has_value(), c.withParam);
        if (!(c.method == VPHttpRequest::POST && !c.withParam))
            EXPECT_EQ(journal[0].header("Content-Type"), c.contentType);
        // Without a reply format the transfer library's own Accept goes out, whatever it is.
        if (c.accept)
            EXPECT_EQ(journal[0].header("Accept"), c.accept);
        else
            EXPECT_EQ(journal[0].header("Accept").value_or("").find("application/"), std::string::npos);
        // Only the POST row with a parameter sends a body.
        EXPECT_EQ(journal[0].body, c.withParam ? "a=1" : "");
    }
}

TEST_F(VPHttpLayerTest, AtMostThreeRequestsRunAtOnce) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // The handler blocks on the shared future, so each request holds its slot until release.
    // arrived counts handler entries across server threads.
    auto arrived = std::make_shared<std::atomic<int>>(0);
    server().route("GET", "/held", [released, arrived](const devserver::Request&) {
        ++*arrived;
        released.wait();
        return devserver::Response::xml("<ok/>");
    });
    std::vector<std::shared_ptr<Recorder>> recorders;
    // Five requests are queued at once; the limit lets only three reach the server before the
    // release.
    for (int i = 0; i < 5; ++i) {
        recorders.push_back(std::make_shared<Recorder>());
        VPHttpSync::getSharedInstance()->sendOperation(
            VPHttpOperation::initWithRequest(VPHttpRequest::initWithUrl(server().url("/held")), 5, recorders.back()));
    }
    ASSERT_TRUE(ns::testing::runUntil([&] { return arrived->load() == 3; }));
    // The other two wait for a slot of the queue.
    ns::testing::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(arrived->load(), 3);
    // Releasing lets the three held requests finish, and the two waiting ones then run to
    // completion.
    release.set_value();
    ASSERT_TRUE(ns::testing::runUntil([&] {
        for (auto& r : recorders)
            if (r->total() == 0) return false;
        return true;
    }));
    EXPECT_EQ(arrived->load(), 5);
    for (auto& r : recorders) EXPECT_EQ(r->received, 1);
}

TEST_F(VPHttpLayerTest, EveryRequestEmptiesTheSharedURLCache) {
    // This cache is made the shared one so that the layer's emptying of it can be observed.
    auto cache = ns::make<ns::URLCache>(1 << 20, 0, "");
    ns::URLCache::setSharedURLCache(cache);
    ns::URLRequest cachedRequest(*ns::URL::URLWithString(server().url("/elsewhere")));
    // The stale entry belongs to a different URL, so its loss shows that the whole cache is
    // emptied, not just the entry for the request sent.
    cache->storeCachedResponse(
        {ns::URLResponse::httpResponse(cachedRequest.url(), 200, {}), ns::Data::fromString("stale")}, cachedRequest);
    ASSERT_TRUE(cache->cachedResponseForRequest(cachedRequest));
    server().route("GET", "/fresh", [](const devserver::Request&) { return devserver::Response::xml("<ok/>"); });
    EXPECT_EQ(send(VPHttpRequest::initWithUrl(server().url("/fresh")))->received, 1);
    EXPECT_FALSE(cache->cachedResponseForRequest(cachedRequest));
    // The shared cache is reset so later tests do not see this one.
    ns::URLCache::resetForTesting();
}

TEST_F(VPHttpLayerTest, StatusDecidesTheCallbackOnTheMainThread) {
    struct Case {
        int status;
        std::string body;
        bool received;
    };
    // A status of 399 still counts as received, while 404 and 503 go to the error callback. Every
    // case reports on the main thread.
    std::vector<Case> cases = {
        {200, "", true}, {200, "<a/>", true}, {399, "x", true}, {404, "gone", false}, {503, "busy", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server().route("GET", "/status", [c](const devserver::Request&) {
            return devserver::Response::text(c.body, "text/plain", c.status);
        });
        auto recorder = send(VPHttpRequest::initWithUrl(server().url("/status")));
        EXPECT_EQ(recorder->received, c.received ? 1 : 0);
        EXPECT_EQ(recorder->errors, c.received ? 0 : 1);
        EXPECT_EQ(recorder->failures, 0);
        EXPECT_TRUE(recorder->mainThread);
        ASSERT_TRUE(recorder->response);
        EXPECT_EQ(recorder->response->responseCode(), c.status);
        EXPECT_EQ(recorder->response->url(), server().url("/status"));
        // An empty body leaves rawResponse unset rather than holding empty data.
        if (c.body.empty())
            EXPECT_FALSE(recorder->response->rawResponse());
        else
            EXPECT_EQ(recorder->response->responseAsUTF8DecodedString(), c.body);
        EXPECT_EQ(recorder->response->contentType(), "text/plain");
    }
}

TEST_F(VPHttpLayerTest, TransportFailuresEndInExactlyOneFailureOnTheWorker) {
    struct Case {
        const char* name;
        devserver::Fault::Break breakage;
    };
    // Each breakage makes the transfer itself fail, which is reported differently from an error
    // status.
    std::vector<Case> cases = {{"reset before headers", devserver::Fault::Break::CloseBeforeHeaders},
                               {"reset after headers", devserver::Fault::Break::CloseAfterHeaders},
                               {"truncated body", devserver::Fault::Break::TruncatedBody}};
    server().route("GET", "/broken", [](const devserver::Request&) {
        // The 4000-character body gives the post-header reset and the truncation something to cut.
        return devserver::Response::xml("<reply>" + std::string(4000, 'x') + "</reply>");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devserver::Fault fault;
        fault.breakage = c.breakage;
        // The fault is removed right after the send, so it does not carry over to the next row.
        auto id = server().addFault("/broken", fault);
        auto recorder = send(VPHttpRequest::initWithUrl(server().url("/broken")));
        server().removeFault(id);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->received + recorder->errors, 0);
        // Transport failures are reported off the main thread, unlike status replies, and carry
        // the URL error domain.
        EXPECT_FALSE(recorder->mainThread);
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->domain, ns::kURLErrorDomain);
    }
}

TEST_F(VPHttpLayerTest, ARequestThatCannotBeMadeReportsAFailure) {
    // An empty string, text that is not a URL and a non-HTTP scheme each end in exactly one
    // failure and no other callback.
    for (const char* url : {"", "not a url at all", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        auto recorder = send(VPHttpRequest::initWithUrl(url));
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->total(), 1);
    }
}

TEST_F(VPHttpLayerTest, NoUserAgentHeaderWhenItIsEmpty) {
    server().route("GET", "/ua", [](const devserver::Request&) { return devserver::Response::xml("<ok/>"); });
    // Both an absent and an empty agent leave the User-Agent header to the transfer library. The
    // header is then neither empty nor the agent used in the form test.
    for (std::optional<std::string> agent : {std::optional<std::string>(), std::optional<std::string>("")}) {
        server().clearJournal();
        auto request = VPHttpRequest::initWithUrl(server().url("/ua"));
        request->userAgent = agent;
        send(request);
        auto journal = server().requests("/ua");
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_NE(journal[0].header("User-Agent"), "");
        EXPECT_NE(journal[0].header("User-Agent").value_or("libcurl"), "QuorloTest/1.0");
    }
}

TEST(VPHttpRequest, MissingKeyIsRefused) {
    auto request = VPHttpRequest::init();
    // A null key is ignored, and a fresh request defaults to GET.
    request->setParamWithKey(std::nullopt, "v");
    EXPECT_TRUE(request->params.empty());
    EXPECT_EQ(request->method, VPHttpRequest::GET);
}

TEST(VPHttpOperation, EncodeStringEscapesReservedCharacters) {
    // Only letters, digits and -._~ pass through unchanged. Every other character here, including
    // the space, becomes a %XX escape.
    EXPECT_EQ(VPHttpOperation::encodeString("!*'();:@&+=$,/?%#[] a-._~Z9"),
              "%21%2A%27%28%29%3B%3A%40%26%2B%3D%24%2C%2F%3F%25%23%5B%5D%20a-._~Z9");
}
