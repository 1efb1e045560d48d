/*
 * Builds the reply handed to delegates and derives two views of it: the body as text when it is
 * valid UTF-8, and the Content-Type header found by a case-insensitive name match.
 */
#include "sdk/VPHttpResponse.h"

#include "foundation/Text.h"
#include "net/HTTPHeaders.h"

ns::Ref<VPHttpResponse> VPHttpResponse::initWith(ns::Dictionary headers, std::optional<ns::Data> rawResponse,
                                                 int responseCode, std::string url) {
    auto response = ns::make<VPHttpResponse>();
    response->responseHeaders_ = std::move(headers);
    response->rawResponse_ = std::move(rawResponse);
    response->responseCode_ = responseCode;
    response->url_ = std::move(url);
    return response;
}

std::optional<std::string> VPHttpResponse::responseAsUTF8DecodedString() const {
    // Validation comes first, so a body containing one invalid byte yields none rather than partly
    // decoded text.
    if (!rawResponse_ || !ns::isValidUTF8(rawResponse_->view())) return std::nullopt;
    return rawResponse_->toString();
}

std::optional<std::string> VPHttpResponse::contentType() const {
    // Header names are case-insensitive, as the platform's header dictionary treats them.
    for (const auto& [name, value] : responseHeaders_)
        if (ns::equalsIgnoringCase(name, "Content-Type")) return value.stringValue();
    return std::nullopt;
}
