/*
 * Declares the single-game service: gameWithBrand starts an XML GET, parseBody hands the reply to
 * parseGamesResponse, and the static xmlNodeToGame builds a VPGame from the root's "game" element,
 * with failures mapped to games-service errors.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPGame.h"
#include "sdk/services/VPOrvelVexloService.h"

// One game of a show.
class VPGamesService : public VPOrvelVexloService {
  public:
    using GameSuccess = std::function<void(const ns::Ref<VPGame>& game)>;

    void gameWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                       const std::optional<std::string>& gameID, const std::optional<std::string>& show,
                       GameSuccess success, Failure failure);
    bool parseGamesResponse(const std::optional<ns::Data>& body);
    static ns::Ref<VPGame> xmlNodeToGame(const VPSimpleXML& xml, VPXMLNode node);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseGamesResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"games service request cancelled", "games service request cancelled"};
    }
};
