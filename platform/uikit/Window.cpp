/*
 * Keeps every window in a process-wide list of weak references and the key window in one weak
 * slot, so neither keeps a window alive. initWithFrame registers the window and hides it;
 * makeKeyAndVisible sets the key slot, unhides the window and then tells ViewController.
 * renderImage flushes pending layout before it draws the layer tree into a bitmap sized by the
 * screen's scale.
 */
#include "uikit/Window.h"

#include <cmath>

#include "uikit/LayoutPass.h"
#include "uikit/ViewController.h"

namespace ui {

namespace {
ns::Weak<Window>& keyRef() {
    static ns::Weak<Window> key;
    return key;
}
std::vector<ns::Weak<Window>>& registry() {
    static std::vector<ns::Weak<Window>> windows;
    return windows;
}
}  // namespace

ns::Ref<Window> Window::create(const cg::Rect& frame) { return make<Window>(frame); }

void Window::initWithFrame(const cg::Rect& frame) {
    screen_ = Screen::mainScreen();
    View::initWithFrame(frame);
    // A window shows once it is made visible.
    setHidden(true);
    auto& list = registry();
    // Expired entries are dropped on each registration so the list does not grow with dead
    // windows; allWindows() skips any that died since.
    std::erase_if(list, [](const ns::Weak<Window>& w) { return w.expired(); });
    // shared_from_this requires the window to be owned by a Ref when initWithFrame runs.
    list.push_back(std::static_pointer_cast<Window>(shared_from_this()));
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    ViewController::windowDidBecomeVisible(*this);
}

void Window::setRootViewController(ns::Ref<ViewController> controller) {
    // Setting the same controller again does nothing, so installAsRootOfWindow is not run twice
    // for it.
    if (controller == rootViewController_) return;
    auto old = std::move(rootViewController_);
    rootViewController_ = controller;
    ViewController::installAsRootOfWindow(*this, old, controller);
}

std::vector<ns::Ref<Window>> Window::allWindows() {
    std::vector<ns::Ref<Window>> out;
    for (auto& w : registry())
        if (auto window = w.lock()) out.push_back(window);
    return out;
}

void Window::makeKeyWindow() { keyRef() = std::static_pointer_cast<Window>(shared_from_this()); }

bool Window::isKeyWindow() const { return keyRef().lock().get() == this; }

ns::Ref<Window> Window::keyWindow() { return keyRef().lock(); }

ns::Ref<cg::Image> Window::renderImage() {
    detail::LayoutPass::flush();
    layoutIfNeeded();
    double scale = screen_ ? screen_->scale() : 1;
    cg::Rect b = bounds();
    // Width 320.5 at scale 2 gives 641 pixels; the 1e-9 keeps a product such as 640.0000000001
    // from rounding up to 641, and max(1) gives an empty window a 1x1 image.
    int w = std::max(1, static_cast<int>(std::ceil(b.size.width * scale - 1e-9)));
    int h = std::max(1, static_cast<int>(std::ceil(b.size.height * scale - 1e-9)));
    auto image = cg::Image::create(w, h);
    // What no view covers is black, as on a device.
    image->fill({0, 0, 0, 1});
    auto ctx = cg::Context::createBitmap(image, scale);
    // Shifts drawing so the bounds origin lands on pixel (0, 0).
    ctx->translateCTM(-b.origin.x, -b.origin.y);
    layer()->renderInContext(*ctx);
    ctx->flush();
    return image;
}

bool Window::writeScreenshot(const std::string& path) {
    auto image = renderImage();
    return image && image->writePNG(path);
}

}  // namespace ui
