#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

// Raised when the configuration cannot be built.
class VPConfigInitializationException : public ns::Exception {
  public:
    explicit VPConfigInitializationException(std::string reason)
        : ns::Exception("VPConfigInitializationException", std::move(reason)) {}
};

// The library's configuration: the built-in one merged with the remote (or partner) configuration.
// Built once per creation of the manager and not changed afterwards, except for the video quality.
class VPConfiguration : public ns::Object {
  public:
    // Both stages; raises VPConfigInitializationException.
    static ns::Ref<VPConfiguration> initURLwithPartnerName(const std::optional<std::string>& partner,
                                                           const std::optional<std::string>& network,
                                                           const std::optional<std::string>& configVersion,
                                                           int environment, int admode);
    // The built-in stage alone; raises VPConfigInitializationException.
    static ns::Ref<VPConfiguration> initBundleWithPartnerName(const std::optional<std::string>& partner,
                                                              const std::optional<std::string>& network,
                                                              int environment, int admode);

    // The remote stage: true when the remote configuration was fetched and merged.
    bool configServiceWithDevice(const std::optional<std::string>& device, const std::optional<std::string>& network,
                                 const std::optional<std::string>& configVersion, int environment);
    bool configServiceWithPartnerName(const std::optional<std::string>& partner,
                                      const std::optional<std::string>& network);

    // Entries by name; nil when there is none.
    ns::Value webserviceBundleForName(std::string_view name) const { return webservices[name]; }
    ns::Value featureForName(std::string_view name) const { return features[name]; }
    ns::Value analyticsBundleForName(std::string_view name) const { return analytics[name]; }
    ns::Value itemForPartnerName(std::string_view partner, std::string_view key) const;

    const std::optional<std::string>& applicationVersion() const { return appVersion_; }
    const std::optional<std::string>& applicationLatestVersion() const { return latestVersion_; }
    const std::optional<std::string>& applicationRequiredVersion() const { return requiredVersion_; }
    const std::string& partnerKey() const { return partnerKey_; }
    const std::string& partnerPubId() const { return partnerPubId_; }

    // Any of the platform's property-list formats; none when the parser reports an error.
    static std::optional<ns::Value> dictionaryWithContentsOfData(const ns::Data& data);
    static ns::Data dataFromHexString(std::string_view hex);
    static std::string hexStringFromData(const ns::Data& data);

    // The video quality code ("1", "5", "10", "8"); none until set.
    std::optional<std::string> quality() const;
    void setQuality(std::optional<std::string> quality);

    ns::Dictionary partners;
    // Filled for syndication partners only.
    std::optional<ns::Dictionary> brands;
    std::string partnerName;
    std::string networkName;
    std::string environment;
    std::string admode;
    ns::Dictionary application;
    ns::Dictionary webservices;
    ns::Dictionary features;
    ns::Dictionary analytics;
    std::optional<ns::Date> serverDate;
    int authZTimeout = 20;
    int serviceTimeout = 30;
    int liveStreamReauthTimeout = 21600;
    int lbsRequestTimeout = 30;

    // How much longer than the service time-out the build waits for the remote configuration.
    static constexpr double kRemoteWaitMargin = 5.0;

  private:
    void loadBundle(const std::optional<std::string>& partner, const std::optional<std::string>& network,
                    int environment, int admode);
    void mergeWebservices(const ns::Dictionary& reply);
    void readVersions(bool includingAppVersion);
    // Waits for a fetch's outcome on this thread, keeping the main run loop turning when it is the main
    // thread; returns the reply, or none on failure or when the wait ran out.
    struct Fetch;
    bool waitForFetch(const std::shared_ptr<Fetch>& fetch) const;

    std::optional<std::string> appVersion_;
    std::optional<std::string> latestVersion_;
    std::optional<std::string> requiredVersion_;
    std::string partnerPubId_;
    std::string partnerKey_;
    mutable std::mutex qualityMutex_;
    std::optional<std::string> quality_;
};

// Copies a built configuration into the process-wide settings, as one swap.
void VPApplyConfiguration(const ns::Ref<VPConfiguration>& configuration);
