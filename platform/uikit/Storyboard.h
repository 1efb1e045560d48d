#pragma once

#include <functional>
#include <map>
#include <string>

#include "foundation/Object.h"
#include "uikit/ViewController.h"

namespace ui {

// A storyboard as code: named scenes, each a builder of its controller, and the initial scene.
class Storyboard : public ns::Object {
  public:
    using SceneBuilder = std::function<ns::Ref<ViewController>()>;

    static void registerStoryboard(const std::string& name, const std::string& initialScene,
                                   std::map<std::string, SceneBuilder> scenes);
    // nullptr (with a log line) for an unknown name.
    static ns::Ref<Storyboard> storyboardWithName(const std::string& name);

    const std::string& name() const { return name_; }
    ns::Ref<ViewController> instantiateInitialViewController() const;
    // nullptr (with a log line) for an unknown identifier; the controller's restoration
    // identifier is the scene's.
    ns::Ref<ViewController> instantiateViewControllerWithIdentifier(const std::string& identifier) const;

  private:
    std::string name_;
    std::string initial_;
    std::map<std::string, SceneBuilder> scenes_;
};

}  // namespace ui
