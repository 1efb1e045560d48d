#pragma once

#include "uikit/Screen.h"
#include "uikit/View.h"

namespace ui {

class ViewController;

// The root of a view tree, shown on a screen once made visible (windows start hidden). One
// window at a time is the key window.
class Window : public View {
  public:
    static ns::Ref<Window> create(const cg::Rect& frame = cg::RectZero);

    void initWithFrame(const cg::Rect& frame) override;
    bool isWindow() const override { return true; }

    const ns::Ref<Screen>& screen() const { return screen_; }
    void setScreen(ns::Ref<Screen> screen) { screen_ = std::move(screen); }
    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level) { windowLevel_ = level; }

    // Makes the window the key window and shows it.
    void makeKeyAndVisible();
    virtual void makeKeyWindow();
    bool isKeyWindow() const;
    static ns::Ref<Window> keyWindow();

    // The controller whose view fills the window (it appears while the window is visible).
    const ns::Ref<ViewController>& rootViewController() const { return rootViewController_; }
    void setRootViewController(ns::Ref<ViewController> controller);
    // Every window alive, in the order they were made.
    static std::vector<ns::Ref<Window>> allWindows();

    // Lays out and draws the tree into a bitmap of the window's size at the screen's scale (black
    // where nothing is drawn, all black for a hidden window).
    ns::Ref<cg::Image> renderImage();
    // renderImage() as a PNG file; false when it cannot be written.
    bool writeScreenshot(const std::string& path);

  private:
    ns::Ref<Screen> screen_;
    double windowLevel_ = 0;
    ns::Ref<ViewController> rootViewController_;
};

}  // namespace ui
