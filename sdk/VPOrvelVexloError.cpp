/*
 * Builds the library's errors: every factory method made from a row pairs that row's code with a
 * user-info dictionary holding the localised description and failure reason.
 */
#include "sdk/VPOrvelVexloError.h"

#include "foundation/Bundle.h"

namespace {

// Both texts go through localized, so an empty reason adds an empty failure reason.
ns::Error makeError(long long code, std::string_view description, std::string_view reason) {
    ns::Dictionary info;
    info.set(ns::kLocalizedDescriptionKey, VPOrvelVexloError::localized(description));
    info.set(ns::kLocalizedFailureReasonErrorKey, VPOrvelVexloError::localized(reason));
    return VPOrvelVexloError::errorWithErrorCode(code, std::move(info));
}

}  // namespace

const std::string& VPOrvelVexloError::domain() {
    static const std::string kDomain = "com.morvane.vexlo.videoplatforms.ios.orvelvexlo.VPOrvelVexloErrorDomain";
    return kDomain;
}

ns::Error VPOrvelVexloError::errorWithErrorCode(long long code) { return ns::Error(domain(), code); }

ns::Error VPOrvelVexloError::errorWithErrorCode(long long code, ns::Dictionary userInfo) {
    return ns::Error(domain(), code, std::move(userInfo));
}

#define VP_DEFINE_REASON_ERROR(code, name, description) \
    ns::Error VPOrvelVexloError::name(std::string_view reason) { return makeError(code, description, reason); }
#define VP_DEFINE_PLAIN_ERROR(code, name, description) \
    ns::Error VPOrvelVexloError::name() { return makeError(code, description, description); }
// Each main row expands to a method that takes the reason. Each geo row expands to a method that
// reuses its description as the reason.
VP_ORVELVEXLO_ERRORS(VP_DEFINE_REASON_ERROR)
VP_ORVELVEXLO_GEO_ERRORS(VP_DEFINE_PLAIN_ERROR)
#undef VP_DEFINE_REASON_ERROR
#undef VP_DEFINE_PLAIN_ERROR

std::string VPOrvelVexloError::localized(std::string_view key) {
    // An empty key returns an empty string without consulting the bundle.
    if (key.empty()) return "";
    return ns::Bundle::mainBundle().localizedString(key, "");
}
