#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/Value.h"

namespace ns {

// User-information keys of an error.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

// An error value: domain, code and user information.
struct Error {
    std::string domain;
    long long code = 0;
    Dictionary userInfo;
    std::shared_ptr<const Error> underlying;

    Error() = default;
    Error(std::string d, long long c, Dictionary info = {}) : domain(std::move(d)), code(c), userInfo(std::move(info)) {}
    static Error withDescription(std::string domain, long long code, std::string description);

    // The description from the user information, or the platform's generic sentence.
    std::string localizedDescription() const;
    std::optional<std::string> localizedFailureReason() const;
    std::string describe() const;
};

// Errors of the URL loading system (domain "NSURLErrorDomain").
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
namespace urlerror {
inline constexpr long long Unknown = -1;
inline constexpr long long Cancelled = -999;
inline constexpr long long BadURL = -1000;
inline constexpr long long TimedOut = -1001;
inline constexpr long long UnsupportedURL = -1002;
inline constexpr long long CannotFindHost = -1003;
inline constexpr long long CannotConnectToHost = -1004;
inline constexpr long long NetworkConnectionLost = -1005;
inline constexpr long long BadServerResponse = -1011;
inline constexpr long long ZeroByteResource = -1014;
inline constexpr long long CannotDecodeContentData = -1016;
inline constexpr long long NotConnectedToInternet = -1009;
inline constexpr long long SecureConnectionFailed = -1200;
inline constexpr long long ServerCertificateUntrusted = -1202;
}  // namespace urlerror

// Raised only where the system raises: a named exception with a reason.
class Exception : public std::runtime_error {
public:
    Exception(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

}  // namespace ns
