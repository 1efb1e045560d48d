#pragma once

#include <string>

#include "devserver/DevServer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/testing/Testing.h"
#include "media/AudioSession.h"
#include "media/NowPlayingInfoCenter.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "net/URLConnection.h"

namespace mediatest {

// The runtime on the virtual clock and the back end on a loopback port.
class MediaTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        av::AudioSession::resetForTesting();
        mp::NowPlayingInfoCenter::resetForTesting();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        ns::testing::runUntilQuiet([] { return ns::URLConnection::activeTransfers() == 0; });
        server.stop();
        ns::testing::Test::TearDown();
    }

    ns::URL url(const std::string& pathAndQuery) const { return *ns::URL::URLWithString(server.url(pathAndQuery)); }

    // Lets the item's transfers finish (real time) without moving the clock, with their results
    // carried through the queues to the main loop and whatever those start in turn.
    static void settle(const ns::Ref<av::PlayerItem>& item) {
        EXPECT_TRUE(ns::testing::runUntilQuiet(
            [&] { return ns::URLConnection::activeTransfers() == 0 && !item->isLoading(); }));
    }
    // Plays `seconds` of clock time in steps, letting the network keep up between them.
    static void play(const ns::Ref<av::PlayerItem>& item, double seconds, double step = 1.0) {
        for (double done = 0; done < seconds - 1e-9; done += step) {
            ns::testing::advance(std::min(step, seconds - done));
            settle(item);
        }
    }

    devserver::DevServer server;
};

}  // namespace mediatest
