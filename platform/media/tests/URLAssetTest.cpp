/*
 * Tests URLAsset's asynchronous key loading against the dev server's HLS playlists. The fixture's
 * load() starts loading "tracks" and "playable", spins the run loop until the handler has run,
 * then reads each key's status, the error and playability. The tests check each status, that the
 * error domain matches, that handlers run off the main thread, and that faults the server injects
 * (an error status, a delay) fail or cancel the load. One test also reads values synchronously
 * from a worker thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MediaTestSupport.h"
#include "media/URLAsset.h"

using namespace mediatest;
using av::KeyValueStatus;

namespace {

class URLAssetTest : public MediaTest {
  protected:
    struct Loaded {
        KeyValueStatus tracks;
        KeyValueStatus playable;
        bool isPlayable;
        bool onMainThread;
        std::optional<ns::Error> error;
    };
    // Blocks the test until the completion handler has run, then collects status, error and
    // playability.
    Loaded load(const std::string& path) {
        auto asset = av::URLAsset::URLAssetWithURL(url(path));
        std::atomic<bool> done{false};
        // Starts true, so a handler that never ran leaves onMainThread true and fails the off-main
        // check.
        std::atomic<bool> onMain{true};
        asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&] {
            onMain = ns::RunLoop::onMainThread();
            done = true;
        });
        EXPECT_TRUE(ns::testing::runUntil([&] { return done.load(); }));
        Loaded l;
        // Only the "tracks" query asks for the error, so the error reflects that key alone.
        l.tracks = asset->statusOfValueForKey("tracks", &l.error);
        l.playable = asset->statusOfValueForKey("playable");
        // isPlayable is asked only once tracks loaded, so a failed asset counts as unplayable
        // without reading that value.
        l.isPlayable = l.tracks == KeyValueStatus::Loaded && asset->isPlayable();
        l.onMainThread = onMain;
        return l;
    }
};

}  // namespace

TEST_F(URLAssetTest, LoadsKeysFromTheStreamsPlaylists) {
    struct Case {
        const char* path;
        KeyValueStatus tracks;
        bool playable;
    };
    // Master and variant playlists, a live stream, a stream that loads but cannot play, and two
    // that fail: an unparsable playlist and an absent one.
    for (const auto& c : std::vector<Case>{
             {"/streams/vod/ep/master.m3u8?duration=30", KeyValueStatus::Loaded, true},
             {"/streams/vod/ep/c/index.m3u8?duration=30", KeyValueStatus::Loaded, true},
             {"/streams/live/wxyz/master.m3u8", KeyValueStatus::Loaded, true},
             {"/streams/unplayable/master.m3u8", KeyValueStatus::Loaded, false},
             {"/streams/garbage/master.m3u8", KeyValueStatus::Failed, false},
             {"/streams/missing/master.m3u8", KeyValueStatus::Failed, false},
         }) {
        SCOPED_TRACE(c.path);
        auto l = load(c.path);
        EXPECT_EQ(l.tracks, c.tracks);
        EXPECT_EQ(l.isPlayable, c.playable);
        EXPECT_FALSE(l.onMainThread);
        // An error is reported exactly when tracks failed.
        EXPECT_EQ(l.error.has_value(), c.tracks == KeyValueStatus::Failed);
        if (l.error) {
            EXPECT_EQ(l.error->domain, av::kAVFoundationErrorDomain);
        }
    }
}

TEST_F(URLAssetTest, AVariantThatFailsFailsTheAsset) {
    // Variant "a" answers 500, so loading its master fails both keys.
    server.addFault("/streams/vod/ep/a/index.m3u8", devserver::Fault{.status = 500});
    auto l = load("/streams/vod/ep/master.m3u8");
    EXPECT_EQ(l.tracks, KeyValueStatus::Failed);
    EXPECT_EQ(l.playable, KeyValueStatus::Failed);
    ASSERT_TRUE(l.error);
    // The status code appears in the failure reason.
    EXPECT_NE(l.error->localizedFailureReason().value_or("").find("500"), std::string::npos);
}

TEST_F(URLAssetTest, StatusBeforeLoadingTracksAndDuration) {
    auto asset = av::URLAsset::URLAssetWithURL(url("/streams/vod/ep/master.m3u8?duration=42"));
    // Nothing loads until asked: the status is Unknown.
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), KeyValueStatus::Unknown);
    std::optional<ns::Error> error;
    // An unknown key fails at once and sets the error.
    EXPECT_EQ(asset->statusOfValueForKey("colour", &error), KeyValueStatus::Failed);
    EXPECT_TRUE(error);
    // Reading a value loads it (from a worker, as the live player does).
    std::thread([&] {
        EXPECT_TRUE(asset->isPlayable());
        // The duration comes from the playlist's duration query parameter.
        EXPECT_DOUBLE_EQ(asset->duration().seconds(), 42);
        ASSERT_EQ(asset->tracks().size(), 1u);
        EXPECT_EQ(asset->tracks()[0]->mediaType(), av::kMediaTypeAudio);
    }).join();
    EXPECT_EQ(asset->statusOfValueForKey("playable"), KeyValueStatus::Loaded);

    // A handler for keys already loaded still runs, off the main thread.
    std::atomic<bool> again{false};
    // All keys are already loaded, yet the handler must still run.
    asset->loadValuesAsynchronouslyForKeys({"playable"}, [&] { again = true; });
    EXPECT_TRUE(ns::testing::runUntil([&] { return again.load(); }));
}

TEST_F(URLAssetTest, CancelLoadingCancelsAndCallsBack) {
    devserver::Fault slow;
    // The 0.3 second delay keeps the load pending when cancelLoading runs.
    slow.delay = 0.3;
    server.addFault("/streams/vod/slow/master.m3u8", slow);
    auto asset = av::URLAsset::URLAssetWithURL(url("/streams/vod/slow/master.m3u8"));
    std::atomic<int> calls{0};
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&] { ++calls; });
    asset->cancelLoading();
    // Cancelling still calls the handler once.
    EXPECT_TRUE(ns::testing::runUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), KeyValueStatus::Cancelled);
    // Waits until the slow transfer has ended, so any late completion would have run.
    ns::testing::runUntil([] { return ns::URLConnection::activeTransfers() == 0; });
    // The late completion must not call the handler a second time.
    EXPECT_EQ(calls.load(), 1);
}
