#pragma once

#include <memory>
#include <string>
#include <utility>

namespace ns {

// Every reference-counted object of the system derives from Object.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    // The text that stands for the object in a "%@" format and in descriptions.
    virtual std::string describe() const;
};

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using Weak = std::weak_ptr<T>;

template <class T, class... Args>
Ref<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// shared_from_this() typed as the derived class.
template <class T>
Ref<T> self(T* object) {
    return std::static_pointer_cast<T>(object->shared_from_this());
}
template <class T>
Ref<const T> self(const T* object) {
    return std::static_pointer_cast<const T>(object->shared_from_this());
}
template <class T>
Weak<T> weakSelf(T* object) {
    return self(object);
}

}  // namespace ns
