/*
 * Turns a Value graph into a keyed-archive property list and back. On the write side, encode walks
 * arrays and dictionaries. Each Coding object gets an empty current_ dictionary, which its
 * encodeWithCoder fills through encodeObject; the result is wrapped as {"$class": name, "$fields":
 * that dictionary}. On the read side, decode walks the same shapes and hands each "$class"
 * dictionary to a decoder from a process-wide registry. While that decoder runs, current_ points
 * at the object's fields so the decode...ForKey calls read them. Failures travel in error_ and
 * failed_ instead of exceptions, and decoder exceptions are caught.
 */
#include "foundation/KeyedArchiver.h"

#include <map>
#include <mutex>

#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"

namespace ns {
namespace {

// Object graphs deeper than this are taken for cycles.
constexpr int kMaxDepth = 100;

// The archive is {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": encoded}}.
// Reading checks only "$archiver" and that "$top" is a dictionary; "$version" is never read.
constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr const char* kVersionKey = "$version";
constexpr long long kVersion = 100000;
constexpr const char* kTopKey = "$top";
constexpr const char* kRootKey = "root";
// A Coding object is stored as {"$class": name, "$fields": dictionary}. The null marker has only
// "$class".
constexpr const char* kClassKey = "$class";
constexpr const char* kFieldsKey = "$fields";
constexpr const char* kNullClass = "NSNull";
// A plain dictionary that holds a "$class" key of its own is wrapped, so it is not taken for an object.
constexpr const char* kDictionaryClass = "NSDictionary";

// The mutex and the map are function-local statics, so they are built on first use. That keeps
// them usable from CodingRegistration objects that register during static initialisation, whatever
// order the files initialise in.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, KeyedUnarchiver::Decoder>& registry() {
    static std::map<std::string, KeyedUnarchiver::Decoder> r;
    return r;
}

// Returns a copy of the decoder taken under the lock, so the decoder runs without the lock held.
// It answers nullptr for a name that was never registered.
KeyedUnarchiver::Decoder decoderFor(const std::string& name) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

void setError(Error* error, long long code, const std::string& description) {
    if (error) *error = Error::withDescription(kCocoaErrorDomain, code, description);
}

}  // namespace

// A nil root gives an archive whose "$top" is empty, which unarchiveObjectWithData answers with
// nil and no error. PropertyList::write can still fail after encoding succeeds, and it reports
// through the same error.
std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& root, Error* error) {
    KeyedArchiver archiver;
    Dictionary top;
    if (!root.isNil()) {
        Value encoded = archiver.encode(root, 0);
        // encode answers nil both on failure and in no other case here, so error_ is what tells a
        // failure apart. It keeps the first message, because every later encode call returns at
        // once.
        if (!archiver.error_.empty()) {
            setError(error, kPropertyListWriteInvalidError,
                     "The object graph cannot be archived: " + archiver.error_ + ".");
            return std::nullopt;
        }
        top.set(kRootKey, std::move(encoded));
    }
    Dictionary archive{{kArchiverKey, kArchiverName}, {kVersionKey, kVersion}, {kTopKey, std::move(top)}};
    return PropertyList::write(Value(std::move(archive)), error);
}

// The file is written only when archiving succeeded; the && stops before writeAtomically
// otherwise.
bool KeyedArchiver::archiveRootObject(const Value& root, const std::string& path, Error* error) {
    auto data = archivedDataWithRootObject(root, error);
    return data && FileManager::defaultManager().writeAtomically(path, *data, error);
}

// Called from inside encodeWithCoder. depth_ was set by encode to the owning object's depth + 1,
// so nesting through objects counts toward kMaxDepth. A nil result means error_ is set; nothing is
// stored, and the failure surfaces when archivedDataWithRootObject returns.
void KeyedArchiver::encodeObject(const Value& value, std::string_view key) {
    if (value.isNil()) return;  // an absent value decodes as nil
    Value encoded = encode(value, depth_);
    if (!encoded.isNil()) current_.set(key, std::move(encoded));
}

Value KeyedArchiver::encode(const Value& value, int depth) {
    if (!error_.empty()) return Value();
    // An object whose encodeWithCoder encodes itself recurses until depth 101 and stops here.
    if (depth > kMaxDepth) {
        error_ = "the object graph is too deep or has a cycle";
        return Value();
    }
    switch (value.type()) {
        case Value::Type::Nil:
            // Nil reaches this case only as an array element or dictionary value, because
            // encodeObject and archivedDataWithRootObject drop nil first.
            error_ = "a collection holds nil";
            return Value();
        case Value::Type::Null:
            // Property lists have no null, so the marker is stored as an object of class "NSNull".
            return Value(Dictionary{{kClassKey, kNullClass}});
        case Value::Type::Object: {
            Ref<Object> object = value.object();
            auto* coding = dynamic_cast<const Coding*>(object.get());
            if (!coding) {
                error_ = "the object " + object->describe() + " does not implement Coding";
                return Value();
            }
            // encodeWithCoder re-enters encodeObject, and a nested object must fill its own
            // dictionary. Without the save and restore, the outer object's later fields would land
            // in the inner object's dictionary, and depth_ would stay at the inner level.
            Dictionary saved = std::move(current_);
            current_ = Dictionary();
            int savedDepth = depth_;
            depth_ = depth + 1;
            coding->encodeWithCoder(*this);
            Dictionary fields = std::move(current_);
            current_ = std::move(saved);
            depth_ = savedDepth;
            // For example, class "Record" encoding 3 under "n" gives {"$class": "Record",
            // "$fields": {"n": 3}}.
            return Value(Dictionary{{kClassKey, coding->classNameForCoder()}, {kFieldsKey, std::move(fields)}});
        }
        case Value::Type::Array: {
            Array out;
            out.reserve(value.count());
            for (const auto& item : *value.arrayPtr()) {
                out.push_back(encode(item, depth + 1));
                if (!error_.empty()) return Value();
            }
            return Value(std::move(out));
        }
        case Value::Type::Dictionary: {
            const Dictionary& d = *value.dictionaryPtr();
            Dictionary out;
            for (const auto& [k, item] : d) {
                out.set(k, encode(item, depth + 1));
                if (!error_.empty()) return Value();
            }
            // For example, {"$class": "x", "a": 1} becomes {"$class": "NSDictionary", "$fields":
            // {"$class": "x", "a": 1}}, so decode does not look for a decoder named "x".
            if (d.contains(kClassKey))
                return Value(Dictionary{{kClassKey, kDictionaryClass}, {kFieldsKey, std::move(out)}});
            return Value(std::move(out));
        }
        default:
            // Strings, numbers, data, dates and booleans pass through unchanged. Whether the
            // format can carry them is left to PropertyList::write.
            return value;
    }
}

Value KeyedUnarchiver::unarchiveObjectWithData(const Data& data, Error* error) {
    auto plist = PropertyList::read(data, error);
    if (!plist) return Value();
    const Dictionary* archive = plist->dictionaryPtr();
    // optString is compared as a std::string, so a missing or non-string "$archiver" fails the
    // check.
    if (!archive || archive->objectForKey(kArchiverKey).optString() != std::string(kArchiverName) ||
        !archive->objectForKey(kTopKey).isDictionary()) {
        setError(error, kPropertyListReadCorruptError, "The data is not a keyed archive.");
        return Value();
    }
    const Value& root = archive->objectForKey(kTopKey)[kRootKey];
    // An absent root is a valid archive of nil, not an error.
    if (root.isNil()) return Value();
    KeyedUnarchiver unarchiver;
    // Both a nil result and failed_ count as failure. A root holding the null marker decodes to
    // Value::null(), which is not nil and so succeeds.
    Value result = unarchiver.decode(root, 0);
    if (result.isNil() || unarchiver.failed_) {
        setError(error, kPropertyListReadCorruptError, "The keyed archive could not be decoded.");
        return Value();
    }
    return result;
}

Value KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path, Error* error) {
    auto data = FileManager::defaultManager().contentsAtPath(path, error);
    if (!data) return Value();
    return unarchiveObjectWithData(*data, error);
}

void KeyedUnarchiver::registerClass(const std::string& className, Decoder decoder) {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[className] = std::move(decoder);
}

// current_ is set only while a decoder runs, so outside a decoder every key reads as absent.
bool KeyedUnarchiver::containsValueForKey(std::string_view key) const { return current_ && current_->contains(key); }

Value KeyedUnarchiver::decodeObjectForKey(std::string_view key) {
    if (!current_) return Value();
    const Value* stored = current_->find(key);
    if (!stored) return Value();
    bool savedFailed = failed_;
    // depth_ is the owning object's depth + 1, so objects reached through fields keep counting
    // toward kMaxDepth.
    Value v = decode(*stored, depth_);
    // A broken field yields nil for that field alone; the object decoding it decides what that means.
    failed_ = savedFailed;
    return v;
}

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
    if (!current_) return false;
    const Value& v = (*current_)[key];
    // Only numbers count; for example, a stored string gives false.
    return v.isNumber() && v.boolValue();
}

std::int64_t KeyedUnarchiver::decodeIntegerForKey(std::string_view key) const {
    if (!current_) return 0;
    const Value& v = (*current_)[key];
    return v.isNumber() ? v.integerValue() : 0;
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) const {
    if (!current_) return 0;
    const Value& v = (*current_)[key];
    return v.isNumber() ? v.doubleValue() : 0.0;
}

// Any nil produced inside an array or dictionary fails the whole container. The NSNull object is
// safe here because it decodes to the null marker, not to nil.
Value KeyedUnarchiver::decode(const Value& stored, int depth) {
    if (depth > kMaxDepth) {
        failed_ = true;
        return Value();
    }
    if (auto* array = stored.arrayPtr()) {
        Array out;
        out.reserve(array->size());
        for (const auto& item : *array) {
            Value v = decode(item, depth + 1);
            if (v.isNil()) {
                failed_ = true;
                return Value();
            }
            out.push_back(std::move(v));
        }
        return Value(std::move(out));
    }
    const Dictionary* dict = stored.dictionaryPtr();
    // Anything that is neither an array nor a dictionary (string, number, data, date) is returned
    // as stored.
    if (!dict) return stored;
    const Value& classValue = (*dict)[kClassKey];
    // A dictionary without "$class" is plain data, decoded value by value.
    if (classValue.isNil()) {
        Dictionary out;
        for (const auto& [k, item] : *dict) {
            Value v = decode(item, depth + 1);
            if (v.isNil()) {
                failed_ = true;
                return Value();
            }
            out.set(k, std::move(v));
        }
        return Value(std::move(out));
    }
    const std::string* className = classValue.stringPtr();
    // A "$class" that is present but not a string is malformed.
    if (!className) {
        failed_ = true;
        return Value();
    }
    if (*className == kNullClass) return Value::null();
    // Every class other than NSNull must carry a "$fields" dictionary.
    const Dictionary* fields = (*dict)[kFieldsKey].dictionaryPtr();
    if (!fields) {
        failed_ = true;
        return Value();
    }
    if (*className == kDictionaryClass) {
        // The wrapped dictionary's own "$class" entry is plain data here.
        Dictionary out;
        for (const auto& [k, item] : *fields) {
            Value v = decode(item, depth + 1);
            if (v.isNil()) {
                failed_ = true;
                return Value();
            }
            out.set(k, std::move(v));
        }
        return Value(std::move(out));
    }
    Decoder decoder = decoderFor(*className);
    // An unregistered class name fails decoding; nothing is guessed.
    if (!decoder) {
        failed_ = true;
        return Value();
    }
    // Decoders call decodeObjectForKey, which re-enters decode for nested objects. Restoring these
    // lets the outer decoder go on reading its own fields, and lets className() report its own
    // class. The fields dictionary lives inside the property list that unarchiveObjectWithData
    // holds for the whole decode.
    const Dictionary* savedCurrent = current_;
    std::string savedClass = std::move(className_);
    int savedDepth = depth_;
    current_ = fields;
    className_ = *className;
    depth_ = depth + 1;
    Ref<Object> object;
    // A throwing decoder counts as refusing. State is restored after the catch, so it is restored
    // on both paths.
    try {
        object = decoder(*this);
    } catch (...) {
        object = nullptr;
    }
    current_ = savedCurrent;
    className_ = std::move(savedClass);
    depth_ = savedDepth;
    // A decoder answers a null Ref to refuse, for example when a field it needs is missing.
    if (!object) {
        failed_ = true;
        return Value();
    }
    return Value(object);
}

}  // namespace ns
