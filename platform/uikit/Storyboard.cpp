/*
 * Keeps a process-wide registry of storyboards by name, each holding a map from scene identifier
 * to a builder function, plus the identifier of its initial scene. Callers register a storyboard,
 * look it up by name, and then instantiate controllers; each instantiation runs that scene's
 * builder again.
 */
#include "uikit/Storyboard.h"

#include "foundation/Log.h"

namespace ui {

namespace {
// A function-local static, so the map is built on first use rather than depending on static
// initialisation order.
std::map<std::string, ns::Ref<Storyboard>>& boards() {
    static std::map<std::string, ns::Ref<Storyboard>> all;
    return all;
}
}  // namespace

void Storyboard::registerStoryboard(const std::string& name, const std::string& initialScene,
                                    std::map<std::string, SceneBuilder> scenes) {
    auto board = ns::make<Storyboard>();
    board->name_ = name;
    board->initial_ = initialScene;
    board->scenes_ = std::move(scenes);
    // Registering under an existing name replaces the earlier storyboard.
    boards()[name] = board;
}

ns::Ref<Storyboard> Storyboard::storyboardWithName(const std::string& name) {
    auto it = boards().find(name);
    if (it == boards().end()) {
        ns::log("Could not find a storyboard named '%@' in bundle NSBundle (loaded)", name);
        return nullptr;
    }
    return it->second;
}

ns::Ref<ViewController> Storyboard::instantiateInitialViewController() const {
    if (initial_.empty()) return nullptr;
    return instantiateViewControllerWithIdentifier(initial_);
}

ns::Ref<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) const {
    auto it = scenes_.find(identifier);
    if (it == scenes_.end()) {
        ns::log("Storyboard (<UIStoryboard: %@>) doesn't contain a view controller with identifier '%@'", name_,
                identifier);
        return nullptr;
    }
    auto vc = it->second();
    if (vc && vc->restorationIdentifier().empty()) vc->setRestorationIdentifier(identifier);
    return vc;
}

}  // namespace ui
