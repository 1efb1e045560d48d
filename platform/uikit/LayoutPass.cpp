#include "uikit/LayoutPass.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/RunLoop.h"
#include "uikit/Layer.h"
#include "uikit/View.h"

namespace ui::detail {

namespace {
struct State {
    std::vector<ns::Weak<Layer>> layout;
    std::vector<ns::Weak<Layer>> display;
    // Alive while a pass is posted; a run loop that drops its tasks (a test's fresh loop) drops
    // the token with it, so the next mark posts again.
    std::weak_ptr<int> posted;
};
State& state() {
    static State s;
    return s;
}

void ensurePosted() {
    auto& s = state();
    if (!s.posted.expired()) return;
    auto token = std::make_shared<int>(0);
    s.posted = token;
    ns::RunLoop::main().post([token] { LayoutPass::flush(); });
}

int depth(Layer* l) {
    int d = 0;
    for (; l->superlayer(); l = l->superlayer()) ++d;
    return d;
}

bool inWindow(Layer* layer) {
    Layer* root = layer->rootLayer();
    auto d = root->delegate();
    auto* view = dynamic_cast<View*>(d.get());
    return view && view->isWindow();
}
}  // namespace

void LayoutPass::scheduleLayout(Layer* layer) {
    state().layout.push_back(std::static_pointer_cast<Layer>(layer->shared_from_this()));
    ensurePosted();
}

void LayoutPass::scheduleDisplay(Layer* layer) {
    state().display.push_back(std::static_pointer_cast<Layer>(layer->shared_from_this()));
    ensurePosted();
}

void LayoutPass::flush() {
    auto& s = state();
    s.posted.reset();
    auto layoutList = std::move(s.layout);
    s.layout.clear();
    std::vector<ns::Ref<Layer>> layers;
    for (auto& w : layoutList)
        if (auto l = w.lock())
            if (l->needsLayout()) layers.push_back(l);
    std::stable_sort(layers.begin(), layers.end(),
                     [](const ns::Ref<Layer>& a, const ns::Ref<Layer>& b) { return depth(a.get()) < depth(b.get()); });
    for (auto& l : layers) l->layoutIfNeeded();

    auto displayList = std::move(s.display);
    s.display.clear();
    for (auto& w : displayList) {
        auto l = w.lock();
        if (!l || !l->needsDisplay()) continue;
        // Layers outside a window keep their mark; they are drawn when they reach one (or when
        // rendered).
        if (inWindow(l.get())) l->displayIfNeeded();
    }
}

}  // namespace ui::detail
