#pragma once

#include <optional>
#include <string>

#include "net/HTTPHeaders.h"
#include "net/URL.h"

namespace ns {

// The response to a URL load. An HTTP response (statusCode() != 0) also carries the status and
// every header field; MIME type, text encoding and expected length then come from its headers.
class URLResponse {
  public:
    URLResponse() = default;
    // A plain (non-HTTP) response; expectedContentLength -1 means unknown.
    URLResponse(URL url, std::optional<std::string> MIMEType, long long expectedContentLength,
                std::optional<std::string> textEncodingName);
    // An HTTP response for `url` (the final URL after redirects).
    static URLResponse httpResponse(URL url, int statusCode, HTTPHeaders headers);

    const URL& url() const { return url_; }
    // Lower-cased media type without parameters ("application/json"); nullopt when none was given.
    const std::optional<std::string>& MIMEType() const { return mimeType_; }
    const std::optional<std::string>& textEncodingName() const { return textEncoding_; }
    long long expectedContentLength() const { return expectedLength_; }

    bool isHTTP() const { return statusCode_ != 0; }
    int statusCode() const { return statusCode_; }
    const HTTPHeaders& allHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return headers_.value(field); }

    // "not found" for 404, as the platform words it.
    static std::string localizedStringForStatusCode(int statusCode);

  private:
    URL url_;
    std::optional<std::string> mimeType_;
    std::optional<std::string> textEncoding_;
    long long expectedLength_ = -1;
    int statusCode_ = 0;
    HTTPHeaders headers_;
};

using HTTPURLResponse = URLResponse;

}  // namespace ns
