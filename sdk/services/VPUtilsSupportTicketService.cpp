/*
 * Submits a support ticket as a POST of brand, device and ticket parameters and turns the XML
 * reply into a VPFeedbackResponse. The request method stores the callbacks first and then sends.
 * The reply comes back through parseTicketResponse, which either hands the verdict to the success
 * callback or reports one failure message, and returns whether it succeeded.
 */
#include "sdk/services/VPUtilsSupportTicketService.h"

#include "foundation/Format.h"
#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPUtilsSupportTicketService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::utilsSupportTicketServiceFailed(reason);
}

void VPUtilsSupportTicketService::supportTicketWithBrand(const std::optional<std::string>& brand,
                                                         const std::optional<std::string>& device,
                                                         const std::optional<std::string>& ticket,
                                                         TicketSuccess success, Failure failure) {
    // Callbacks are stored before sending so the parse of the reply can reach them; the success
    // side is wrapped to receive a single VPFeedbackResponse object.
    storeCallbacks(VPObjectSuccess<VPFeedbackResponse>(std::move(success)), std::move(failure));
    // The request is created only on the first call and reused afterwards.
    if (!request_) request_ = VPHttpRequest::init();
    // Absent values are sent as empty strings rather than left out.
    request_->setParamWithKey(std::string("brand"), VPValueOr(brand, ""));
    request_->setParamWithKey(std::string("device"), VPValueOr(device, ""));
    request_->setParamWithKey(std::string("ticket"), VPValueOr(ticket, ""));
    request_->responseFormat.reset();
    sendPOST();
}

bool VPUtilsSupportTicketService::parseTicketResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::string("Parse failure of Utils Support Ticket response"));
    if (!xml) return false;
    auto verdict = ns::make<VPFeedbackResponse>();
    if (VPXMLNode response = xml->childOf(xml->root(), "response")) {
        verdict->statusCode = xml->attrOf(response, "status");
        if (VPXMLNode error = xml->childOf(response, "error")) {
            verdict->errorCode = xml->attrOf(error, "code");
            verdict->errorMessage = xml->textOf(error);
        }
    }
    // The verdict rests on the status attribute alone: "200" or "201" succeed even when an error
    // element is also present.
    int status = ns::intValue(verdict->statusCode.value_or(""));
    if (status == 200 || status == 201) {
        verdict->success = true;
        succeed(ns::Value(verdict));
        return true;
    }
    verdict->success = false;
    // An absent code or text is written as nothing rather than as a placeholder word.
    std::string code = verdict->errorCode.value_or("");
    std::string text = verdict->errorMessage.value_or("");
    // A reply with no "response" element, or one without a status attribute, ends here with a
    // fixed message.
    if (!verdict->statusCode) {
        fail("Utils Support Ticket service failed",
             "support ticket could not be submitted. status code returned in response is either nil or invalid");
        return false;
    }
    std::string message;
    // Worked example: status "404", code "E12" and text "missing" give the 4xx message ending "E12
    // missing". A status such as "302" reaches the last branch, which quotes the raw status
    // instead of the error code.
    if (status >= 400 && status <= 499)
        message = ns::format(
            "Utils Support Ticket service failed with 4xx status. support ticket could not be submitted due to the "
            "following client error: %@ %@",
            code, text);
    else if (status >= 500 && status <= 599)
        message = ns::format(
            "Utils Support Ticket service failed with 5xx status. support ticket could not be submitted due to the "
            "following server error: %@ %@",
            code, text);
    else
        message = ns::format("Utils Support Ticket service failed. following status code was returned %@ %@",
                             *verdict->statusCode, text);
    fail(message, message);
    return false;
}
