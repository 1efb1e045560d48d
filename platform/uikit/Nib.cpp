/*
 * Keeps a process-wide registry mapping names to builder functions that produce interface objects
 * for an owner. Registering a name replaces any earlier builder. Loading runs the builder on every
 * call, and firstTopLevelObject and lastTopLevelObject pick an end of its result.
 */
#include "uikit/Nib.h"

#include <map>

#include "foundation/Log.h"

namespace ui {

namespace {
std::map<std::string, Nib::Builder>& nibs() {
    // The function-local static is built on first use, so registration from other static
    // initialisers finds it ready.
    static std::map<std::string, Nib::Builder> all;
    return all;
}
}  // namespace

void Nib::registerNib(const std::string& name, Builder builder) { nibs()[name] = std::move(builder); }

void Nib::unregisterNib(const std::string& name) { nibs().erase(name); }

bool Nib::exists(const std::string& name) { return nibs().contains(name); }

std::vector<ns::Ref<ns::Object>> Nib::loadNibNamed(const std::string& name, const ns::Ref<ns::Object>& owner) {
    auto it = nibs().find(name);
    if (it == nibs().end()) {
        ns::log("Could not load NIB in bundle: 'NSBundle (loaded)' with name '%@'", name);
        return {};
    }
    // The builder runs on each load, so repeated loads call it again with the given owner.
    return it->second(owner);
}

ns::Ref<ns::Object> Nib::firstTopLevelObject(const std::string& name, const ns::Ref<ns::Object>& owner) {
    auto all = loadNibNamed(name, owner);
    return all.empty() ? nullptr : all.front();
}

ns::Ref<ns::Object> Nib::lastTopLevelObject(const std::string& name, const ns::Ref<ns::Object>& owner) {
    auto all = loadNibNamed(name, owner);
    return all.empty() ? nullptr : all.back();
}

}  // namespace ui
