/*
 * Downloads a brand's configuration XML and turns it into a dictionary holding the server date,
 * application details, feature flags flattened into "group_param" keys, and webservice URL
 * templates split into secure and nonsecure maps. configWithBrand checks its inputs, fills the
 * configured URL template, remembers the resulting URL and sends a GET. Only responses to that URL
 * are passed on to the base service. parseConfigResponse checks a body, parses it with
 * parseConfigDocument and reports the dictionary through succeed, or the reason through fail.
 */
#include "sdk/services/VPConfigService.h"

#include "foundation/DateFormatter.h"
#include "foundation/Locale.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSettings.h"
#include "sdk/VPSimpleXML.h"

namespace {

// Server times are English day and month names whatever the device's language.
std::optional<ns::Date> parseServerTime(const std::string& text) {
    // Built once on first use and reused by every call; the fixed POSIX locale keeps the pattern
    // and English names independent of device settings.
    static const ns::Ref<ns::DateFormatter> formatter = [] {
        auto f = ns::DateFormatter::create("EEE, d MMM yyyy HH:mm:ss Z");
        f->setLocale(ns::Locale::enUSPOSIX());
        return f;
    }();
    return formatter->dateFromString(text);
}

// Absent text leaves the key out rather than storing an empty string.
void setText(ns::Dictionary& into, const std::string& key, const std::optional<std::string>& text) {
    if (text) into.set(key, *text);
}

// With several url children the last one wins; params map each param's text to its value
// attribute, skip params without text, and are stored even when empty.
ns::Dictionary webserviceEntry(const VPSimpleXML& xml, VPXMLNode service, VPXMLNode transport) {
    ns::Dictionary entry;
    entry.set("responsetype", xml.attrOf(service, "responsetype").value_or(""));
    ns::Dictionary params;
    for (VPXMLNode child : xml.childrenOf(transport)) {
        if (VPSimpleXML::isNamed(child, "url")) {
            setText(entry, "url", xml.textOf(child));
            entry.set("urlMethod", xml.attrOf(child, "method").value_or(""));
        } else if (VPSimpleXML::isNamed(child, "param")) {
            if (auto name = xml.textOf(child)) params.set(*name, xml.attrOf(child, "value").value_or(""));
        }
    }
    entry.set("params", params);
    return entry;
}

// Lets the caller skip transport nodes with no url or param child, so an empty secure or nonsecure
// element adds no entry.
bool hasElementChild(VPXMLNode node, const VPSimpleXML& xml) {
    for (VPXMLNode child : xml.childrenOf(node))
        if (VPSimpleXML::isNamed(child, "url") || VPSimpleXML::isNamed(child, "param")) return true;
    return false;
}

}  // namespace

ns::Dictionary VPConfigService::parseConfigDocument(const VPSimpleXML& xml, bool withApplication) {
    ns::Dictionary result;
    // serverDate is set only when the time text matches the pattern; otherwise the key is absent.
    if (auto time = xml.textForPath("server/time"))
        if (auto date = parseServerTime(*time)) result.set("serverDate", *date);

    if (withApplication) {
        ns::Dictionary application;
        VPXMLNode app = xml.nodeFromPath("application");
        for (const char* key : {"author", "copyright", "email", "link"})
            setText(application, key, xml.textOf(xml.childOf(app, key)));
        // The version dictionary is always stored, empty when the version element has neither
        // child.
        ns::Dictionary version;
        VPXMLNode versionNode = xml.childOf(app, "version");
        setText(version, "latest", xml.textOf(xml.childOf(versionNode, "latest")));
        setText(version, "required", xml.textOf(xml.childOf(versionNode, "required")));
        application.set("version", version);
        result.set("application", application);
    }

    ns::Dictionary features;
    // Each named child of features adds its params under "group_param" keys: a group named player
    // with param text autoplay and value 1 gives player_autoplay = 1. Unnamed groups and params
    // lacking text or value are skipped.
    for (VPXMLNode group : xml.childrenOf(xml.nodeFromPath("features"))) {
        auto groupName = xml.attrOf(group, "name");
        if (!groupName) continue;
        for (VPXMLNode param : xml.childrenOf(group)) {
            if (!VPSimpleXML::isNamed(param, "param")) continue;
            auto name = xml.textOf(param);
            auto value = xml.attrOf(param, "value");
            if (name && value) features.set(*groupName + "_" + *name, *value);
        }
    }
    result.set("features", features);

    ns::Dictionary secure, nonsecure;
    // Children not named webservice and services without a name are skipped.
    for (VPXMLNode service : xml.childrenOf(xml.nodeFromPath("webservices"))) {
        if (!VPSimpleXML::isNamed(service, "webservice")) continue;
        auto name = xml.attrOf(service, "name");
        if (!name) continue;
        // Each map gets its own entry: a service listed both ways keeps its secure template there.
        if (VPXMLNode node = xml.childOf(service, "secure"); node && hasElementChild(node, xml))
            secure.set(*name, webserviceEntry(xml, service, node));
        if (VPXMLNode node = xml.childOf(service, "nonsecure"); node && hasElementChild(node, xml))
            nonsecure.set(*name, webserviceEntry(xml, service, node));
    }
    // Both maps are always present, each possibly empty.
    result.set("webservices", ns::Dictionary{{"secure", secure}, {"nonsecure", nonsecure}});
    return result;
}

ns::Error VPConfigService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::configFailed(reason);
}

void VPConfigService::configWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                      const std::optional<std::string>& version, ConfigSuccess success,
                                      Failure failure) {
    // Stored before the checks below, so their failures reach this call's failure handler; a
    // result that is not a dictionary reaches success as an empty dictionary.
    storeCallbacks(
        [success](const ns::Value& result) {
            if (success) success(result.dictionaryPtr() ? *result.dictionaryPtr() : ns::Dictionary());
        },
        std::move(failure));
    // Checked in the order brand, device, version; the first missing or empty one fails and no
    // request is sent.
    if (VPIsEmpty(brand)) return fail("network id is required", "network id is required");
    if (VPIsEmpty(device)) return fail("device is required", "device id is required");
    if (VPIsEmpty(version)) return fail("version is required", "version is required");

    ns::Dictionary values{{"%VERSION%", *version}, {"%BRAND%", *brand}, {"%DEVICE%", *device}};
    // Remembered so requestResponseRecieved can tell the reply to this request apart.
    configURL_ = VPReplacePlaceholders(VPSettings::current().configServiceURL, values);
    if (!request_) request_ = VPHttpRequest::init();
    request_->url = configURL_;
    request_->method = VPHttpRequest::GET;
    sendGET();
}

bool VPConfigService::parseConfigResponse(const std::optional<ns::Data>& body) {
    if (!body || body->empty()) {
        fail("data is empty or nil", "data returned in the response is nil");
        return false;
    }
    auto xml = VPSimpleXML::initWithData(*body);
    if (!xml->valid()) {
        fail("data is invalid", "data returned in the response is invalid or malformed");
        return false;
    }
    ns::Dictionary result = parseConfigDocument(*xml, true);
    // A config with no features at all is rejected even when the XML itself is valid.
    if (result["features"].count() == 0) {
        fail("invalid config downloaded an parsed", "invalid config downloaded and parsed");
        return false;
    }
    succeed(result);
    return true;
}

void VPConfigService::requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) {
    // Forwarded only while the request still points at the URL this service built; otherwise the
    // response is dropped and no callback runs.
    if (request_->url != configURL_) return;
    VPOrvelVexloService::requestResponseRecieved(response);
}

void VPConfigService::requestResponseError(const ns::Ref<VPHttpResponse>&) {
    // The response's status is not reported, only the fixed text.
    fail("config service failure", "config service failure");
}
