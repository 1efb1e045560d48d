#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "media/ID3.h"
#include "media/Time.h"

namespace av {

inline constexpr const char* kMetadataKeySpaceID3 = "org.id3";
// The extra-attributes key under which ID3 TXXX descriptions and PRIV owners are given.
inline constexpr const char* kMetadataExtraAttributeInfoKey = "info";

// One timed-metadata item, as the platform presents an ID3 frame: the key is the frame id
// ("TXXX"), the value a string (text frames, TXXX) or data (PRIV and the rest), and the extra
// attributes a dictionary {"info": description} for TXXX and {"info": owner} for PRIV.
class MetadataItem : public ns::Object {
  public:
    static ns::Ref<MetadataItem> create(std::string key, std::string keySpace, ns::Value value,
                                        ns::Value extraAttributes, cm::Time time, cm::Time duration);
    // The item of one ID3 frame at `time`.
    static ns::Ref<MetadataItem> fromID3Frame(const ID3Frame& frame, cm::Time time, cm::Time duration);

    const std::string& key() const { return key_; }
    const std::string& keySpace() const { return keySpace_; }
    // "id3/TXXX".
    std::string identifier() const;
    const ns::Value& value() const { return value_; }
    // The value when it is a string (or a number, described); nullopt for data and nil.
    std::optional<std::string> stringValue() const;
    std::optional<ns::Data> dataValue() const;
    // A dictionary, or nil.
    const ns::Value& extraAttributes() const { return extraAttributes_; }
    const cm::Time& time() const { return time_; }
    const cm::Time& duration() const { return duration_; }

    std::string describe() const override;

  private:
    std::string key_;
    std::string keySpace_;
    ns::Value value_;
    ns::Value extraAttributes_;
    cm::Time time_;
    cm::Time duration_;
};

using MetadataItems = std::vector<ns::Ref<MetadataItem>>;

}  // namespace av
