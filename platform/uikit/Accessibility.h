#pragma once

namespace ui {

// The system's accessibility settings the application reads. Settable by tests and the simulator;
// a change posts "UIAccessibilityClosedCaptioningStatusDidChangeNotification".
bool AccessibilityIsClosedCaptioningEnabled();
void AccessibilitySetClosedCaptioningEnabled(bool on);

}  // namespace ui
