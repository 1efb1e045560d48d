#include "storage/PERPersistentStorageInternal.h"

#include <cmath>
#include <string_view>

#include "foundation/Text.h"
#include "storage/PERSerializerFactory.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// The store file's format cannot carry everything a value may hold. A value it cannot carry, once in
// the map, would make every later save fail (or, for a date the reader cannot parse, make the whole
// file unreadable at the next launch), so such values are refused like any other non-compliant one.

// The file's reader follows a limited depth of elements; values sit two levels below its root.
constexpr int kMaxNesting = 200;

// Years 0000 to 9999: the four-digit years that the file's dates are written and read with.
constexpr double kFirstWritableDate = -62167219200.0;  // 0000-01-01T00:00:00Z
constexpr double kLastWritableDate = 253402300799.0;   // 9999-12-31T23:59:59Z

// Valid UTF-8 without the control characters (tab, line feed and carriage return aside) and the two
// non-characters U+FFFE and U+FFFF that XML cannot hold.
bool isWritableText(std::string_view text) {
    if (!ns::isValidUTF8(text)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (p[i] < 0x20 && p[i] != '\t' && p[i] != '\n' && p[i] != '\r') return false;
        if (p[i] == 0xEF && i + 2 < text.size() && p[i + 1] == 0xBF && (p[i + 2] & 0xFE) == 0xBE) return false;
    }
    return true;
}

bool isWritableDate(const ns::Date& date) {
    double seconds = std::floor(date.timeIntervalSince1970());
    // A date that is no number is written as the epoch: lossy, but the file stays readable.
    return !std::isfinite(seconds) || (seconds >= kFirstWritableDate && seconds <= kLastWritableDate);
}

bool isCompliant(const ns::Value& value, int depth) {
    switch (value.type()) {
        case ns::Value::Type::String:
            return isWritableText(*value.stringPtr());
        case ns::Value::Type::Date:
            return isWritableDate(*value.datePtr());
        case ns::Value::Type::Bool:
        case ns::Value::Type::Integer:
        case ns::Value::Type::Double:
            return true;
        case ns::Value::Type::Array:
            if (depth >= kMaxNesting) return false;
            for (const auto& item : *value.arrayPtr()) {
                if (!isCompliant(item, depth + 1)) return false;
            }
            return true;
        case ns::Value::Type::Dictionary:
            if (depth >= kMaxNesting) return false;
            // Keys are texts by construction; only whether the file can carry them is checked.
            for (const auto& [key, item] : *value.dictionaryPtr()) {
                if (!isWritableText(key) || !isCompliant(item, depth + 1)) return false;
            }
            return true;
        default:
            return false;
    }
}

}  // namespace

ns::Ref<PERPersistentStorageInternal> PERPersistentStorageInternal::sharedInstance() {
    static const ns::Ref<PERPersistentStorageInternal> instance = ns::make<PERPersistentStorageInternal>();
    return instance;
}

PERPersistentStorageInternal::PERPersistentStorageInternal() { data_.set(kReservedCategory, ns::Dictionary()); }

bool PERPersistentStorageInternal::isTypeCompliant(const ns::Value& value) { return isCompliant(value, 0); }

bool PERPersistentStorageInternal::isCompliantMutableType(const ns::Value& value) {
    return value.isDictionary() || value.isArray() || value.isString();
}

bool PERPersistentStorageInternal::categoryExists(const std::string& category) {
    Lock lock(lock_);
    return getCategoryObject(category) != nullptr;
}

bool PERPersistentStorageInternal::keyExists(const std::string& key, const std::string& category) {
    Lock lock(lock_);
    ns::Dictionary* map = getCategoryObject(category);
    return map && map->contains(key);
}

ns::Dictionary* PERPersistentStorageInternal::getCategoryObject(const std::string& category) {
    Lock lock(lock_);
    ns::Value* entry = data_.find(category);
    // A loaded file also holds its version number beside the categories; it is no category.
    return entry ? entry->mutableDictionaryPtr() : nullptr;
}

void PERPersistentStorageInternal::newCategory(const std::string& category) {
    Lock lock(lock_);
    data_.set(category, ns::Dictionary());
}

bool PERPersistentStorageInternal::containsCategory(const OptString& category, const OptString& key) {
    Lock lock(lock_);
    if (category && key) return keyExists(*key, *category);
    if (category) return categoryExists(*category);
    if (key) return keyExists(*key, kReservedCategory);
    return false;
}

bool PERPersistentStorageInternal::setObject(const ns::Value& value, const OptString& category, const OptString& key,
                                             ns::Ref<PERVexloError>* error) {
    if (!key) {
        PERVexloError::fill(error, 1, 1, 1, "Key value must not be nil.");
        return false;
    }
    if (category == kReservedCategory) {
        PERVexloError::fill(error, 2, 1, 1, "Category 'reserved' is reserved and must not be used.");
        return false;
    }
    if (!isTypeCompliant(value)) {
        PERVexloError::fill(error, 3, 1, 1, "Object is or contains a non-compliant data type.");
        return false;
    }
    Lock lock(lock_);
    if (category) {
        ns::Dictionary* map = getCategoryObject(*category);
        if (!map) {
            newCategory(*category);
            map = getCategoryObject(*category);
        }
        map->set(*key, value);
    } else {
        // A map read from the older user defaults has no "reserved" yet; it is made here so that a
        // value reported as stored is stored.
        if (!getCategoryObject(kReservedCategory)) newCategory(kReservedCategory);
        getCategoryObject(kReservedCategory)->set(*key, value);
    }
    return save(error);
}

ns::Value PERPersistentStorageInternal::getObjectFromCategory(const OptString& category, const OptString& key) {
    Lock lock(lock_);
    if (category && key) {
        ns::Dictionary* map = getCategoryObject(*category);
        if (!map) return ns::Value();
        return (*map)[*key];
    }
    if (category) {
        ns::Dictionary* map = getCategoryObject(*category);
        return map ? ns::Value(*map) : ns::Value();
    }
    ns::Dictionary* reserved = getCategoryObject(kReservedCategory);
    if (!reserved) return ns::Value();
    if (key) return (*reserved)[*key];
    return ns::Value(*reserved);
}

bool PERPersistentStorageInternal::removeFromCategory(const OptString& category, const OptString& key,
                                                      ns::Ref<PERVexloError>* error) {
    if (category == kReservedCategory) {
        PERVexloError::fill(error, 5, 1, 3, "Category name 'reserved' is reserved and may not be used.");
        return false;
    }
    Lock lock(lock_);
    if (category && key) {
        if (ns::Dictionary* map = getCategoryObject(*category)) map->remove(*key);
    } else if (category) {
        data_.remove(*category);
    } else if (key) {
        if (ns::Dictionary* reserved = getCategoryObject(kReservedCategory)) reserved->remove(*key);
    }
    return save(error);
}

bool PERPersistentStorageInternal::clearCategory(const OptString& category, ns::Ref<PERVexloError>* error) {
    if (category == kReservedCategory) {
        PERVexloError::fill(error, 4, 1, 2, "Category name 'reserved' is reserved and may not be used.");
        return false;
    }
    Lock lock(lock_);
    if (category) {
        data_.remove(*category);
    } else {
        data_.clear();
        newCategory(kReservedCategory);
    }
    return save(error);
}

void PERPersistentStorageInternal::load() {
    Lock lock(lock_);
    data_ = PERSerializerFactory::getReader()->load();
}

bool PERPersistentStorageInternal::save(ns::Ref<PERVexloError>* error) {
    Lock lock(lock_);
    return PERSerializerFactory::getWriter()->save(data_, error);
}

ns::Dictionary PERPersistentStorageInternal::data() {
    Lock lock(lock_);
    return data_;
}

void PERPersistentStorageInternal::resetForTesting() {
    Lock lock(lock_);
    data_.clear();
    newCategory(kReservedCategory);
}
