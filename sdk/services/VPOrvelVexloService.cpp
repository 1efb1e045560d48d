/*
 * Implements the request life cycle the services share. setUp builds the request from the trimmed
 * template. Each entry method stores its callbacks, fills the URL and sends. The delegate methods
 * pass each reply to parseBody or to fail. succeed and fail share one answered_ flag under
 * callbackMutex_, so only the first outcome is reported, whether it comes from the cache path or
 * from the network thread. sendGET looks in the local cache before sending, and a reply that
 * parsed is stored there under VPMD5Hash of the request URL.
 */
#include "sdk/services/VPOrvelVexloService.h"

#include "foundation/Format.h"
#include "foundation/Locale.h"
#include "foundation/Text.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpOperation.h"
#include "sdk/VPHttpSync.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/VPUserAgent.h"

// With no template, request_ stays unset. The user agent is set only when the app supplies a
// non-empty one.
void VPOrvelVexloService::setUp(const std::optional<std::string>& servicePath, int timeoutInSeconds) {
    if (servicePath) {
        servicePath_ = ns::trimWhitespaceAndNewlines(*servicePath);
        request_ = VPHttpRequest::initWithUrl(*servicePath_);
        auto agent = VPUserAgent::getUserAgentInstance()->appUserAgent();
        if (agent && !agent->empty()) request_->userAgent = agent;
    }
    cache_ = VPLocalCache::getLocalCache();
    serviceTimeout_ = timeoutInSeconds;
    // The fixed en_US_POSIX locale keeps month and day names in English whatever the device's
    // language, so server dates in this form parse the same on every device.
    dateFormatter_ = ns::DateFormatter::create("EEE, dd MMM yyyy HH:mm:ss z");
    dateFormatter_->setLocale(ns::Locale::enUSPOSIX());
}

void VPOrvelVexloService::storeCallbacks(Success success, Failure failure) {
    std::lock_guard lock(callbackMutex_);
    serviceSuccess_ = std::move(success);
    serviceFailure_ = std::move(failure);
    // Resetting answered_ lets the object report one outcome for this new call, even if an earlier
    // call on the same object has already answered.
    answered_ = false;
}

void VPOrvelVexloService::fillTemplate(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& placeholders) {
    ns::Dictionary values;
    // For example, {"%BRAND%", "b1"} and {"%SHOW%", nullopt} give the values "b1" and "-1", so no
    // placeholder is left unfilled.
    for (const auto& [key, value] : placeholders) values.set(key, VPIsEmpty(value) ? std::string("-1") : *value);
    request_->url = VPReplacePlaceholders(request_->url, values);
    request_->method = VPHttpRequest::GET;
}

void VPOrvelVexloService::sendGET() {
    request_->method = VPHttpRequest::GET;
    // A cached body is parsed synchronously, before sendGET returns, so the callbacks run on the
    // caller's thread and the network is not used.
    if (auto body = cache_->get(request_->url)) {
        parseBody(body);
        return;
    }
    auto self = ns::self(this);
    // The operation gets this object as its delegate, so the reply comes back through
    // requestResponseRecieved and the other delegate methods below.
    VPHttpSync::getSharedInstance()->sendOperation(VPHttpOperation::initWithRequest(request_, serviceTimeout_, self));
}

void VPOrvelVexloService::sendPOST() {
    request_->method = VPHttpRequest::POST;
    auto self = ns::self(this);
    VPHttpSync::getSharedInstance()->sendOperation(VPHttpOperation::initWithRequest(request_, serviceTimeout_, self));
}

// The callback is copied under the lock and called outside it. A callback that starts another call
// on this object then does not deadlock on the non-recursive mutex in storeCallbacks, and a second
// report returns early.
void VPOrvelVexloService::succeed(const ns::Value& result) {
    Success callback;
    {
        std::lock_guard lock(callbackMutex_);
        if (answered_) return;
        answered_ = true;
        callback = serviceSuccess_;
    }
    if (callback) callback(result);
}

void VPOrvelVexloService::fail(const ns::Error& error, const std::string& message) {
    Failure callback;
    {
        std::lock_guard lock(callbackMutex_);
        if (answered_) return;
        answered_ = true;
        callback = serviceFailure_;
    }
    if (callback) callback(error, message);
}

std::string VPOrvelVexloService::failureText(const ns::Error& error) {
    auto reason = error.localizedFailureReason();
    // Prefers the failure reason and falls back to the description when the error has none.
    return reason ? *reason : error.localizedDescription();
}

ns::Ref<VPSimpleXML> VPOrvelVexloService::readerOrFail(const std::optional<ns::Data>& body,
                                                       const std::optional<std::string>& parseFailureText) {
    if (!body || body->empty()) {
        // Both failures go through serviceError, so the error type is the subclass's.
        fail("data is empty or nil", "data returned in the response is nil");
        return nullptr;
    }
    auto reader = VPSimpleXML::initWithData(*body);
    // Without parseFailureText an invalid reader is still returned, and the caller decides what
    // partial XML means.
    if (parseFailureText && !reader->valid()) {
        fail(*parseFailureText, *parseFailureText);
        return nullptr;
    }
    return reader;
}

void VPOrvelVexloService::requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) {
    // parseBody reports the outcome itself; its return value only decides caching.
    bool parsed = parseBody(response->rawResponse());
    // A reply is cached only once it parsed, so a malformed one is never served again.
    if (parsed && usesCache())
        cache_->store(response->rawResponse(), response->responseHeaders(), VPMD5Hash(request_->url));
}

void VPOrvelVexloService::requestResponseError(const ns::Ref<VPHttpResponse>& response) {
    // The URL and the status code are joined with no separator, so a URL ending in "/config" with
    // status 404 gives ".../config404".
    std::string message = ns::format("%@%u", response->url(), unsigned(response->responseCode()));
    fail(serviceError(message), message);
}

void VPOrvelVexloService::requestFailed(const ns::Error& error) {
    std::string message = failureText(error);
    fail(serviceError(message), message);
}

void VPOrvelVexloService::requestAndOpCancelled(const ns::Ref<VPHttpRequest>&, const ns::Ref<VPHttpOperation>&) {
    // The subclass supplies both texts: the reason goes into the error and the message goes to the
    // callback.
    auto [reason, message] = cancelledTexts();
    fail(serviceError(reason), message);
}
