#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Value.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPModule.h"
#include "sdk/services/VPOrvelVexloService.h"

// One presentation module of a page: menu, footer, slide show, tile group or surprise-me.
class VPModuleService : public VPOrvelVexloService {
  public:
    using ModuleSuccess = std::function<void(const ns::Ref<VPModule>& module)>;
    using Text = std::optional<std::string>;

    // The module request's own time-out, whatever the configuration says.
    static constexpr int kModuleTimeout = 45;

    void moduleWithBrand(const Text& brand, const Text& device, const Text& moduleID, const Text& type,
                         const Text& accessLevel, const Text& show, const Text& episode, const Text& recipe,
                         const Text& person, const Text& clipchannel, const Text& affiliate, const Text& start,
                         const Text& size, const Text& startDate, const Text& endDate, const Text& offset,
                         const Text& season, const Text& playlist, const Text& video, ModuleSuccess success,
                         Failure failure);
    void scheduleModuleWithBrand(const Text& brand, const Text& device, const Text& moduleID, const Text& accessLevel,
                                 const Text& affiliate, const Text& startDate, const Text& endDate, const Text& offset,
                                 ModuleSuccess success, Failure failure);
    // Query pairs from the dictionary in its order: "moduleType" as "type", "accessLevel" as
    // "authlevel", "moduleID" left out (the id travels in the path).
    void moduleWithParams(const ns::Dictionary& params, const Text& moduleID, ModuleSuccess success, Failure failure);

    static std::string encodeString(std::string_view text);
    bool parseModuleResponse(const std::optional<ns::Data>& body);
    ns::Ref<VPModule> xmlNodeToModule(const VPSimpleXML& xml, VPXMLNode node) const;

    // The content elements, also used by the layout and promo readers where the shapes match.
    ns::Ref<VPSlideshow> xmlNodeToSlideshow(const VPSimpleXML& xml, VPXMLNode node) const;
    ns::Ref<VPTilegroup> xmlNodeToTilegroup(const VPSimpleXML& xml, VPXMLNode node) const;
    ns::Ref<VPEpisode> xmlNodeToEpisode(const VPSimpleXML& xml, VPXMLNode node) const;
    static ns::Ref<VPShow> xmlNodeToShow(const VPSimpleXML& xml, VPXMLNode node, bool inSlide);
    static ns::Ref<VPGame> xmlNodeToGame(const VPSimpleXML& xml, VPXMLNode node);

    // Whether the bytes are an image the platform's decoder takes (PNG, JPEG or GIF).
    static bool isDecodableImage(const ns::Data& data);
    // Whether slide logos are fetched and checked; tests and benchmarks that only parse turn it off.
    void setChecksLogos(bool checks) { checksLogos_ = checks; }

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseModuleResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"module service request cancelled", "module service request cancelled"};
    }

  private:
    void send(const std::string& query, const Text& moduleID);
    ns::Ref<VPSlide> xmlNodeToSlide(const VPSimpleXML& xml, VPXMLNode node) const;
    ns::Ref<VPTile> xmlNodeToTile(const VPSimpleXML& xml, VPXMLNode node) const;
    static ns::Ref<VPFilters> xmlNodeToFilters(const VPSimpleXML& xml, VPXMLNode node, bool nested);
    static void checkLogo(const ns::Ref<VPSlide>& slide, const ns::Ref<VPShow>& show);

    bool checksLogos_ = true;
};
