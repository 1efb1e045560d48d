/*
 * Drives a WebSocket client against a local test endpoint and checks the order, count and thread
 * of delegate callbacks. Events logs each callback's name and keeps the last message, error and
 * close details. connect creates the socket, installs the delegate and opens it; tests then spin
 * the run loop with runUntil until the log meets a condition. settle keeps the loop running a
 * little longer so a late duplicate callback would reach the log before the assertions. The
 * endpoint scripts the server side and records handshakes, received frames and client close codes.
 */
#include "NetTestSupport.h"
#include "net/WebSocket.h"

using namespace nettest;

namespace {

// Held by shared_ptr and handed to setDelegate; each test makes a fresh one so logs never mix
// between cases.
struct Events : ws::WebSocketDelegate {
    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::optional<ns::Error> error;
    int closeCode = 0;
    std::string closeReason;
    bool clean = false;
    // Set by note if any callback ran off the main thread; tests expect it to stay false.
    bool offMain = false;

    void note(std::string e) {
        if (!ns::RunLoop::onMainThread()) offMain = true;
        log.push_back(std::move(e));
    }
    void webSocketDidOpen(const ns::Ref<ws::WebSocket>&) override { note("open"); }
    void webSocketDidReceiveMessage(const ns::Ref<ws::WebSocket>&, const std::string& m) override {
        note("message");
        messages.push_back(m);
    }
    void webSocketDidFailWithError(const ns::Ref<ws::WebSocket>&, const ns::Error& e) override {
        note("fail");
        error = e;
    }
    void webSocketDidCloseWithCodeReasonWasClean(const ns::Ref<ws::WebSocket>&, int code, const std::string& reason,
                                                 bool wasClean) override {
        note("close");
        closeCode = code;
        closeReason = reason;
        clean = wasClean;
    }
    // An empty log is not ended. Only a final "fail" or "close" counts, so an event logged after
    // the terminal one would make this false again.
    bool ended() const { return !log.empty() && (log.back() == "fail" || log.back() == "close"); }
};

}  // namespace

class WebSocketTest : public NetTest {
  protected:
    devserver::WebSocketEndpoint& endpoint() { return server.webSocket(); }

    ns::Ref<ws::WebSocket> connect(const std::string& url, const std::shared_ptr<Events>& events,
                                   ns::HTTPHeaders headers = {}) {
        // Dereferences the parsed URL, so url must be valid text. The headers travel with the
        // opening handshake, where the endpoint records them.
        auto socket = ws::WebSocket::create(*ns::URL::URLWithString(url), headers);
        socket->setDelegate(events);
        socket->open();
        return socket;
    }

    // Lets a wrong extra event show up before the test looks.
    void settle() {
        // The predicate never holds, so the loop runs for the full 0.1 timeout and then drains
        // pending work.
        ns::testing::runUntil([&] { return false; }, 0.1);
        ns::testing::runUntilIdle();
    }
};

TEST_F(WebSocketTest, OpensAndExchangesMessagesBothWays) {
    endpoint().setGreeting({R"({"op":"hello"})"});
    endpoint().setResponder([](const std::string& got) { return std::vector<std::string>{"echo:" + got}; });
    auto events = std::make_shared<Events>();
    auto socket = connect(endpoint().url("/push?event=7"), events, {{"Authorization", "Bearer abc"}});
    EXPECT_EQ(socket->readyState(), ws::ReadyState::Connecting);
    // Sent while still Connecting; the test expects it to be delivered after the open, since its
    // echo arrives right after the greeting.
    socket->send("queued before open");

    // Two messages means the greeting plus the echo of the queued send.
    ASSERT_TRUE(ns::testing::runUntil([&] { return events->messages.size() >= 2; }));
    EXPECT_EQ(socket->readyState(), ws::ReadyState::Open);
    socket->send(R"({"op":"subscribe"})");
    ASSERT_TRUE(ns::testing::runUntil([&] { return events->messages.size() >= 3; }));
    endpoint().sendText("pushed");
    ASSERT_TRUE(ns::testing::runUntil([&] { return events->messages.size() >= 4; }));

    EXPECT_EQ(events->log.front(), "open");
    EXPECT_EQ(events->messages, (std::vector<std::string>{R"({"op":"hello"})", "echo:queued before open",
                                                          R"(echo:{"op":"subscribe"})", "pushed"}));
    EXPECT_EQ(endpoint().received(), (std::vector<std::string>{"queued before open", R"({"op":"subscribe"})"}));
    ASSERT_EQ(endpoint().handshakes().size(), 1u);
    EXPECT_EQ(endpoint().handshakes()[0].target, "/push?event=7");
    EXPECT_EQ(endpoint().handshakes()[0].headers.value("Authorization"), "Bearer abc");
    EXPECT_FALSE(events->offMain);

    // A client close with 1000 must be reported as a clean close, and the endpoint must record
    // 1000 as the client's close code.
    socket->close(1000, "bye");
    ASSERT_TRUE(ns::testing::runUntil([&] { return events->ended(); }));
    settle();
    EXPECT_EQ(events->log.back(), "close");
    EXPECT_EQ(events->closeCode, 1000);
    EXPECT_TRUE(events->clean);
    EXPECT_EQ(socket->readyState(), ws::ReadyState::Closed);
    ASSERT_TRUE(ns::testing::runUntil([&] { return endpoint().clientCloseCodes().size() == 1; }));
    EXPECT_EQ(endpoint().clientCloseCodes()[0], 1000);
}

TEST_F(WebSocketTest, ServerCloseIsReportedOnceAsAClose) {
    struct Case {
        const char* name;
        bool reset;  // the server resets the connection right after its close frame
    };
    // Both cases must give a single "close" with the server's code and reason, never a "fail".
    // Only wasClean differs, and it is false when a reset follows the close frame.
    for (const Case& c : std::vector<Case>{{"closing handshake", false}, {"close frame, then a reset", true}}) {
        SCOPED_TRACE(c.name);
        auto events = std::make_shared<Events>();
        auto socket = connect(endpoint().url("/push"), events);
        // Waits for the first event ("open") before the server closes.
        ASSERT_TRUE(ns::testing::runUntil([&] { return !events->log.empty(); }));
        if (c.reset)
            endpoint().closeAndReset(4001, "event over");
        else
            endpoint().close(4001, "event over");
        ASSERT_TRUE(ns::testing::runUntil([&] { return events->ended(); }));
        settle();
        EXPECT_EQ(events->log, (std::vector<std::string>{"open", "close"}));
        EXPECT_EQ(events->closeCode, 4001);
        EXPECT_EQ(events->closeReason, "event over");
        EXPECT_EQ(events->clean, !c.reset);
        EXPECT_EQ(socket->readyState(), ws::ReadyState::Closed);
    }
}

TEST_F(WebSocketTest, FailuresAreReportedExactlyOnce) {
    struct Case {
        std::string name;
        std::function<std::string()> prepare;  // gives the URL
        std::function<void()> afterOpen;       // null: the connection never opens
        long long code;
    };
    // prepare may reconfigure the endpoint before returning the URL to connect to. A null
    // afterOpen means the test expects failure before any "open". Later cases rely on earlier
    // ones' endpoint settings, so setAccept(true) undoes the refusal.
    const std::vector<Case> cases = {
        {"server gone", [&] { return endpoint().url("/push"); }, [&] { endpoint().drop(); },
         ws::wserror::ConnectionDropped},
        {"handshake refused",
         [&] {
             endpoint().setAccept(false);
             return endpoint().url("/push");
         },
         nullptr, ws::wserror::ConnectFailed},
        {"nothing listening",
         [&] {
             // Starting and then stopping a second endpoint yields a port with nothing listening.
             devserver::WebSocketEndpoint gone;
             gone.start();
             std::string url = gone.url("/push");
             gone.stop();
             return url;
         },
         nullptr, ws::wserror::ConnectFailed},
        {"TLS against a plain server",
         [&] {
             endpoint().setAccept(true);
             // The wss scheme against the plain endpoint must fail during connection.
             return "wss://127.0.0.1:" + std::to_string(endpoint().port()) + "/push";
         },
         nullptr, ws::wserror::ConnectFailed},
        {"not a WebSocket URL", [&] { return server.url("/push"); }, nullptr, ws::wserror::ConnectFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto events = std::make_shared<Events>();
        auto socket = connect(c.prepare(), events);
        if (c.afterOpen) {
            ASSERT_TRUE(ns::testing::runUntil([&] { return !events->log.empty(); }));
            ASSERT_EQ(events->log[0], "open");
            c.afterOpen();
        }
        ASSERT_TRUE(ns::testing::runUntil([&] { return events->ended(); }));
        settle();
        EXPECT_EQ(events->log.back(), "fail");
        // Exactly one terminal event per case, whether fail or close.
        EXPECT_EQ(std::count(events->log.begin(), events->log.end(), "fail") +
                      std::count(events->log.begin(), events->log.end(), "close"),
                  1);
        ASSERT_TRUE(events->error);
        EXPECT_EQ(events->error->domain, ws::kErrorDomain);
        EXPECT_EQ(events->error->code, c.code);
        EXPECT_EQ(socket->readyState(), ws::ReadyState::Closed);
        socket->send("after the end is dropped");
    }
}
