#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/Object.h"

namespace ui {

// Interface files as code: a named builder makes the file's top-level objects (views or
// controllers, with their outlets connected to the owner it is given).
class Nib {
  public:
    using Builder = std::function<std::vector<ns::Ref<ns::Object>>(const ns::Ref<ns::Object>& owner)>;

    static void registerNib(const std::string& name, Builder builder);
    static bool exists(const std::string& name);
    // The top-level objects, in order; empty (with a log line) for an unknown name.
    static std::vector<ns::Ref<ns::Object>> loadNibNamed(const std::string& name,
                                                         const ns::Ref<ns::Object>& owner = nullptr);
    static ns::Ref<ns::Object> firstTopLevelObject(const std::string& name, const ns::Ref<ns::Object>& owner = nullptr);
    static ns::Ref<ns::Object> lastTopLevelObject(const std::string& name, const ns::Ref<ns::Object>& owner = nullptr);
    // The first top-level object as T (nullptr when it is not one).
    template <class T>
    static ns::Ref<T> load(const std::string& name, const ns::Ref<ns::Object>& owner = nullptr) {
        return std::dynamic_pointer_cast<T>(firstTopLevelObject(name, owner));
    }
    static void unregisterNib(const std::string& name);
};

}  // namespace ui
