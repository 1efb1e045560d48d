/*
 * Declares the service that posts a support ticket and reports the server's verdict as a
 * VPFeedbackResponse. The base class's reply handling reaches parseTicketResponse through
 * parseBody, and the error and cancellation texts come from the overrides here.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/model/VPSupport.h"
#include "sdk/services/VPOrvelVexloService.h"

// Posts a filled-in support ticket; the answer is the server's verdict.
class VPUtilsSupportTicketService : public VPOrvelVexloService {
  public:
    using TicketSuccess = std::function<void(const ns::Ref<VPFeedbackResponse>& response)>;

    void supportTicketWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                const std::optional<std::string>& ticket, TicketSuccess success, Failure failure);
    bool parseTicketResponse(const std::optional<ns::Data>& body);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseTicketResponse(body); }
    // Both cancellation texts are the same string.
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"Utils Support Ticket service request cancelled", "Utils Support Ticket service request cancelled"};
    }
};
