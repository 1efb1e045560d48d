/*
 * Builds store errors and applies the slot convention. create fills the platform error's domain,
 * code and description, then sets the store's own codes, with errorCode copying code. fill writes
 * into a slot only when the slot already points at an error.
 */
#include "storage/PERVexloError.h"

ns::Ref<PERVexloError> PERVexloError::create() { return ns::make<PERVexloError>(); }

ns::Ref<PERVexloError> PERVexloError::create(std::int32_t code, std::int32_t component, std::int32_t element,
                                             const std::string& description) {
    auto error = ns::make<PERVexloError>();
    error->domain = kPERVexloErrorDomain;
    error->code = code;
    error->userInfo.set(ns::kLocalizedDescriptionKey, description);
    error->domainCode = 3;
    error->componentCode = component;
    error->elementCode = element;
    error->errorCode = code;
    return error;
}

void PERVexloError::fill(ns::Ref<PERVexloError>* slot, std::int32_t code, std::int32_t component, std::int32_t element,
                         const std::string& description) {
    if (slot && *slot) *slot = create(code, component, element, description);
}

void PERVexloError::fill(ns::Ref<PERVexloError>* slot, const ns::Ref<PERVexloError>& error) {
    // A null error is ignored too, so this form never clears a slot to nil.
    if (slot && *slot && error) *slot = error;
}
