// The two stream-session services: asset information and the session ping.
#include <cctype>

#include "foundation/Format.h"
#include "foundation/JSON.h"
#include "foundation/Text.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpOperation.h"
#include "sdk/VPHttpResponse.h"
#include "sdk/VPHttpSync.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/playback/VPPellixAssetService.h"
#include "sdk/playback/VPPellixSyncService.h"

namespace {

// Adapts a byte callback to the service's value callback. A value that holds no Data leads to no
// call, and so does an empty callback. Both parseBody methods succeed with the reply bytes, so the
// caller receives the raw body.
VPOrvelVexloService::Success dataSuccess(std::function<void(const ns::Data&)> success) {
    return [success = std::move(success)](const ns::Value& value) {
        if (!success) return;
        if (const ns::Data* data = value.dataPtr()) success(*data);
    };
}

}  // namespace

// --- Asset information ---

ns::Error VPPellixAssetService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::pellixServiceFailed(reason);
}

bool VPPellixAssetService::isValidAssetID(std::string_view assetID) {
    // The length is checked first, so a 31-character id fails without being scanned. The cast
    // keeps bytes above 127 from reaching isalnum as negative values.
    if (assetID.size() != 32) return false;
    for (char c : assetID)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

void VPPellixAssetService::getPellixAsset(const std::optional<std::string>& assetID, DataSuccess success,
                                          Failure failure) {
    storeCallbacks(dataSuccess(std::move(success)), std::move(failure));
    if (VPIsEmpty(assetID)) {
        fail("invalid parameter", "assetID cannot be nil or empty");
        return;
    }
    // The id goes into the URL's path: it must be one path part, whatever the stream carried.
    if (!isValidAssetID(*assetID)) {
        fail("invalid parameter", "assetID is not a stream asset id");
        return;
    }
    if (!request_) request_ = VPHttpRequest::init();
    // Every "%@" in the configured path becomes the id. A validated id has only letters and
    // digits, so encoding leaves it as it is. With no path set, the URL is empty.
    request_->url = ns::replaceAll(servicePath_.value_or(""), "%@", ns::percentEncodeComponent(*assetID));
    request_->responseFormat = "json";
    // The request object is reused between calls, so parameters from an earlier request are
    // dropped.
    request_->params.clear();
    sendGET();
}

void VPPellixAssetService::requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) {
    // The reply is cached only when parseBody accepted it, keyed by VPMD5Hash of the URL.
    if (!parseBody(response->rawResponse())) return;
    cache_->store(response->rawResponse(), response->responseHeaders(), VPMD5Hash(request_->url));
}

bool VPPellixAssetService::parseBody(const std::optional<ns::Data>& body) {
    // Every request ends in one callback: a reply without a body is a failure too.
    if (!body || body->empty()) {
        fail("-1", "-1");
        return false;
    }
    ns::Error error;
    auto value = ns::JSON::parse(body->view(), &error);
    if (!value || !value->isDictionary()) {
        // A reply that parses but is not an object, e.g. a JSON array, gets an error in the same
        // domain with its own description before failing.
        if (value) error = ns::Error::withDescription(error.domain, 3840, "The reply is not a JSON object");
        fail(serviceError(error.localizedDescription()), error.localizedFailureReason().value_or(""));
        return false;
    }
    // An object whose "error" is true fails with its "msg" as the reason. On success the value
    // handed on is the original bytes, not the parsed object.
    if ((*value)["error"].boolValue()) {
        fail(serviceError((*value)["msg"].stringValue()), "");
        return false;
    }
    succeed(ns::Value(*body));
    return true;
}

// --- Session ping ---

ns::Error VPPellixSyncService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::pellixServiceFailed(reason);
}

void VPPellixSyncService::pingPellixHost(const std::optional<std::string>& host,
                                         const std::optional<std::string>& session, long long time,
                                         const std::optional<std::string>& event, DataSuccess success,
                                         Failure failure) {
    storeCallbacks(dataSuccess(std::move(success)), std::move(failure));
    bool webHost =
        host && (ns::hasPrefix(ns::lowercase(*host), "http://") || ns::hasPrefix(ns::lowercase(*host), "https://"));
    if (VPIsEmpty(host) || VPIsEmpty(session) || time < 0 || !webHost) {
        fail("invalid parameter", "invalid parameters");
        return;
    }
    std::string trimmedHost = *host;
    while (!trimmedHost.empty() && trimmedHost.back() == '/') trimmedHost.pop_back();
    std::string url = ns::format(kPingFormat, trimmedHost, ns::percentEncodeComponent(*session), int(time));
    if (!VPIsEmpty(event)) url += ns::format("&ev=%@", ns::percentEncodeComponent(*event));
    if (!request_) request_ = VPHttpRequest::init();
    request_->url = url;
    request_->method = VPHttpRequest::GET;
    request_->responseFormat = "json";
    request_->params.clear();
    // Unlike the asset request, the ping goes through the shared sync queue, with this service's
    // timeout and the service itself passed to the operation.
    VPHttpSync::getSharedInstance()->sendOperation(
        VPHttpOperation::initWithRequest(request_, serviceTimeout_, ns::self(this)));
}

// The ping reply is not parsed: any non-empty body counts as success.
bool VPPellixSyncService::parseBody(const std::optional<ns::Data>& body) {
    if (!body || body->empty()) {
        fail("-1", "-1");
        return false;
    }
    succeed(ns::Value(*body));
    return true;
}
