/*
 * Plain reply records for signing in with a television provider: one provider with its
 * identifiers, name, thumbnails and link, a list of providers, and the provider picker's context,
 * ids and images. They hold data only and do no work of their own.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "sdk/model/VPImage.h"

// One television provider the viewer can sign in with.
struct VPDistributor : ns::Object {
    std::optional<std::string> distributorID;
    std::optional<std::string> distributorMPVDID;
    std::optional<std::string> distributorTier;
    std::optional<std::string> distributorFWID;
    std::optional<std::string> name;
    std::vector<ns::Ref<VPImage>> thumbnails;
    ns::Ref<VPLink> link;
};

struct VPDistributors : ns::Object {
    // Kept in whatever order they are added; nothing here sorts them or removes duplicates.
    std::vector<ns::Ref<VPDistributor>> distributors;
};

// The presentation of the provider picker.
struct VPMVPDPicker : ns::Object {
    std::optional<std::string> context;
    std::optional<std::string> pickerID;
    std::optional<std::string> type;
    std::optional<std::string> videoID;
    ns::Ref<VPImage> image;
    std::vector<ns::Ref<VPImage>> images;
};
