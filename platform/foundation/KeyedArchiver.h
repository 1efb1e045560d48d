#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that can be archived. The class also registers a decoder under its class name
// (KeyedUnarchiver::registerClass, or the CodingRegistration helper below).
class Coding {
  public:
    virtual ~Coding() = default;
    // The name the archive records; decoding looks the decoder up by it.
    virtual std::string classNameForCoder() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Writes an object graph as a property list. Values are encoded by key; a value may be any
// property-list value, the null marker, an object that implements Coding, or an array or
// dictionary holding such objects.
class KeyedArchiver {
  public:
    // nullopt with an error when something in the graph cannot be archived (an object that does not
    // implement Coding, or a value the property-list format cannot carry).
    static std::optional<Data> archivedDataWithRootObject(const Value& root, Error* error = nullptr);
    static bool archiveRootObject(const Value& root, const std::string& path, Error* error = nullptr);

    void encodeObject(const Value& value, std::string_view key);
    void encodeBool(bool value, std::string_view key) { encodeObject(Value(value), key); }
    void encodeInteger(std::int64_t value, std::string_view key) {
        encodeObject(Value(static_cast<long long>(value)), key);
    }
    void encodeInt(int value, std::string_view key) { encodeObject(Value(value), key); }
    void encodeDouble(double value, std::string_view key) { encodeObject(Value(value), key); }

  private:
    KeyedArchiver() = default;
    Value encode(const Value& value, int depth);

    Dictionary current_;
    std::string error_;
    int depth_ = 0;
};

// Reads what KeyedArchiver wrote. Malformed data, an unknown class name or a decoder that refuses
// answers nil; nothing throws.
class KeyedUnarchiver {
  public:
    using Decoder = std::function<Ref<Object>(KeyedUnarchiver&)>;

    static Value unarchiveObjectWithData(const Data& data, Error* error = nullptr);
    static Value unarchiveObjectWithFile(const std::string& path, Error* error = nullptr);
    template <class T>
    static Ref<T> unarchiveObjectOfClass(const Data& data, Error* error = nullptr) {
        return unarchiveObjectWithData(data, error).objectAs<T>();
    }

    // Registers the decoder of a class name (a later registration replaces an earlier one).
    static void registerClass(const std::string& className, Decoder decoder);

    bool containsValueForKey(std::string_view key) const;
    // The decoded value (objects decoded through their registered class), nil when absent or broken.
    Value decodeObjectForKey(std::string_view key);
    template <class T>
    Ref<T> decodeObjectOfClass(std::string_view key) {
        return decodeObjectForKey(key).objectAs<T>();
    }
    // 0 / false when absent or not a number.
    bool decodeBoolForKey(std::string_view key) const;
    std::int64_t decodeIntegerForKey(std::string_view key) const;
    int decodeIntForKey(std::string_view key) const { return int(decodeIntegerForKey(key)); }
    double decodeDoubleForKey(std::string_view key) const;

    // The class name of the object being decoded.
    const std::string& className() const { return className_; }

  private:
    KeyedUnarchiver() = default;
    Value decode(const Value& stored, int depth);

    const Dictionary* current_ = nullptr;
    std::string className_;
    int depth_ = 0;
    bool failed_ = false;
};

// Registers T's decoder at static-initialisation time:
//   static ns::CodingRegistration<Record> registration("Record");
// T provides `static Ref<T> initWithCoder(KeyedUnarchiver&)`.
template <class T>
struct CodingRegistration {
    explicit CodingRegistration(const std::string& className) {
        KeyedUnarchiver::registerClass(className,
                                       [](KeyedUnarchiver& coder) -> Ref<Object> { return T::initWithCoder(coder); });
    }
};

}  // namespace ns
