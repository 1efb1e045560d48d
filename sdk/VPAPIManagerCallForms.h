#pragma once

// What the facade's call forms share: the dictionary form's wrappers, which let either of the
// caller's callbacks be absent, and the service step's result callback.
#include <functional>
#include <string>

#include "sdk/VPAPIManager.h"

namespace VPAPICallForms {

template <class T>
std::function<void(const ns::Ref<T>&)> wrapSuccess(std::function<void(const ns::Ref<T>&)> success) {
    return [success = std::move(success)](const ns::Ref<T>& result) {
        if (result && success) success(result);
    };
}

inline VPAPIManager::Failure wrapFailure(VPAPIManager::Failure failure) {
    return [failure = std::move(failure)](const ns::Error& error, const std::string& message) {
        if (failure) failure(error, message);
    };
}

// An absent result fails with the call's empty-result text (as reason, and as message unless the
// call words its message differently).
template <class T>
std::function<void(const ns::Ref<T>&)> resultOrFailure(const VPAPIManager::ServiceCall& call,
                                                       std::function<void(const ns::Ref<T>&)> success,
                                                       VPAPIManager::Failure failure, const char* message = nullptr) {
    auto factory = call.factory;
    std::string reason = call.emptyResultText;
    std::string text = message ? message : call.emptyResultText;
    return
        [success = std::move(success), failure = std::move(failure), factory, reason, text](const ns::Ref<T>& result) {
            if (result)
                success(result);
            else
                failure(factory(reason), text);
        };
}

}  // namespace VPAPICallForms
