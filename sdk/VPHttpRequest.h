#pragma once

#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

// One web-service call as the HTTP layer sends it.
class VPHttpRequest : public ns::Object {
  public:
    enum Method { GET = 0, POST = 1 };

    // GET, no parameters.
    static ns::Ref<VPHttpRequest> init();
    static ns::Ref<VPHttpRequest> initWithUrl(std::string url);

    // A missing value is sent as ""; on a GET a value may be an array of strings. A missing key is a
    // caller's error and is refused.
    void setParamWithKey(const std::optional<std::string>& key, const ns::Value& value);

    // The URL with placeholders filled, without the parameters the layer appends.
    std::string url;
    int method = GET;
    ns::Dictionary params;
    // "xml", "json" or none: decides the Accept (and, without a form body, Content-Type) header.
    std::optional<std::string> responseFormat;
    std::optional<std::string> userAgent;
};
