/*
 * Declares the layout service. layoutWithBrand sends the request, and parseBody routes the reply
 * to parseLayoutResponse. The xmlNodeTo methods and getButtons then turn the XML into VPLayout and
 * VPEvent models.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPEvent.h"
#include "sdk/model/VPLayout.h"
#include "sdk/services/VPOrvelVexloService.h"

// One page of the application: its modules and what the page is about.
class VPLayoutService : public VPOrvelVexloService {
  public:
    using LayoutSuccess = std::function<void(const ns::Ref<VPLayout>& layout)>;
    using Text = std::optional<std::string>;

    // Each Text argument is optional and becomes one query parameter; success receives the parsed
    // layout.
    void layoutWithBrand(const Text& brand, const Text& device, const Text& accessLevel, const Text& pageType,
                         const Text& show, const Text& episode, const Text& clipchannel, const Text& video,
                         const Text& url, const Text& event, LayoutSuccess success, Failure failure);
    bool parseLayoutResponse(const std::optional<ns::Data>& body);
    ns::Ref<VPLayout> xmlNodeToLayout(const VPSimpleXML& xml, VPXMLNode node) const;
    // A "buttons" element of a live-event section; an empty record for none.
    static ns::Ref<VPButtons> getButtons(VPXMLNode node, const VPSimpleXML& xml);
    ns::Ref<VPEvent> xmlNodeToEvent(const VPSimpleXML& xml, VPXMLNode node) const;

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    // Reply bodies reach parsing through this override, and it returns whatever
    // parseLayoutResponse returns.
    bool parseBody(const std::optional<ns::Data>& body) override { return parseLayoutResponse(body); }
    // Both texts of the pair are the same cancel message.
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"layout service request cancelled", "layout service request cancelled"};
    }
};
