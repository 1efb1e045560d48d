/*
 * Declares the picker service. mvpdpickerWithBrand sends the request, and parseBody routes the
 * reply to parseMVPDPickerResponse.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPDistributor.h"
#include "sdk/services/VPOrvelVexloService.h"

// The presentation of the provider picker.
class VPMVPDPickerService : public VPOrvelVexloService {
  public:
    using PickerSuccess = std::function<void(const ns::Ref<VPMVPDPicker>& picker)>;
    using Text = std::optional<std::string>;

    // pickerID is sent as the "id" query parameter and authLevel as "authlevel".
    void mvpdpickerWithBrand(const Text& brand, const Text& device, const Text& authLevel, const Text& pickerID,
                             const Text& type, PickerSuccess success, Failure failure);
    bool parseMVPDPickerResponse(const std::optional<ns::Data>& body);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseMVPDPickerResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"mvpdpicker service request cancelled", "mvpdpicker service request cancelled"};
    }
};
