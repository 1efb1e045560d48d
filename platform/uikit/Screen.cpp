/*
 * Holds one main screen, made on first use at 320 by 568 points, scale 2. It is changed in place,
 * so references already held see new values.
 */
#include "uikit/Screen.h"

namespace ui {

namespace {
ns::Ref<Screen>& mainRef() {
    static ns::Ref<Screen> screen = ns::make<Screen>(cg::Rect{0, 0, 320, 568}, 2.0);
    return screen;
}
}  // namespace

ns::Ref<Screen> Screen::mainScreen() { return mainRef(); }

void Screen::setMainScreen(cg::Size size, double scale) {
    mainRef()->setBounds({0, 0, size.width, size.height});
    mainRef()->setScale(scale);
}

void Screen::resetForTesting() { setMainScreen({320, 568}, 2.0); }

}  // namespace ui
