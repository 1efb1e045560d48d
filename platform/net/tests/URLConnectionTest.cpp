/*
 * Tests URLConnection's delegate callbacks against the dev server, mostly through NetTest::load,
 * which records every event and waits for a stray second outcome. The tests cover how headers and
 * bodies are sent, statuses, empty bodies, timeouts, refused and broken connections, the redirect
 * limit, chunked large bodies and concurrency. They also cover cancel, requests that cannot start,
 * worker-thread and synchronous modes, completion handlers, and whether a transfer in flight keeps
 * the test runtime from going quiet.
 */
#include <atomic>
#include <future>
#include <thread>

#include "NetTestSupport.h"

using namespace nettest;
using ns::URLRequest;

class URLConnectionTest : public NetTest {};

TEST_F(URLConnectionTest, GetSendsHeadersAndDeliversInPlatformOrder) {
    URLRequest request(url("/echo/get?x=1&y=two"));
    request.setValue("QuorloTest/1.0", "User-Agent");
    request.setValue("application/json", "Accept");
    // Two added Cookie values arrive joined as "b=2, c=3", while setValue replaces.
    request.addValue("b=2", "Cookie");
    request.addValue("c=3", "Cookie");
    auto r = load(request);

    EXPECT_EQ(r->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_FALSE(r->offMainThread);
    ASSERT_EQ(r->responses.size(), 1u);
    EXPECT_EQ(r->responses[0].statusCode(), 200);
    EXPECT_EQ(r->responses[0].MIMEType(), "application/json");

    auto sent = server.requests("/echo/get");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].query, "x=1&y=two");
    EXPECT_EQ(sent[0].header("User-Agent"), "QuorloTest/1.0");
    EXPECT_EQ(sent[0].header("Accept"), "application/json");
    EXPECT_EQ(sent[0].header("Cookie"), "b=2, c=3");
    // The GET must carry no Expect header and no body.
    EXPECT_FALSE(sent[0].header("Expect"));
    EXPECT_EQ(sent[0].body, "");
}

TEST_F(URLConnectionTest, PostSendsBodyExactly) {
    // The body mixes percent escapes and raw 0x01 0x02 bytes and must arrive byte for byte. The
    // lowercase "post" method must still be found by the server under "POST".
    const std::string body = "name=J%C3%BCrgen&empty=&bin=\x01\x02";
    URLRequest request(url("/echo/post"));
    request.setHTTPMethod("post");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue("abc", "X-Token");
    request.setHTTPBody(ns::Data::fromString(body));
    auto r = load(request);

    EXPECT_EQ(r->events, (std::vector<std::string>{"response", "data", "finish"}));
    auto sent = server.requests("/echo/post", "POST");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, body);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(sent[0].header("X-Token"), "abc");
    // The server decodes %C3%BC in the form field to ü.
    EXPECT_EQ(sent[0].field("name"), "Jürgen");
}

TEST_F(URLConnectionTest, EveryStatusIsAResponseNotAFailure) {
    // 404 and 500 are responses ending in finish, not failures. 304 must have an empty body.
    for (int status : {200, 304, 399, 404, 500}) {
        SCOPED_TRACE(status);
        auto r = load(URLRequest(url("/status/" + std::to_string(status))));
        ASSERT_FALSE(r->responses.empty());
        EXPECT_EQ(r->responses[0].statusCode(), status);
        EXPECT_EQ(r->events.front(), "response");
        EXPECT_EQ(r->events.back(), "finish");
        EXPECT_EQ(r->terminalCount(), 1);
        if (status == 304) {
            EXPECT_TRUE(r->body.empty());
        }
    }
}

TEST_F(URLConnectionTest, EmptyBodyGivesResponseThenFinish) {
    server.setFixture("GET", "/empty", "", "text/plain");
    auto r = load(URLRequest(url("/empty")));
    // With an empty body there is no data event between response and finish.
    EXPECT_EQ(r->events, (std::vector<std::string>{"response", "finish"}));
    EXPECT_EQ(r->responses[0].expectedContentLength(), 0);
}

TEST_F(URLConnectionTest, SlowServerTimesOutOnce) {
    devserver::Fault slow;
    slow.delay = 0.8;
    server.addFault("/slow", slow);
    server.setFixture("GET", "/slow", "late");
    URLRequest request(url("/slow"));
    request.setTimeoutInterval(0.25);
    auto r = load(request);
    // A timeout before any header gives only fail, with no response.
    EXPECT_EQ(r->events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(r->error);
    EXPECT_EQ(r->error->domain, ns::kURLErrorDomain);
    EXPECT_EQ(r->error->code, ns::urlerror::TimedOut);
    EXPECT_EQ(r->error->localizedDescription(), "The request timed out.");
    EXPECT_TRUE(r->error->localizedFailureReason());
    EXPECT_EQ(r->error->userInfo[ns::kURLErrorFailingURLStringErrorKey].stringValue(), url("/slow").absoluteString());
}

TEST_F(URLConnectionTest, ConnectionRefusedFailsOnce) {
    devserver::DevServer gone;
    ASSERT_TRUE(gone.start());
    // Starting and then stopping a server yields a loopback address that nothing listens on.
    std::string address = gone.url("/x");
    gone.stop();
    auto r = load(URLRequest(*ns::URL::URLWithString(address)));
    EXPECT_EQ(r->events, (std::vector<std::string>{"fail"}));
    EXPECT_EQ(r->error->code, ns::urlerror::CannotConnectToHost);
    EXPECT_EQ(r->error->localizedDescription(), "Could not connect to the server.");
}

TEST_F(URLConnectionTest, BrokenConnectionsHaveExactlyOneOutcome) {
    struct Case {
        devserver::Fault::Break breakage;
        std::vector<std::string> events;
    };
    // Where the connection breaks decides which events come before the single fail. All three
    // cases report NetworkConnectionLost.
    const std::vector<Case> cases = {
        {devserver::Fault::Break::CloseBeforeHeaders, {"fail"}},
        {devserver::Fault::Break::CloseAfterHeaders, {"response", "fail"}},
        {devserver::Fault::Break::TruncatedBody, {"response", "data", "fail"}},
    };
    server.setFixture("GET", "/broken", std::string(4000, 'z'));
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.breakage));
        // Faults are cleared so only this case's break applies to /broken.
        server.clearFaults();
        devserver::Fault f;
        f.breakage = c.breakage;
        server.addFault("/broken", f);
        auto r = load(URLRequest(url("/broken")));
        EXPECT_EQ(r->events, c.events);
        ASSERT_TRUE(r->error);
        EXPECT_EQ(r->error->code, ns::urlerror::NetworkConnectionLost);
    }
}

TEST_F(URLConnectionTest, RedirectsAreFollowedToTheFinalResponse) {
    auto r = load(URLRequest(url("/redirect/3")));
    EXPECT_EQ(r->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(r->responses[0].statusCode(), 200);
    EXPECT_EQ(r->responses[0].url().path(), "/redirect/0");
    EXPECT_EQ(r->body, "redirected\n");
    EXPECT_EQ(server.servedCount("/redirect/*"), 4);

    // 40 hops exceed the limit, giving one fail with -1007 and no response.
    auto endless = load(URLRequest(url("/redirect/40")));
    EXPECT_EQ(endless->events, (std::vector<std::string>{"fail"}));
    EXPECT_EQ(endless->error->code, -1007);
}

TEST_F(URLConnectionTest, LargeBodyArrivesInChunks) {
    const int size = 3 * 1024 * 1024;
    // 3 * 1024 * 1024 = 3145728 bytes. Recorder folds consecutive data calls into one "data"
    // event, so events stay at three while chunkSizes counts the individual chunks.
    auto r = load(URLRequest(url("/bytes/" + std::to_string(size))));
    EXPECT_EQ(r->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_GT(r->chunkSizes.size(), 4u);
    ASSERT_EQ(r->body.size(), std::size_t(size));
    for (int i : {0, 1, 4095, size / 2, size - 1})
        EXPECT_EQ(r->body[std::size_t(i)], char('a' + (i * 7 + i / 26) % 26)) << i;
}

TEST_F(URLConnectionTest, ManyConcurrentTransfersEachEndOnce) {
    const int n = 40;
    std::vector<std::shared_ptr<Recorder>> recorders;
    // All 40 connections are started before the loop runs, so their transfers overlap.
    for (int i = 0; i < n; ++i) {
        recorders.push_back(std::make_shared<Recorder>());
        ns::URLConnection::connectionWithRequest(URLRequest(url("/echo/c?i=" + std::to_string(i))), recorders.back());
    }
    ASSERT_TRUE(ns::testing::runUntil([&] {
        for (auto& r : recorders)
            if (!r->done()) return false;
        return true;
    }));
    ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
    ns::testing::runUntilIdle();
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorders[std::size_t(i)]->events, (std::vector<std::string>{"response", "data", "finish"}));
        // Each echo must contain its own "i=N", so no recorder received another connection's
        // answer.
        EXPECT_NE(recorders[std::size_t(i)]->body.find("\"i=" + std::to_string(i) + "\""), std::string::npos);
    }
    EXPECT_EQ(server.servedCount("/echo/c"), n);
}

TEST_F(URLConnectionTest, CancelSilencesTheConnection) {
    devserver::Fault slow;
    slow.delay = 0.3;
    server.addFault("/held", slow);
    server.setFixture("GET", "/held", "never seen");
    auto recorder = std::make_shared<Recorder>();
    auto connection = ns::URLConnection::connectionWithRequest(URLRequest(url("/held")), recorder);
    // Waiting until the server has the request makes the cancel land mid-transfer, during the 0.3
    // second delay.
    ASSERT_TRUE(ns::testing::runUntil([&] { return server.servedCount("/held") == 1; }));
    connection->cancel();
    EXPECT_TRUE(connection->isCancelled());
    ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
    ns::testing::runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(URLConnectionTest, RequestsThatCannotStartStillFail) {
    struct Case {
        URLRequest request;
        long long code;
    };
    // An empty URL and a URL without a host give BadURL, and gopher gives UnsupportedURL. Each
    // must still come through the fail callback.
    const std::vector<Case> cases = {
        {URLRequest(ns::URL()), ns::urlerror::BadURL},
        {URLRequest(*ns::URL::URLWithString("gopher://127.0.0.1/x")), ns::urlerror::UnsupportedURL},
        {URLRequest(*ns::URL::URLWithString("http:///nohost")), ns::urlerror::BadURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.url().absoluteString());
        auto r = load(c.request);
        EXPECT_EQ(r->events, (std::vector<std::string>{"fail"}));
        ASSERT_TRUE(r->error);
        EXPECT_EQ(r->error->code, c.code);
    }
}

TEST_F(URLConnectionTest, WorkerThreadModes) {
    // The client library's operations run a connection on their own thread and wait for it.
    std::vector<std::string> events;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        auto recorder = std::make_shared<Recorder>();
        auto connection = ns::URLConnection::create(URLRequest(url("/echo/w")), recorder, false);
        // Driven on this worker thread, the delegate runs off the main thread, unlike load.
        connection->runOnCurrentThread();
        events = recorder->events;
        EXPECT_TRUE(recorder->offMainThread);

        ns::URLResponse response;
        ns::Error error;
        // A 404 still returns a body. A missing URL returns no body and fills error with BadURL.
        auto body = ns::URLConnection::sendSynchronousRequest(URLRequest(url("/status/404")), &response, &error);
        ASSERT_TRUE(body);
        EXPECT_EQ(response.statusCode(), 404);
        auto missing = ns::URLConnection::sendSynchronousRequest(URLRequest(ns::URL()), &response, &error);
        EXPECT_FALSE(missing);
        EXPECT_EQ(error.code, ns::urlerror::BadURL);
        done = true;
    });
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(events, (std::vector<std::string>{"response", "data", "finish"}));
}

TEST_F(URLConnectionTest, AsynchronousRequestCompletesOnTheMainQueue) {
    int calls = 0;
    bool onMain = false;
    ns::URLResponse got;
    std::string body;
    // A null queue puts the completion handler on the main thread, checked through onMain.
    ns::URLConnection::sendAsynchronousRequest(
        URLRequest(url("/echo/async")), nullptr,
        [&](const ns::URLResponse& r, const ns::Data& d, const std::optional<ns::Error>& e) {
            ++calls;
            onMain = ns::RunLoop::onMainThread();
            got = r;
            body = d.toString();
            EXPECT_FALSE(e);
        });
    ASSERT_TRUE(ns::testing::runUntil([&] { return calls > 0; }));
    ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
    ns::testing::runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got.statusCode(), 200);
    EXPECT_NE(body.find("/echo/async"), std::string::npos);
}

TEST_F(URLConnectionTest, ATransferInFlightKeepsTheRuntimeBusyUntilItsResultIsDelivered) {
    struct Case {
        const char* name;
        bool completionHandler;  // sendAsynchronousRequest onto a global queue, else a delegate on the main loop
    };
    for (const Case& c : std::vector<Case>{{"delegate", false}, {"completion handler", true}}) {
        SCOPED_TRACE(c.name);
        // The route blocks on a shared future until the test sets the promise, or for at most 10
        // seconds.
        auto gate = std::make_shared<std::promise<void>>();
        auto opened = gate->get_future().share();
        server.route("GET", "/gated", [opened](const devserver::Request&) {
            opened.wait_for(std::chrono::seconds(10));  // released by the test; bounded if it fails first
            return devserver::Response::text("late");
        });
        auto recorder = std::make_shared<Recorder>();
        std::atomic<bool> delivered{false};
        if (c.completionHandler) {
            ns::URLConnection::sendAsynchronousRequest(
                URLRequest(url("/gated")), ns::dispatch::global(),
                [&](const ns::URLResponse&, const ns::Data& body, const std::optional<ns::Error>&) {
                    // The handler runs on a global queue and then posts to main, so quiet also
                    // needs that second hop done before delivered is set.
                    ns::dispatch::main()->async([&, text = body.toString()] { delivered = text == "late"; });
                });
        } else {
            ns::URLConnection::connectionWithRequest(URLRequest(url("/gated")), recorder);
        }
        // Nothing of the runtime's own is queued while the server holds the answer.
        EXPECT_FALSE(ns::testing::isQuiet());
        // While the server holds the answer, the transfer alone must keep the runtime from
        // reporting quiet for 0.2 seconds.
        EXPECT_FALSE(ns::testing::runUntilQuiet({}, 0.2));
        gate->set_value();
        // After release, quiet may only come once the result is delivered, including the
        // main-queue hop of the completion case.
        ASSERT_TRUE(ns::testing::runUntilQuiet());
        if (c.completionHandler)
            EXPECT_TRUE(delivered);
        else
            EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "data", "finish"}));
        EXPECT_EQ(ns::URLConnection::activeTransfers(), 0);
    }
}
