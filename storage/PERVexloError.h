#pragma once

#include <cstdint>
#include <string>

#include "foundation/Error.h"
#include "foundation/Object.h"

// The error domain of the persistent store.
inline constexpr const char* kPERVexloErrorDomain = "com.QIVMorvane.ORVEL.LocalPersistentStorage";

// The persistent store's error: the platform's error with the store's four codes. `componentCode`
// names the part that failed (1 the store, 2 the file writer, 3 the key converter), `elementCode`
// the operation within it; `errorCode` equals the error's code.
class PERVexloError : public ns::Object, public ns::Error {
  public:
    std::int32_t domainCode = 0;
    std::int32_t componentCode = 0;
    std::int32_t elementCode = 0;
    std::int32_t errorCode = 0;

    // An empty error, as callers make one to pass as the error slot.
    static ns::Ref<PERVexloError> create();
    static ns::Ref<PERVexloError> create(std::int32_t code, std::int32_t component, std::int32_t element,
                                         const std::string& description);

    // The error-slot convention of the store: a failing operation replaces the error that the slot
    // holds by a new one; a slot that holds nil (or no slot at all) is left as it is.
    static void fill(ns::Ref<PERVexloError>* slot, std::int32_t code, std::int32_t component, std::int32_t element,
                     const std::string& description);
    // Copies `error` into the slot under the same convention.
    static void fill(ns::Ref<PERVexloError>* slot, const ns::Ref<PERVexloError>& error);

    std::string describe() const override { return ns::Error::describe(); }
};
