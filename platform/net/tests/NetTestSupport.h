#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devserver/DevServer.h"
#include "foundation/RunLoop.h"
#include "foundation/testing/Testing.h"
#include "net/URLCache.h"
#include "net/URLConnection.h"

namespace nettest {

// Every callback a connection made, in order, and on which thread.
struct Recorder : ns::URLConnectionDelegate {
    std::vector<std::string> events;
    std::vector<ns::URLResponse> responses;
    std::vector<std::size_t> chunkSizes;
    std::string body;
    std::optional<ns::Error> error;
    bool offMainThread = false;

    void note(const std::string& e) {
        if (!ns::RunLoop::onMainThread()) offMainThread = true;
        events.push_back(e);
    }
    void connectionDidReceiveResponse(const ns::Ref<ns::URLConnection>&, const ns::URLResponse& r) override {
        note("response");
        responses.push_back(r);
    }
    void connectionDidReceiveData(const ns::Ref<ns::URLConnection>&, const ns::Data& d) override {
        if (events.empty() || events.back() != "data") note("data");
        chunkSizes.push_back(d.length());
        body.append(d.view());
    }
    void connectionDidFinishLoading(const ns::Ref<ns::URLConnection>&) override { note("finish"); }
    void connectionDidFailWithError(const ns::Ref<ns::URLConnection>&, const ns::Error& e) override {
        note("fail");
        error = e;
    }
    bool done() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }
    int terminalCount() const {
        int n = 0;
        for (const auto& e : events) n += (e == "finish" || e == "fail");
        return n;
    }
};

// A running back end on an ephemeral loopback port, and a runtime with the virtual clock.
class NetTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        ns::URLCache::resetForTesting();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        // No transfer of this test may outlive it and post into the next one.
        ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
        ns::testing::runUntilIdle();
        server.stop();
        ns::URLCache::resetForTesting();
        ns::testing::Test::TearDown();
    }

    ns::URL url(const std::string& pathAndQuery) const { return *ns::URL::URLWithString(server.url(pathAndQuery)); }

    std::shared_ptr<Recorder> load(const ns::URLRequest& request) {
        auto recorder = std::make_shared<Recorder>();
        ns::URLConnection::connectionWithRequest(request, recorder);
        EXPECT_TRUE(ns::testing::runUntil([&] { return recorder->done(); }));
        // Give a wrong second outcome the chance to show up.
        ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
        ns::testing::runUntilIdle();
        return recorder;
    }

    devserver::DevServer server;
};

}  // namespace nettest
