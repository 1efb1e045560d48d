/*
 * Tests redirect handling in URLConnection. RedirectRecorder writes each offered hop into the same
 * events list as the other callbacks and answers through decide; when decide is unset, the
 * proposed request is followed. SetUp adds a /moved/CODE route, follow runs one request and drains
 * stray work, and moved builds a route URL whose target is percent-encoded. The tests cover hop
 * order and thread, refusing or changing a hop, method and body rewriting by status, Location
 * resolution, the hop limit, non-HTTP schemes, a timeout on a hop, credentials crossing origins,
 * and cancelling during the decision.
 */
#include <functional>
#include <thread>

#include "NetTestSupport.h"
#include "foundation/Text.h"

using namespace nettest;
using ns::URLRequest;

namespace {

// Records each redirect offered ("302 /redirect/3 -> GET /redirect/2") among the other events and
// answers with what `decide` makes of the proposed request.
struct RedirectRecorder : Recorder {
    // Returning nullopt refuses the hop; returning a request follows it, possibly changed.
    std::function<std::optional<URLRequest>(const URLRequest&, const ns::URLResponse&)> decide;
    std::vector<URLRequest> proposed;
    bool askedOffMain = false;

    std::optional<URLRequest> connectionWillSendRequestRedirectResponse(const ns::Ref<ns::URLConnection>&,
                                                                        const URLRequest& request,
                                                                        const ns::URLResponse& response) override {
        if (!ns::RunLoop::onMainThread()) askedOffMain = true;
        // Hop events look like "302 /redirect/3 -> GET /redirect/2". They share events with
        // "response", "data" and "finish", so tests can check the order of all of them together.
        events.push_back(std::to_string(response.statusCode()) + " " + response.url().requestTarget() + " -> " +
                         request.HTTPMethod() + " " + request.url().requestTarget());
        proposed.push_back(request);
        return decide ? decide(request, response) : std::optional<URLRequest>(request);
    }
};

class URLConnectionRedirectTest : public NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        // /moved/CODE?to=LOCATION answers any method with that status and Location.
        server.route("*", "/moved/:code", [](const devserver::Request& r) {
            // stoi on the code parameter sets the status. Location comes from the to field, and is
            // empty when to is missing.
            auto res = devserver::Response::withStatus(std::stoi(r.params.at("code")));
            res.headers.set("Location", r.field("to").value_or(""));
            return res;
        });
    }

    std::shared_ptr<RedirectRecorder> follow(const URLRequest& request,
                                             decltype(RedirectRecorder::decide) decide = nullptr) {
        auto recorder = std::make_shared<RedirectRecorder>();
        recorder->decide = std::move(decide);
        ns::URLConnection::connectionWithRequest(request, recorder);
        EXPECT_TRUE(ns::testing::runUntil([&] { return recorder->done(); }));
        ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
        ns::testing::runUntilIdle();
        return recorder;
    }

    std::string moved(int code, const std::string& to) {
        // The target is percent-encoded, so its own ?, & or spaces stay inside the to value rather
        // than splitting the query.
        return "/moved/" + std::to_string(code) + "?to=" + ns::percentEncodeComponent(to);
    }
};

}  // namespace

TEST_F(URLConnectionRedirectTest, EachHopIsOfferedInOrderOnTheDeliveryQueue) {
    auto r = follow(URLRequest(url("/redirect/3")));
    EXPECT_EQ(r->events,
              (std::vector<std::string>{"302 /redirect/3 -> GET /redirect/2", "302 /redirect/2 -> GET /redirect/1",
                                        "302 /redirect/1 -> GET /redirect/0", "response", "data", "finish"}));
    EXPECT_FALSE(r->askedOffMain);
    EXPECT_EQ(r->responses[0].url().path(), "/redirect/0");
    EXPECT_EQ(r->body, "redirected\n");
    // Three 302 hops plus the final /redirect/0 make four served requests.
    EXPECT_EQ(server.servedCount("/redirect/*"), 4);

    // On the calling thread the question is asked there, between the same events.
    std::vector<std::string> events;
    // Driven on a worker thread with runOnCurrentThread, the redirect question is asked on that
    // thread, so askedOffMain must be true there, unlike the main-loop case above.
    std::thread worker([&] {
        auto onWorker = std::make_shared<RedirectRecorder>();
        ns::URLConnection::create(URLRequest(url("/redirect/1")), onWorker, false)->runOnCurrentThread();
        events = onWorker->events;
        EXPECT_TRUE(onWorker->askedOffMain);
    });
    worker.join();
    EXPECT_EQ(events, (std::vector<std::string>{"302 /redirect/1 -> GET /redirect/0", "response", "data", "finish"}));
}

TEST_F(URLConnectionRedirectTest, ARefusedHopDeliversTheRedirectItself) {
    auto r = follow(URLRequest(url("/redirect/3")), [](const URLRequest& next, const ns::URLResponse&) {
        // Refusing the hop to /redirect/1 makes the 302 from /redirect/2 the final response, with
        // its own body. The server sees only /redirect/3 and /redirect/2.
        return next.url().path() == "/redirect/1" ? std::nullopt : std::optional<URLRequest>(next);
    });
    EXPECT_EQ(r->events,
              (std::vector<std::string>{"302 /redirect/3 -> GET /redirect/2", "302 /redirect/2 -> GET /redirect/1",
                                        "response", "data", "finish"}));
    ASSERT_EQ(r->responses.size(), 1u);
    EXPECT_EQ(r->responses[0].statusCode(), 302);
    EXPECT_EQ(r->responses[0].url().path(), "/redirect/2");
    EXPECT_EQ(r->responses[0].valueForHTTPHeaderField("Location"), "/redirect/1");
    EXPECT_FALSE(r->body.empty());
    EXPECT_EQ(server.servedCount("/redirect/*"), 2);
}

TEST_F(URLConnectionRedirectTest, TheDelegateMayChangeTheNextRequest) {
    auto r = follow(URLRequest(url("/redirect/2")), [this](const URLRequest& next, const ns::URLResponse&) {
        URLRequest changed = next;
        // lastPathComponent of /redirect/1 is "1", so the substitute request carries hop=1.
        changed.setURL(url("/echo/instead?hop=" + next.url().lastPathComponent()));
        changed.setValue("yes", "X-Changed");
        return std::optional<URLRequest>(changed);
    });
    EXPECT_EQ(r->events,
              (std::vector<std::string>{"302 /redirect/2 -> GET /redirect/1", "response", "data", "finish"}));
    EXPECT_EQ(r->responses[0].url().path(), "/echo/instead");
    auto sent = server.requests("/echo/instead");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query, "hop=1");
    EXPECT_EQ(sent[0].header("X-Changed"), "yes");
    // Only /redirect/2 was served, since the proposed /redirect/1 was never sent.
    EXPECT_EQ(server.servedCount("/redirect/*"), 1);
}

TEST_F(URLConnectionRedirectTest, MethodAndBodyFollowTheStatus) {
    struct Case {
        std::string method;
        int status;
        std::string nextMethod;
        bool keepsBody;
    };
    // By these cases, 301 and 302 turn POST into GET, and 303 turns both POST and PUT into GET;
    // those drop the body. 307 and 308 keep POST, 302 keeps PUT, and 301 keeps DELETE, all with
    // the body. Content-Type goes with the body, while X-Custom stays in every case.
    const std::vector<Case> cases = {
        {"POST", 301, "GET", false}, {"POST", 302, "GET", false},     {"POST", 303, "GET", false},
        {"POST", 307, "POST", true}, {"POST", 308, "POST", true},     {"PUT", 303, "GET", false},
        {"PUT", 302, "PUT", true},   {"DELETE", 301, "DELETE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.status));
        // The journal is cleared so requests() sees only this case's arrival.
        server.clearJournal();
        URLRequest request(url(moved(c.status, "/echo/after")));
        request.setHTTPMethod(c.method);
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setValue("kept", "X-Custom");
        request.setHTTPBody(ns::Data::fromString("a=1&b=2"));
        auto r = follow(request);
        ASSERT_EQ(r->proposed.size(), 1u);
        EXPECT_EQ(r->proposed[0].HTTPMethod(), c.nextMethod);
        // 7 is the length of "a=1&b=2".
        EXPECT_EQ(r->proposed[0].HTTPBody().length(), c.keepsBody ? 7u : 0u);
        auto sent = server.requests("/echo/after");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, c.nextMethod);
        EXPECT_EQ(sent[0].body, c.keepsBody ? "a=1&b=2" : "");
        EXPECT_EQ(sent[0].header("Content-Type").has_value(), c.keepsBody);
        EXPECT_EQ(sent[0].header("X-Custom"), "kept");
        EXPECT_EQ(r->events.back(), "finish");
    }
}

TEST_F(URLConnectionRedirectTest, LocationsResolveAgainstTheAnsweringURL) {
    struct Case {
        std::string location;
        std::string arrives;
    };
    // Relative targets resolve against /moved/302, so ../echo/sibling lands on /echo/sibling. A
    // space and é are percent-encoded, é as its UTF-8 bytes. A full URL is taken as is, and
    // surrounding spaces are trimmed.
    const std::vector<Case> cases = {
        {"/echo/absolute-path", "/echo/absolute-path"},
        {"../echo/sibling?q=1", "/echo/sibling?q=1"},
        {"../echo/with space/é", "/echo/with%20space/%C3%A9"},
        {server.url("/echo/full"), "/echo/full"},
        {"  /echo/padded  ", "/echo/padded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        server.clearJournal();
        auto r = follow(URLRequest(url(moved(302, c.location))));
        ASSERT_EQ(r->proposed.size(), 1u);
        EXPECT_EQ(r->proposed[0].url().requestTarget(), c.arrives);
        EXPECT_EQ(r->events.back(), "finish");
        auto journal = server.journal();
        // Exactly two entries: the /moved request and the redirected arrival.
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_EQ(journal[1].target(), c.arrives);
    }
}

TEST_F(URLConnectionRedirectTest, RedirectsThatCannotBeFollowed) {
    // Sixteen hops are followed; the seventeenth fails without being offered.
    auto sixteen = follow(URLRequest(url("/redirect/16")));
    EXPECT_EQ(sixteen->proposed.size(), 16u);
    EXPECT_EQ(sixteen->events.back(), "finish");
    auto seventeen = follow(URLRequest(url("/redirect/17")));
    EXPECT_EQ(seventeen->proposed.size(), 16u);
    EXPECT_EQ(seventeen->events.back(), "fail");
    EXPECT_EQ(seventeen->terminalCount(), 1);
    EXPECT_EQ(seventeen->error->code, -1007);
    EXPECT_EQ(seventeen->error->localizedDescription(), "too many HTTP redirects");

    // Only http and https are followed, whatever the delegate says.
    auto file = follow(URLRequest(url(moved(302, "file:///etc/passwd"))));
    EXPECT_EQ(file->events.back(), "fail");
    EXPECT_EQ(file->error->code, ns::urlerror::UnsupportedURL);
    EXPECT_EQ(file->body, "");

    // A hop that times out fails once, naming the hop.
    devserver::Fault slow;
    slow.delay = 0.8;
    server.addFault("/slow", slow);
    server.setFixture("GET", "/slow", "late");
    URLRequest request(url(moved(302, "/slow")));
    // The 0.25 second timeout is shorter than the 0.8 second server delay. The error's failing URL
    // must be the hop to /slow, not the starting /moved URL.
    request.setTimeoutInterval(0.25);
    auto timedOut = follow(request);
    EXPECT_EQ(timedOut->events, (std::vector<std::string>{"302 " + moved(302, "/slow") + " -> GET /slow", "fail"}));
    EXPECT_EQ(timedOut->error->code, ns::urlerror::TimedOut);
    EXPECT_EQ(timedOut->error->userInfo[ns::kURLErrorFailingURLStringErrorKey].stringValue(),
              url("/slow").absoluteString());
}

TEST_F(URLConnectionRedirectTest, CredentialsStayWithTheirOrigin) {
    devserver::DevServer other;
    ASSERT_TRUE(other.start());
    // A same-server 302 to /moved/307, which then sends a 307 to the other server. The same-origin
    // hop keeps Authorization and Cookie, the cross-origin hop drops both, and X-Custom survives
    // both.
    URLRequest request(url(moved(302, moved(307, other.url("/echo/elsewhere")))));
    request.setValue("Bearer secret", "Authorization");
    request.setValue("session=1", "Cookie");
    request.setValue("kept", "X-Custom");
    auto r = follow(request);
    EXPECT_EQ(r->events.back(), "finish");
    auto sameSite = server.requests("/moved/307");
    ASSERT_EQ(sameSite.size(), 1u);
    EXPECT_EQ(sameSite[0].header("Authorization"), "Bearer secret");
    EXPECT_EQ(sameSite[0].header("Cookie"), "session=1");
    auto elsewhere = other.requests("/echo/elsewhere");
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_FALSE(elsewhere[0].header("Authorization"));
    EXPECT_FALSE(elsewhere[0].header("Cookie"));
    EXPECT_EQ(elsewhere[0].header("X-Custom"), "kept");
    other.stop();
}

TEST_F(URLConnectionRedirectTest, CancelWhileTheDelegateDecidesEndsTheTransferQuietly) {
    auto recorder = std::make_shared<RedirectRecorder>();
    ns::Ref<ns::URLConnection> connection;
    // connection is captured by reference and assigned before start, so it is set when decide
    // runs. decide cancels from inside the delegate callback and still returns the next request.
    recorder->decide = [&](const URLRequest& next, const ns::URLResponse&) {
        connection->cancel();
        return std::optional<URLRequest>(next);
    };
    connection = ns::URLConnection::create(URLRequest(url("/redirect/2")), recorder, false);
    connection->start();
    ASSERT_TRUE(ns::testing::runUntil([&] { return !recorder->proposed.empty(); }));
    ASSERT_TRUE(ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; }));
    ns::testing::runUntilIdle();
    // Only the offer is recorded, with no response, fail or further hop, and the server saw only
    // /redirect/2.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"302 /redirect/2 -> GET /redirect/1"}));
    EXPECT_EQ(server.servedCount("/redirect/*"), 1);
}
