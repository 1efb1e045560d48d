/*
 * Builds metadata items, directly or from a decoded ID3 frame, and returns their values as strings
 * or data.
 */
#include "media/MetadataItem.h"

namespace av {

ns::Ref<MetadataItem> MetadataItem::create(std::string key, std::string keySpace, ns::Value value,
                                           ns::Value extraAttributes, cm::Time time, cm::Time duration) {
    auto item = ns::make<MetadataItem>();
    item->key_ = std::move(key);
    item->keySpace_ = std::move(keySpace);
    item->value_ = std::move(value);
    item->extraAttributes_ = std::move(extraAttributes);
    item->time_ = time;
    item->duration_ = duration;
    return item;
}

ns::Ref<MetadataItem> MetadataItem::fromID3Frame(const ID3Frame& frame, cm::Time time, cm::Time duration) {
    ns::Value value;
    // Text takes precedence over data; a frame with neither gets a nil value.
    if (frame.text)
        value = *frame.text;
    else if (frame.data)
        value = *frame.data;
    ns::Value extra;
    // Only TXXX and PRIV get extra attributes; every other frame's extra attributes stay nil.
    if (frame.identifier == "TXXX" || frame.identifier == "PRIV")
        extra = ns::Dictionary{{kMetadataExtraAttributeInfoKey, frame.description}};
    return create(frame.identifier, kMetadataKeySpaceID3, std::move(value), std::move(extra), time, duration);
}

std::string MetadataItem::identifier() const {
    // Only the ID3 key space is shortened: "org.id3" with "TIT2" gives "id3/TIT2", and other key
    // spaces are kept whole.
    return (keySpace_ == kMetadataKeySpaceID3 ? std::string("id3") : keySpace_) + "/" + key_;
}

std::optional<std::string> MetadataItem::stringValue() const {
    if (value_.isString()) return *value_.stringPtr();
    // A number is returned as its described string form.
    if (value_.isNumber()) return value_.stringValue();
    return std::nullopt;
}

std::optional<ns::Data> MetadataItem::dataValue() const {
    if (value_.isData()) return *value_.dataPtr();
    return std::nullopt;
}

std::string MetadataItem::describe() const {
    return "<MetadataItem " + identifier() + " time " + time_.describe() + " value " + value_.describe() + ">";
}

}  // namespace av
