/*
 * Builds the library's configuration in two stages and publishes it to the settings. loadBundle
 * decodes the built-in hexadecimal text into a property list, checks the partner, resolves the
 * network, and fills the sections and time-outs. The remote stage then reads the config or
 * partnerConfig template from those sections and starts a service request. It blocks on a shared
 * Fetch until a reply comes or a deadline passes, then merges the reply over the built-in
 * sections. Because the remote stage reads environment, webservices and the partner credentials,
 * loadBundle must run first, and initURLwithPartnerName keeps that order. VPApplyConfiguration
 * copies the finished result into VPSettings in one update.
 */
#include "sdk/VPConfiguration.h"

#include <condition_variable>

#include "foundation/Clock.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "sdk/VPBuiltInConfiguration.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPSettings.h"
#include "sdk/services/VPConfigService.h"
#include "sdk/services/VPPartnerService.h"

namespace {

// These partner codes are accepted without an entry in the built-in partners; they take the device
// path, with no publisher id or key.
const char* const kDevicePartners[] = {"002", "002_2", "003_1", "003_2"};

bool isDevicePartner(std::string_view partner) {
    for (const char* code : kDevicePartners)
        if (partner == code) return true;
    return false;
}

// Every build failure leaves as VPConfigInitializationException, the one exception type the
// builders raise.
[[noreturn]] void raise(std::string reason) { throw VPConfigInitializationException(std::move(reason)); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key that is missing or not a dictionary yields an empty dictionary, so later lookups return
// nil instead of failing.
ns::Dictionary dictionaryOrEmpty(const ns::Value& value) {
    return value.dictionaryPtr() ? *value.dictionaryPtr() : ns::Dictionary();
}

}  // namespace

// Holds one remote fetch's outcome, shared between the service callbacks and the waiting thread.
// The callbacks hold it by shared_ptr, so a reply that arrives after the wait gave up still writes
// into live memory.
struct VPConfiguration::Fetch {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool succeeded = false;
    ns::Dictionary reply;

    void finish(bool ok, ns::Dictionary result) {
        {
            std::lock_guard lock(mutex);
            // Only the first outcome counts; any later success or failure call is ignored.
            if (done) return;
            reply = std::move(result);
            succeeded = ok;
            done = true;
        }
        // Wakes both kinds of waiter: a background thread blocked on the condition variable, and
        // the main thread turning its run loop.
        cv.notify_all();
        ns::RunLoop::main().wake();
    }
    bool isDone() {
        std::lock_guard lock(mutex);
        return done;
    }
};

ns::Data VPConfiguration::dataFromHexString(std::string_view hex) {
    ns::Data data;
    // Fewer than two characters give no bytes, and an odd final character is dropped, so "abc"
    // gives the single byte 0xab.
    if (hex.size() < 2) return data;
    data.bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        // A pair reads as a number up to its first non-hexadecimal character.
        int high = hexDigit(hex[i]);
        int value = 0;
        if (high >= 0) {
            int low = hexDigit(hex[i + 1]);
            // So "4A" gives 0x4a, "4g" gives 4 (the high digit alone), and "g1" gives 0.
            value = low >= 0 ? high * 16 + low : high;
        }
        data.bytes.push_back(std::uint8_t(value & 0xFF));
    }
    return data;
}

std::string VPConfiguration::hexStringFromData(const ns::Data& data) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Lowercase, with two digits per byte and the leading zero kept, so byte 0x0f becomes "0f";
    // for well-formed text this is the inverse of dataFromHexString.
    std::string out(data.length() * 2, '0');
    for (std::size_t i = 0; i < data.length(); ++i) {
        out[2 * i] = kHex[data.bytes[i] >> 4];
        out[2 * i + 1] = kHex[data.bytes[i] & 0xF];
    }
    return out;
}

std::optional<ns::Value> VPConfiguration::dictionaryWithContentsOfData(const ns::Data& data) {
    return ns::PropertyList::read(data);
}

ns::Value VPConfiguration::itemForPartnerName(std::string_view partner, std::string_view key) const {
    const ns::Value& entry = partners[partner];
    // An unknown partner or an empty entry gives nil instead of a lookup into nothing.
    if (VPIsEmpty(entry)) return ns::Value();
    return entry[key];
}

std::optional<std::string> VPConfiguration::quality() const {
    std::lock_guard lock(qualityMutex_);
    return quality_;
}

void VPConfiguration::setQuality(std::optional<std::string> quality) {
    std::lock_guard lock(qualityMutex_);
    quality_ = std::move(quality);
}

ns::Ref<VPConfiguration> VPConfiguration::initBundleWithPartnerName(const std::optional<std::string>& partner,
                                                                    const std::optional<std::string>& network,
                                                                    int environment, int admode) {
    auto configuration = ns::make<VPConfiguration>();
    configuration->loadBundle(partner, network, environment, admode);
    return configuration;
}

void VPConfiguration::loadBundle(const std::optional<std::string>& partnerArg,
                                 const std::optional<std::string>& network, int environmentArg, int admodeArg) {
    if (!partnerArg) raise("Partner name cannot be nil or empty");

    std::optional<ns::Value> root;
    try {
        // Parser exceptions are rethrown as the configuration exception and keep their reason
        // text.
        root = dictionaryWithContentsOfData(dataFromHexString(VPBuiltInConfiguration::hexString()));
    } catch (const ns::Exception& e) {
        raise(e.reason());
    } catch (const std::exception& e) {
        raise(e.what());
    }
    // A parse error, which returns none, and a root that is not a dictionary both stop the build.
    if (!root || !root->isDictionary()) raise("root dictionary could not be initialized");

    const ns::Value& partnersValue = (*root)["partners"];
    if (!partnersValue.isDictionary()) raise("No such key 'config' in NSBundle dictionary");
    partners = *partnersValue.dictionaryPtr();

    // Every occurrence of "_qa" is removed from the name, so "abc_qa" looks up "abc".
    std::string partner = ns::replaceAll(*partnerArg, "_qa", "");
    // Any environment other than 0 means PROD, and any admode other than 1 means LOCAL.
    environment = environmentArg == 0 ? "QA" : "PROD";
    admode = admodeArg == 1 ? "SERVER" : "LOCAL";

    // A name listed in the built-in partners takes the syndication path here, even when it is also
    // a device code.
    const bool devicePartner = !partners.contains(partner) && isDevicePartner(partner);
    if (!partners.contains(partner) && !devicePartner) raise("Partner name was not found");

    if (devicePartner) {
        partnerPubId_.clear();
        partnerKey_.clear();
        partnerName = partner;
        // Device partners keep the network exactly as given, and no brand lookup is made.
        networkName = network.value_or("");
    } else {
        // A syndication partner needs a non-nil partnerCode and a non-empty apiKey. The key is
        // trimmed, and the stored name is trimmed and lowercased.
        if (itemForPartnerName(partner, "partnerCode").isNil()) raise("partnerPubID constant needs to be present");
        partnerPubId_ = itemForPartnerName(partner, "partnerCode").stringValue();
        ns::Value key = itemForPartnerName(partner, "apiKey");
        if (VPIsEmpty(key)) raise("partner api key not present");
        partnerKey_ = ns::trimWhitespaceAndNewlines(key.stringValue());
        partnerName = ns::lowercase(ns::trimWhitespaceAndNewlines(partner));

        const ns::Value& brandsValue = (*root)["brands"];
        if (!brandsValue.isDictionary()) raise("brands to map against are not present");
        brands = *brandsValue.dictionaryPtr();

        // The lowercased network is first tried as a brand key, which gives that brand's code;
        // failing that, it is matched against the codes, which gives the brand key. With brands
        // {"xyz": "123"}, "XYZ" gives "123" and "123" gives "xyz".
        std::string wanted = ns::lowercase(network.value_or(""));
        if (const ns::Value* code = brands->find(wanted)) {
            networkName = code->stringValue();
        } else {
            std::optional<std::string> id;
            for (const auto& [brandId, code] : *brands) {
                if (code.stringValue() == wanted) {
                    id = brandId;
                    break;
                }
            }
            if (!id) raise("unrecognized networkId was supplied");
            networkName = *id;
        }
    }

    // Missing sections become empty dictionaries, and analytics and features both start from the
    // built-in "features" section.
    application = dictionaryOrEmpty((*root)["application"]);
    webservices = dictionaryOrEmpty((*root)["webservices"]);
    analytics = dictionaryOrEmpty((*root)["features"]);
    features = dictionaryOrEmpty((*root)["features"]);
    readVersions(true);

    // A missing key keeps the fallback; the fallbacks equal the header's field defaults.
    auto timeout = [&](const char* key, int fallback) {
        const ns::Value& v = (*root)[key];
        return v.isNil() ? fallback : v.intValue();
    };
    authZTimeout = timeout("authz_timeout", 20);
    serviceTimeout = timeout("service_timeout", 30);
    liveStreamReauthTimeout = timeout("live_stream_reauthz_interval", 21600);
    lbsRequestTimeout = timeout("lbs_request_timeout", 30);
}

void VPConfiguration::readVersions(bool includingAppVersion) {
    const ns::Value& version = application["version"];
    auto text = [&](const char* key) { return version[key].optString(); };
    if (includingAppVersion) appVersion_ = text("appVersion");
    latestVersion_ = text("latest");
    requiredVersion_ = text("required");
}

ns::Ref<VPConfiguration> VPConfiguration::initURLwithPartnerName(const std::optional<std::string>& partner,
                                                                 const std::optional<std::string>& network,
                                                                 const std::optional<std::string>& configVersion,
                                                                 int environment, int admode) {
    auto configuration = initBundleWithPartnerName(partner, network, environment, admode);
    // The stored partner name picks the service: a device code goes to the config service and any
    // other name to the partner service. A failure of either raises.
    bool fetched =
        isDevicePartner(configuration->partnerName)
            ? configuration->configServiceWithDevice(configuration->partnerName, configuration->networkName,
                                                     configVersion, environment)
            : configuration->configServiceWithPartnerName(configuration->partnerName, configuration->networkName);
    if (!fetched) raise("config service failure");
    return configuration;
}

bool VPConfiguration::waitForFetch(const std::shared_ptr<Fetch>& fetch) const {
    // The fetch ends by its own time-out as a rule; the deadline covers a reply that never comes.
    const double deadline = ns::Clock::now() + double(serviceTimeout) + kRemoteWaitMargin;
    // Blocking here would stop the main run loop, so it keeps processing in 0.05-second turns
    // until the fetch is done or the timer marks the deadline.
    if (ns::RunLoop::onMainThread()) {
        auto expired = std::make_shared<std::atomic<bool>>(false);
        auto timer = ns::RunLoop::main().scheduleAt(deadline, [expired] { *expired = true; });
        while (!fetch->isDone() && !*expired) ns::RunLoop::main().runOnce(0.05);
        // Cancelling the timer keeps it from firing after the wait has already ended.
        ns::RunLoop::main().cancel(timer);
    } else {
        std::unique_lock lock(fetch->mutex);
        // On any other thread, the thread sleeps on the condition variable that finish notifies,
        // until the fetch is done or the deadline passes.
        ns::Clock::waitUntil(lock, fetch->cv, deadline, [&] { return fetch->done; });
    }
    std::lock_guard lock(fetch->mutex);
    // A timed-out wait and a failed fetch both return false; a reply that comes later changes
    // nothing for this caller.
    return fetch->done && fetch->succeeded;
}

void VPConfiguration::mergeWebservices(const ns::Dictionary& reply) {
    const ns::Value& services = reply["webservices"];
    // Secure entries are added last, so a service listed both ways keeps its secure template.
    for (const char* map : {"nonsecure", "secure"}) {
        // A missing map is skipped, and each entry replaces a built-in entry of the same name.
        if (const ns::Dictionary* entries = services[map].dictionaryPtr())
            for (const auto& [name, entry] : *entries) webservices.set(name, entry);
    }
}

bool VPConfiguration::configServiceWithDevice(const std::optional<std::string>& device,
                                              const std::optional<std::string>& network,
                                              const std::optional<std::string>& configVersion, int) {
    // A missing or empty device, or a missing network, fails without making a request.
    if (VPIsEmpty(device) || !network) return false;
    const ns::Value& entry = webservices["config"];
    // The environment stored by loadBundle chooses the template: "QA" reads QAurl, anything else
    // reads url.
    std::string path = entry[environment == "QA" ? "QAurl" : "url"].stringValue();
    // The path is stored in settings before the request, so it stays recorded even when the fetch
    // fails.
    VPSettings::update([&](VPSettings& s) { s.configServiceURL = path; });

    auto service = VPOrvelVexloService::initWithServicePath<VPConfigService>(path, serviceTimeout);
    // If no service object can be made for the path, no fetch is made.
    if (!service) return false;
    auto fetch = std::make_shared<Fetch>();
    service->configWithBrand(
        network, device, configVersion, [fetch](const ns::Dictionary& reply) { fetch->finish(true, reply); },
        [fetch](const ns::Error&, const std::string&) { fetch->finish(false, {}); });
    if (!waitForFetch(fetch)) return false;

    const ns::Dictionary& reply = fetch->reply;
    // Only a value that is a date is taken; anything else leaves serverDate unchanged.
    if (const ns::Date* date = reply["serverDate"].datePtr()) serverDate = *date;
    mergeWebservices(reply);
    // Remote features replace both features and analytics. A remote application replaces the
    // built-in one and re-reads the latest and required versions, while the app version from the
    // bundle is kept.
    if (reply.contains("features")) {
        features = dictionaryOrEmpty(reply["features"]);
        analytics = features;
    }
    if (reply.contains("application")) {
        application = dictionaryOrEmpty(reply["application"]);
        readVersions(false);
    }
    return true;
}

bool VPConfiguration::configServiceWithPartnerName(const std::optional<std::string>& partner,
                                                   const std::optional<std::string>& network) {
    if (VPIsEmpty(partner) || !network) return false;
    const ns::Value& entry = webservices["partnerConfig"];
    std::string path = entry[environment == "QA" ? "QAurl" : "url"].stringValue();

    auto service = VPOrvelVexloService::initWithServicePath<VPPartnerService>(path, serviceTimeout);
    if (!service) return false;
    auto fetch = std::make_shared<Fetch>();
    // The publisher id and key resolved by loadBundle are sent with this request, so loadBundle
    // must have run first.
    service->partnerConfigWithBrand(
        network, partnerPubId_, partnerKey_, [fetch](const ns::Dictionary& reply) { fetch->finish(true, reply); },
        [fetch](const ns::Error&, const std::string&) { fetch->finish(false, {}); });
    if (!waitForFetch(fetch)) return false;

    const ns::Dictionary& reply = fetch->reply;
    mergeWebservices(reply);
    // Here remote features replace only analytics; features, application and the versions stay as
    // built.
    if (reply.contains("features")) analytics = dictionaryOrEmpty(reply["features"]);
    return true;
}

void VPApplyConfiguration(const ns::Ref<VPConfiguration>& configuration) {
    // A null configuration leaves the settings untouched.
    if (!configuration) return;
    VPSettings::update([&](VPSettings& s) {
        s.partnerPubId = configuration->partnerPubId();
        // With a publisher id "77", the device code is VPDeviceCode() followed by "_77". Otherwise
        // it is the partner name, which is the case for device partners, and with neither it is
        // VPDeviceCodeWithScale().
        if (!s.partnerPubId.empty())
            s.deviceCode = VPDeviceCode() + "_" + s.partnerPubId;
        else if (!configuration->partnerName.empty())
            s.deviceCode = configuration->partnerName;
        else
            s.deviceCode = VPDeviceCodeWithScale();
        s.serviceTimeout = configuration->serviceTimeout;
        s.authZTimeout = configuration->authZTimeout;
        s.liveStreamReauthInterval = configuration->liveStreamReauthTimeout;
        s.lbsRequestTimeout = configuration->lbsRequestTimeout;
        // Each pair maps a webservice name to the settings field that its url feeds.
        const std::pair<const char*, std::string VPSettings::*> fields[] = {
            {"pellix", &VPSettings::pellixAssetURL},
            {"entitlement-auth", &VPSettings::entitlementAuthURL},
            {"entitlement-manifest", &VPSettings::entitlementManifestURL},
            {"geolocation", &VPSettings::geolocationURL},
            {"partnerSchedule", &VPSettings::partnerScheduleURL},
            {"partnerVideos", &VPSettings::partnerVideosURL},
            {"ads", &VPSettings::adsURL},
        };
        for (const auto& [name, field] : fields) {
            ns::Value url = configuration->webserviceBundleForName(name)["url"];
            // Only a string url is copied, trimmed; a service without one leaves its field as it
            // was.
            if (url.isString()) s.*field = ns::trimWhitespaceAndNewlines(*url.stringPtr());
        }
    });
}
