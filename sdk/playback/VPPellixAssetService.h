#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "sdk/services/VPOrvelVexloService.h"

// The stream-session service's information on one stream asset (JSON). Success hands over the
// reply body; every failure is error 2006.
class VPPellixAssetService : public VPOrvelVexloService {
  public:
    using DataSuccess = std::function<void(const ns::Data& data)>;

    void getPellixAsset(const std::optional<std::string>& assetID, DataSuccess success, Failure failure);

    void requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) override;

    // An asset id fit for a URL: 32 letters and digits.
    static bool isValidAssetID(std::string_view assetID);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override;
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"Pellix service request cancelled", "Pellix service request cancelled"};
    }
};
