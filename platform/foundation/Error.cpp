/*
 * Builds the text forms of an error from its domain, code and user information. The stored
 * description wins; otherwise a generic sentence is built from domain and code.
 */
#include "foundation/Error.h"

#include "foundation/Format.h"

namespace ns {

Error Error::withDescription(std::string domain, long long code, std::string description) {
    Error e(std::move(domain), code);
    e.userInfo.set(kLocalizedDescriptionKey, std::move(description));
    return e;
}

std::string Error::localizedDescription() const {
    if (auto* s = userInfo[kLocalizedDescriptionKey].stringPtr()) return *s;
    // For domain "X" and code 5 with no description, describe() gives Error Domain=X Code=5 "The
    // operation couldn’t be completed. (X error 5.)".
    return format("The operation couldn\u2019t be completed. (%@ error %lld.)", domain, code);
}

std::optional<std::string> Error::localizedFailureReason() const {
    return userInfo[kLocalizedFailureReasonErrorKey].optString();
}

std::string Error::describe() const {
    return format("Error Domain=%@ Code=%lld \"%@\"", domain, code, localizedDescription());
}

}  // namespace ns
