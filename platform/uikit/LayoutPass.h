#pragma once

namespace ui {
class Layer;
}

namespace ui::detail {

// The per-turn pass of the main run loop that lays out the layers marked as needing layout
// (top-down) and then displays the marked layers that are in a window. One pass is posted when
// the first layer is marked; marks made during a pass go to the next one.
class LayoutPass {
  public:
    static void scheduleLayout(Layer* layer);
    static void scheduleDisplay(Layer* layer);
    // Runs a pass now.
    static void flush();
};

}  // namespace ui::detail
