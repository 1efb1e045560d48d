#include "uikit/Window.h"

#include <cmath>

#include "uikit/LayoutPass.h"

namespace ui {

namespace {
ns::Weak<Window>& keyRef() {
    static ns::Weak<Window> key;
    return key;
}
}  // namespace

ns::Ref<Window> Window::create(const cg::Rect& frame) { return make<Window>(frame); }

void Window::initWithFrame(const cg::Rect& frame) {
    screen_ = Screen::mainScreen();
    View::initWithFrame(frame);
    // A window shows once it is made visible.
    setHidden(true);
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void Window::makeKeyWindow() { keyRef() = std::static_pointer_cast<Window>(shared_from_this()); }

bool Window::isKeyWindow() const { return keyRef().lock().get() == this; }

ns::Ref<Window> Window::keyWindow() { return keyRef().lock(); }

ns::Ref<cg::Image> Window::renderImage() {
    detail::LayoutPass::flush();
    layoutIfNeeded();
    double scale = screen_ ? screen_->scale() : 1;
    cg::Rect b = bounds();
    int w = std::max(1, static_cast<int>(std::ceil(b.size.width * scale - 1e-9)));
    int h = std::max(1, static_cast<int>(std::ceil(b.size.height * scale - 1e-9)));
    auto image = cg::Image::create(w, h);
    // What no view covers is black, as on a device.
    image->fill({0, 0, 0, 1});
    auto ctx = cg::Context::createBitmap(image, scale);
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
