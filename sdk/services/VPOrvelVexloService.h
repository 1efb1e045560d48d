#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/DateFormatter.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "sdk/VPHttpRequest.h"
#include "sdk/VPHttpResponse.h"
#include "sdk/VPHttpResponseDelegate.h"
#include "sdk/VPLocalCache.h"

// The base of every web service: one object per call. It fills its URL template, answers from the
// response cache when it can, otherwise sends one operation with itself as the delegate, parses the
// reply and ends in exactly one of its two callbacks.
class VPOrvelVexloService : public ns::Object, public VPHttpResponseDelegate {
  public:
    using Success = std::function<void(const ns::Value& result)>;
    using Failure = std::function<void(const ns::Error& error, const std::string& message)>;

    // Creates a service of type T with the template (trimmed) and the time-out in seconds.
    template <class T>
    static ns::Ref<T> initWithServicePath(const std::optional<std::string>& servicePath, int timeoutInSeconds) {
        auto service = ns::make<T>();
        service->setUp(servicePath, timeoutInSeconds);
        return service;
    }

    const ns::Ref<VPHttpRequest>& request() const { return request_; }
    int serviceTimeout() const { return serviceTimeout_; }
    void setServiceTimeout(int seconds) { serviceTimeout_ = seconds; }
    const ns::Ref<VPLocalCache>& cache() const { return cache_; }
    // "EEE, dd MMM yyyy HH:mm:ss z" in "en_US_POSIX", for parsers that read dates in that form.
    const ns::Ref<ns::DateFormatter>& dateFormatter() const { return dateFormatter_; }

    // Reply callbacks: a GET service parses, and only a reply that parsed is stored in the cache.
    void requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) override;
    void requestResponseError(const ns::Ref<VPHttpResponse>& response) override;
    void requestFailed(const ns::Error& error) override;
    void requestAndOpCancelled(const ns::Ref<VPHttpRequest>& request,
                               const ns::Ref<VPHttpOperation>& operation) override;

    VPOrvelVexloService() = default;

  protected:
    void setUp(const std::optional<std::string>& servicePath, int timeoutInSeconds);

    // What each service supplies.
    virtual ns::Error serviceError(std::string_view reason) const = 0;
    // Parses a body and ends in one callback; true when it was the success callback.
    virtual bool parseBody(const std::optional<ns::Data>& body) = 0;
    // "<Name> service request cancelled" (reason, message).
    virtual std::pair<std::string, std::string> cancelledTexts() const = 0;
    // Whether replies are cached (GET services).
    virtual bool usesCache() const { return request_ && request_->method == VPHttpRequest::GET; }

    // The entry method's common steps.
    void storeCallbacks(Success success, Failure failure);
    // Fills the request's URL; a missing or empty value becomes "-1".
    void fillTemplate(const std::vector<std::pair<std::string, std::optional<std::string>>>& placeholders);
    // GET: a fresh cached body is parsed at once on this thread; otherwise the operation is sent.
    void sendGET();
    // Form POST: the cache is neither read nor written.
    void sendPOST();

    // The outcome, at most once per call whatever thread reports it.
    void succeed(const ns::Value& result);
    void fail(const ns::Error& error, const std::string& message);
    void fail(std::string_view reason, std::string_view message) { fail(serviceError(reason), std::string(message)); }
    // Common parse steps: "no body" and, with a parse-failure text, "not well-formed".
    ns::Ref<class VPSimpleXML> readerOrFail(const std::optional<ns::Data>& body,
                                            const std::optional<std::string>& parseFailureText);
    static std::string failureText(const ns::Error& error);

    ns::Ref<VPHttpRequest> request_;
    // The template the service was created with (trimmed).
    std::optional<std::string> servicePath_;
    ns::Ref<VPLocalCache> cache_;
    ns::Ref<ns::DateFormatter> dateFormatter_;
    int serviceTimeout_ = 0;

  private:
    std::mutex callbackMutex_;
    Success serviceSuccess_;
    Failure serviceFailure_;
    bool answered_ = false;
};
