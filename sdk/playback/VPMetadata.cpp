/*
 * Builds metadata records that describe player events. Every factory goes through one helper that
 * fills in state, event name, description, properties and transaction id, then adds what its kind
 * needs. A boundary update also sets the content type, and a channel listing is always a playing,
 * live record that may carry the available affiliates. describe gives a short text form.
 */
#include "sdk/playback/VPMetadata.h"

#include "foundation/Format.h"

namespace {
ns::Ref<VPMetadata> make(const std::optional<std::string>& state, const std::optional<std::string>& event,
                         const std::optional<std::string>& desc, const ns::Dictionary& properties,
                         const std::optional<std::string>& transactionId) {
    auto metadata = VPMetadata::init();
    metadata->playerState = state;
    metadata->eventName = event;
    metadata->eventDesc = desc;
    // An empty properties dictionary leaves metaDataProperties as init made it.
    if (!properties.empty()) metadata->metaDataProperties = properties;
    // The transaction id is stored as playerId.
    metadata->playerId = transactionId;
    return metadata;
}
}  // namespace

ns::Ref<VPMetadata> VPMetadata::PlayerStateUpdate(const std::optional<std::string>& state,
                                                  const std::optional<std::string>& desc,
                                                  const ns::Dictionary& properties,
                                                  const std::optional<std::string>& transactionId) {
    // This overload fixes the event name to kPlayerStateChange; the next overload lets the caller
    // name any event.
    return make(state, std::string(kPlayerStateChange), desc, properties, transactionId);
}

ns::Ref<VPMetadata> VPMetadata::PlayerStateUpdate(const std::optional<std::string>& state,
                                                  const std::optional<std::string>& event,
                                                  const std::optional<std::string>& desc,
                                                  const ns::Dictionary& properties,
                                                  const std::optional<std::string>& transactionId) {
    return make(state, event, desc, properties, transactionId);
}

ns::Ref<VPMetadata> VPMetadata::PlayerBoundaryUpdate(const std::optional<std::string>& boundary,
                                                     const std::optional<std::string>& type,
                                                     const std::optional<std::string>& desc,
                                                     const ns::Dictionary& properties,
                                                     const std::optional<std::string>& transactionId) {
    // The boundary is kept in the playerState field, and the event name is kProgramBoundaryChange.
    auto metadata = make(boundary, std::string(kProgramBoundaryChange), desc, properties, transactionId);
    metadata->contentType = type;
    return metadata;
}

ns::Ref<VPMetadata> VPMetadata::ChannelListingUpdate(const std::optional<ns::Array>& affiliates,
                                                     const ns::Dictionary& properties,
                                                     const std::optional<std::string>& transactionId) {
    auto metadata = make(std::string(kPlayerStatePlaying), std::string(kChannelListingUpdate), std::nullopt, properties,
                         transactionId);
    metadata->contentType = "live";
    // Affiliates go into the same dictionary as the caller's properties, under
    // "available_affiliates", after those properties were copied in.
    if (affiliates) metadata->metaDataProperties.set("available_affiliates", *affiliates);
    return metadata;
}

std::string VPMetadata::describe() const {
    // A missing event, state or description prints as empty text.
    return ns::format("<VPMetadata %@ %@ %@>", eventName.value_or(""), playerState.value_or(""),
                      eventDesc.value_or(""));
}
