#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPSupport.h"
#include "sdk/services/VPOrvelVexloService.h"

// The support document: help topics and the description of the feedback form.
class VPUtilsSupportService : public VPOrvelVexloService {
  public:
    using SupportSuccess = std::function<void(const ns::Ref<VPSupport>& support)>;

    void supportWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                          SupportSuccess success, Failure failure);
    bool parseSupportResponse(const std::optional<ns::Data>& body);
    // Reads from the document's root whatever node it is given.
    static ns::Ref<VPSupport> xmlNodeToSupport(const VPSimpleXML& xml, VPXMLNode node);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseSupportResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"utils support service request cancelled", "utils support request cancelled"};
    }
};
