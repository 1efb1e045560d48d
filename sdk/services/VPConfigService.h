#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/services/VPOrvelVexloService.h"

class VPSimpleXML;

// Fetches the remote configuration: server time, application versions, features and the secure
// and non-secure web-service templates, as one dictionary.
class VPConfigService : public VPOrvelVexloService {
  public:
    using ConfigSuccess = std::function<void(const ns::Dictionary& config)>;

    void configWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                         const std::optional<std::string>& version, ConfigSuccess success, Failure failure);
    bool parseConfigResponse(const std::optional<ns::Data>& body);

    const std::string& configURL() const { return configURL_; }
    void setConfigURL(std::string url) { configURL_ = std::move(url); }

    void requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) override;
    void requestResponseError(const ns::Ref<VPHttpResponse>& response) override;

    // The "serverDate", "features", "webservices" (and, when asked, "application") of a configuration
    // reply. Each web service gets an entry of its own in each map it appears in. Keys whose element,
    // attribute or text is missing are left out.
    static ns::Dictionary parseConfigDocument(const VPSimpleXML& xml, bool withApplication);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseConfigResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"config service request cancelled", "config service request cancelled"};
    }

  private:
    std::string configURL_;
};
