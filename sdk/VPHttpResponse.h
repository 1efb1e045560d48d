#pragma once

#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

// A reply as the HTTP layer hands it to a service: immutable.
class VPHttpResponse : public ns::Object {
  public:
    static ns::Ref<VPHttpResponse> initWith(ns::Dictionary headers, std::optional<ns::Data> rawResponse,
                                            int responseCode, std::string url);

    const ns::Dictionary& responseHeaders() const { return responseHeaders_; }
    // Absent when no byte arrived.
    const std::optional<ns::Data>& rawResponse() const { return rawResponse_; }
    int responseCode() const { return responseCode_; }
    // The request's URL text, without appended parameters.
    const std::string& url() const { return url_; }
    // The body as UTF-8 text; none when it is absent or not valid UTF-8.
    std::optional<std::string> responseAsUTF8DecodedString() const;
    std::optional<std::string> contentType() const;

  private:
    ns::Dictionary responseHeaders_;
    std::optional<ns::Data> rawResponse_;
    int responseCode_ = 0;
    std::string url_;
};
