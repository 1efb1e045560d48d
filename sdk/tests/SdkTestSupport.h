/*
 * Test base and helpers for the client library. Each test gets a freshly started in-process back
 * end that the built-in configuration points at, with settings, cache, device info and time zone
 * reset, and all of it is torn down afterwards. Outcome records the callbacks of one call and the
 * thread they ran on. TestSDKDelegate counts what the library asked the application for.
 */
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devserver/DevServer.h"
#include "foundation/RunLoop.h"
#include "foundation/TimeZone.h"
#include "foundation/testing/Testing.h"
#include "sdk/VPAPIManager.h"
#include "sdk/VPBuiltInConfiguration.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPLocalCache.h"
#include "sdk/VPLocationManager.h"
#include "sdk/VPSDKManager.h"
#include "sdk/VPSettings.h"

// A test of the client library against an in-process back end whose base the built-in configuration
// points at, with fresh library state.
class SdkTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        server_ = std::make_unique<devserver::DevServer>();
        // ASSERT_TRUE ends SetUp here when the back end cannot start, before the configuration is
        // pointed at it.
        ASSERT_TRUE(server_->start());
        VPBuiltInConfiguration::setBaseURL(server_->baseURL());
        VPSettings::resetForTesting();
        VPLocalCache::resetForTesting();
        VPSetDeviceInfo({});
        ns::TimeZone::resetDefaultTimeZone();
    }
    void TearDown() override {
        // The managers are cleaned up while the back end still runs; the resets follow the stop.
        VPSDKManager::sharedInstance()->cleanUp();
        VPLocationManager::GetLocationManager()->cleanup();
        server_->stop();
        VPLocalCache::resetForTesting();
        VPBuiltInConfiguration::resetForTesting();
        VPSettings::resetForTesting();
        ns::TimeZone::resetDefaultTimeZone();
        ns::testing::Test::TearDown();
    }
    devserver::DevServer& server() { return *server_; }

  private:
    std::unique_ptr<devserver::DevServer> server_;
};

// What a call ended in: one success or one failure, and on which thread.
template <class T>
struct Outcome {
    std::mutex mutex;
    int successes = 0;
    int failures = 0;
    // value starts value-initialised and holds the last success value.
    T value{};
    std::optional<ns::Error> error;
    std::string message;
    bool onMainThread = false;

    bool done() {
        std::lock_guard lock(mutex);
        return successes + failures > 0;
    }
    auto success() {
        // The returned closures capture this, so the Outcome has to outlive every call to them.
        return [this](const T& v) {
            std::lock_guard lock(mutex);
            ++successes;
            value = v;
            // onMainThread reflects whichever callback ran last.
            onMainThread = ns::RunLoop::onMainThread();
        };
    }
    auto failure() {
        return [this](const ns::Error& e, const std::string& m) {
            std::lock_guard lock(mutex);
            ++failures;
            error = e;
            message = m;
            onMainThread = ns::RunLoop::onMainThread();
        };
    }
    std::string reason() {
        std::lock_guard lock(mutex);
        return error ? error->localizedFailureReason().value_or("") : "";
    }
};

// An application delegate that answers location requests with fixed values (or never).
class TestSDKDelegate : public VPSDKManagerDelegate {
  public:
    // When unset, location requests are counted but the callback is never called; otherwise its
    // three strings are passed in order.
    std::optional<std::array<std::string, 3>> location;
    std::atomic<int> locationRequests{0};
    std::atomic<int> tokenRequests{0};
    std::atomic<int> authSuccesses{0};
    std::atomic<int> authFailures{0};

    void didRequestTokenForMedia(const ns::Ref<VPMedia>&) override { ++tokenRequests; }
    void playerDidReceiverErrorWithMessage(const ns::Ref<av::Player>&, const ns::Error&, const std::string&) override {}
    void didRequestLocationWithCallback(VPLocationCallback callback) override {
        ++locationRequests;
        if (location) callback((*location)[0], (*location)[1], (*location)[2]);
    }
    void didReceiveAuthorizationSucceededForMedia(const ns::Ref<VPMedia>&) override { ++authSuccesses; }
    void didReceiveAuthorizationFailureForMedia(const ns::Ref<VPMedia>&, const std::string&) override {
        ++authFailures;
    }
};
