/*
 * Fetches one game for a brand, device, game id and show, and builds a VPGame from the XML reply.
 * gameWithBrand stores the callbacks, fills the URL template and sends a GET. The reply reaches
 * parseGamesResponse through parseBody, and that method hands the document root to xmlNodeToGame,
 * which reads the root's "game" child.
 */
#include "sdk/services/VPGamesService.h"

#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPGamesService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::gamesServiceFailed(reason);
}

void VPGamesService::gameWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                   const std::optional<std::string>& gameID, const std::optional<std::string>& show,
                                   GameSuccess success, Failure failure) {
    storeCallbacks(VPObjectSuccess<VPGame>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    // Each absent or empty value is sent as "-1".
    request_->url = VPFillEscaped(request_->url, {{"%BRAND%", VPValueOr(brand, "-1")},
                                                  {"%DEVICE%", VPValueOr(device, "-1")},
                                                  {"%GAMEID%", VPValueOr(gameID, "-1")},
                                                  {"%SHOW%", VPValueOr(show, "-1")}});
    request_->responseFormat = "xml";
    sendGET();
}

bool VPGamesService::parseGamesResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::string("Parse failure of Games response"));
    if (!xml) return false;
    // The return is true whenever a reader was obtained; unlike the distributor reply, valid() is
    // not consulted.
    succeed(ns::Value(xmlNodeToGame(*xml, xml->root())));
    return true;
}

ns::Ref<VPGame> VPGamesService::xmlNodeToGame(const VPSimpleXML& xml, VPXMLNode node) {
    auto game = ns::make<VPGame>();
    VPXMLNode gameNode = xml.childOf(node, "game");
    // A reply without a "game" element still yields a non-null, empty VPGame.
    if (!gameNode) return game;
    game->type = xml.attrOf(gameNode, "type");
    game->gameID = xml.attrOf(gameNode, "id");
    game->accessLevel = xml.attrOf(gameNode, "accesslevel");
    if (VPXMLNode adtarget = xml.childOf(gameNode, "adtarget")) {
        game->adTargetQivdvasCVideo = xml.textOf(xml.nodeFromPath("qivdvas/cvideo", adtarget));
        game->adTargetFreewheelCid = xml.textOf(xml.nodeFromPath("freewheel/cid", adtarget));
    }
    // Only the node the path "assets/asset" reaches is read; without it, format, language and URL
    // stay unset.
    if (VPXMLNode asset = xml.nodeFromPath("assets/asset", gameNode)) {
        game->assetFormat = xml.attrOf(asset, "format");
        game->assetLang = xml.attrOf(asset, "lang");
        game->assetURL = xml.textOf(asset);
    }
    game->configURL = VPChildText(xml, gameNode, "config");
    game->gameDescription = VPChildText(xml, gameNode, "description");
    game->keywords = VPChildText(xml, gameNode, "keywords");
    game->gameLongDescription = VPChildText(xml, gameNode, "longdescription");
    game->orientation = VPChildText(xml, gameNode, "orientation");
    // Only the exact text "true" marks the game as sponsored.
    game->sponsored = VPIsExactly(VPChildText(xml, gameNode, "sponsored"), "true");
    // Only "thumbnail" children of "thumbnails" are taken, with type and size but no quality.
    for (VPXMLNode thumb : VPChildrenNamed(xml, xml.childOf(gameNode, "thumbnails"), "thumbnail"))
        game->thumbnails.push_back(VPImageFromNode(xml, thumb, VPImageAttributes::TypeSize));
    game->title = VPChildText(xml, gameNode, "title");
    game->genericCVideo = xml.textOf(xml.nodeFromPath("trackcode/generic/cvideo", gameNode));
    return game;
}
