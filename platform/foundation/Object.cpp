/*
 * Builds an object's default description from its dynamic type name, demangled through the C++ ABI
 * when possible, inside angle brackets.
 */
#include "foundation/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace ns {

std::string Object::describe() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return "<" + name + ">";
}

}  // namespace ns
