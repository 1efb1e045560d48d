/*
 * Holds a URL request as a plain value: URL, method, header fields, body, cache policy and
 * time-out, with the platform's accessor names. A default-constructed request has a default URL,
 * method GET and a 60-second time-out. Setters replace one field in place; only setHTTPMethod
 * normalizes its argument.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "net/HTTPHeaders.h"
#include "net/URL.h"

namespace ns {

// The platform's cache policies (same numbering).
enum class URLRequestCachePolicy {
    // Values are fixed explicitly so the numbering stays the platform's; reordering the
    // enumerators must not change them.
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

// A URL request (the platform's mutable request; a value, copied freely).
class URLRequest {
  public:
    // Shared by the constructor's default argument and the member initializer, so both
    // construction paths agree.
    static constexpr double kDefaultTimeoutInterval = 60.0;

    URLRequest() = default;
    // Explicit, so a URL never turns into a request implicitly.
    explicit URLRequest(URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = kDefaultTimeoutInterval)
        : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}
    static URLRequest requestWithURL(URL url) { return URLRequest(std::move(url)); }

    const URL& url() const { return url_; }
    void setURL(URL url) { url_ = std::move(url); }

    // "GET" unless set; stored upper-cased.
    const std::string& HTTPMethod() const { return method_; }
    // Defined in the .cpp: "post" is stored as "POST", and an empty string gives "GET".
    void setHTTPMethod(std::string_view method);

    const HTTPHeaders& allHTTPHeaderFields() const { return headers_; }
    void setAllHTTPHeaderFields(HTTPHeaders headers) { headers_ = std::move(headers); }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return headers_.value(field); }
    // Replaces the field's value.
    void setValue(std::string_view value, std::string_view field) { headers_.set(field, value); }
    // Appends to the field's value (comma-separated).
    void addValue(std::string_view value, std::string_view field) { headers_.add(field, value); }

    const Data& HTTPBody() const { return body_; }
    void setHTTPBody(Data body) { body_ = std::move(body); }

    // Seconds without progress before the transfer fails with a time-out.
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }

  private:
    URL url_;
    // Needed because the default constructor skips setHTTPMethod, so this is the only place a
    // fresh request gets its method.
    std::string method_ = "GET";
    HTTPHeaders headers_;
    Data body_;
    URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
    double timeoutInterval_ = kDefaultTimeoutInterval;
};

}  // namespace ns
