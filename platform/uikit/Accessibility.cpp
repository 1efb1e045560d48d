/*
 * Holds the closed-captioning flag in a file-local bool and posts the status notification only
 * when a set call changes its value.
 */
#include "uikit/Accessibility.h"

#include "foundation/NotificationCenter.h"

namespace ui {

namespace {
bool captions = false;
}  // namespace

bool AccessibilityIsClosedCaptioningEnabled() { return captions; }

void AccessibilitySetClosedCaptioningEnabled(bool on) {
    if (on == captions) return;
    captions = on;
    ns::NotificationCenter::defaultCenter().post("UIAccessibilityClosedCaptioningStatusDidChangeNotification");
}

}  // namespace ui
