#pragma once

#include <functional>

#include "foundation/Value.h"

// Calls `block` once per element, in order, and hands the array back.
inline const ns::Array& callOnEach(const ns::Array& array, const std::function<void(const ns::Value&)>& block) {
    for (const auto& element : array) block(element);
    return array;
}
