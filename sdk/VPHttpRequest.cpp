/*
 * Builds request objects and fills their parameters. A missing key is refused with a log line, and
 * a nil value is stored as an empty string.
 */
#include "sdk/VPHttpRequest.h"

#include "foundation/Log.h"

ns::Ref<VPHttpRequest> VPHttpRequest::init() { return ns::make<VPHttpRequest>(); }

ns::Ref<VPHttpRequest> VPHttpRequest::initWithUrl(std::string url) {
    auto request = ns::make<VPHttpRequest>();
    request->url = std::move(url);
    return request;
}

void VPHttpRequest::setParamWithKey(const std::optional<std::string>& key, const ns::Value& value) {
    if (!key) {
        ns::log(
            "*** Assertion failure in -[VPHttpRequest setParamWithKey:AndValue:], orvelvexlo/Services/VPHttpRequest:40 "
            "the key cannot be null for a http paramater");
        return;
    }
    params.set(*key, value.isNil() ? ns::Value("") : value);
}
