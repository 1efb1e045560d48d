/*
 * Plays a person using the app in tests. Finding walks the window's view tree; tap, swipe, pan and
 * long press collect enabled recognisers of the target view and its ancestors, let
 * GestureRecognizer::arbitrate pick winners and drive their states. A tap no recogniser cancels
 * falls through to a control, table cell or collection cell, and an unclaimed swipe falls through
 * to a scroll view. Typing goes to the current first responder, and waiting runs the main run
 * loop. findViews, tapAt and describeTree flush pending layout first so frames are current.
 */
#include "uikit/testing/Driver.h"

#include <cxxabi.h>

#include <cmath>
#include <typeinfo>

#include "foundation/RunLoop.h"
#include "uikit/Application.h"
#include "uikit/Button.h"
#include "uikit/CollectionView.h"
#include "uikit/Control.h"
#include "uikit/Device.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/LayoutPass.h"
#include "uikit/LongPressGestureRecognizer.h"
#include "uikit/PanGestureRecognizer.h"
#include "uikit/SwipeGestureRecognizer.h"
#include "uikit/TableView.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"
#include "uikit/WebView.h"

namespace ui::testing {

namespace {

// Checks v itself first and then each superview, stopping before `stop` or at the root; the
// nearest match wins.
template <class T>
ns::Ref<T> ancestorOfType(ns::Ref<View> v, const View* stop = nullptr) {
    for (; v && v.get() != stop; v = v->superview())
        if (auto t = std::dynamic_pointer_cast<T>(v)) return t;
    return nullptr;
}

// Recognisers of the view and its ancestors, deepest first, that `accept` takes.
std::vector<ns::Ref<GestureRecognizer>> recognizersFor(ns::Ref<View> v,
                                                       const std::function<bool(GestureRecognizer&)>& accept) {
    std::vector<ns::Ref<GestureRecognizer>> out;
    // Ancestors are included so a touch on a label still reaches a recogniser on its container.
    for (; v; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (g->isEnabled() && accept(*g)) out.push_back(g);
    return out;
}

cg::Point centerInWindow(const View& v) {
    cg::Rect b = v.bounds();
    // A null target view converts to window coordinates, the space tapAt's hitTest uses.
    return v.convertPointToView(cg::Point{b.midX(), b.midY()}, static_cast<const View*>(nullptr));
}

}  // namespace

Driver::Driver(ns::Ref<Window> window) : window_(std::move(window)) {}

// Without a window of its own the driver follows whichever window is key at the time of each call.
ns::Ref<Window> Driver::window() const { return window_ ? window_ : Window::keyWindow(); }

// ---- Finding --------------------------------------------------------------------------------

std::string Driver::classNameOf(const View& view) {
    const char* mangled = typeid(view).name();
    int status = 0;
    // __cxa_demangle returns malloc'd memory, hence the free; on failure status is non-zero and
    // the mangled name is used as is.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // "ui::Button" becomes "Button"; names in nested namespaces keep the rest, e.g.
    // "testing::...".
    if (name.rfind("ui::", 0) == 0) name = name.substr(4);
    return name;
}

std::optional<std::string> Driver::textOf(const View& view) {
    if (auto l = dynamic_cast<const Label*>(&view)) return l->text();
    if (auto b = dynamic_cast<const Button*>(&view)) return b->currentTitle();
    // An empty field reports its placeholder, so a query by placeholder text finds it.
    if (auto f = dynamic_cast<const TextField*>(&view)) return f->text().empty() ? f->placeholder() : f->text();
    if (auto t = dynamic_cast<const TextView*>(&view)) return t->text();
    if (!view.accessibilityLabel().empty()) return view.accessibilityLabel();
    return std::nullopt;
}

bool Driver::isVisible(const View& view) const {
    auto w = window();
    if (!w || view.window() != w) return false;
    // Any hidden or nearly transparent ancestor (alpha below 0.01) makes the view invisible.
    for (auto v = std::const_pointer_cast<View>(ns::self(&view)); v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    // A zero-width rect counts as well when its origin lies inside the window bounds.
    cg::Rect r = view.convertRectToView(view.bounds(), static_cast<const View*>(nullptr));
    return cg::RectIntersectsRect(r, w->bounds()) ||
           (r.size.width == 0 && cg::RectContainsPoint(w->bounds(), r.origin));
}

void Driver::collect(const ns::Ref<View>& view, const ViewQuery& q, std::vector<ns::Ref<View>>& out) const {
    // With visibleOnly a hidden view's whole subtree is skipped, not only the view.
    if (q.visibleOnly && (view->isHidden() || view->alpha() < 0.01)) return;
    bool match = true;
    if (!q.className.empty() && classNameOf(*view) != q.className) match = false;
    if (match && q.tag && view->tag() != *q.tag) match = false;
    if (match && !q.accessibilityIdentifier.empty() && view->accessibilityIdentifier() != q.accessibilityIdentifier)
        match = false;
    // A view with no text (nullopt) never matches a query that asks for text.
    if (match && q.text && textOf(*view) != q.text) match = false;
    if (match && q.visibleOnly && !isVisible(*view)) match = false;
    if (match) out.push_back(view);
    // Parents are added before their children and siblings in subview order, so later entries are
    // drawn later.
    for (auto& s : view->subviews()) collect(s, q, out);
}

std::vector<ns::Ref<View>> Driver::findViews(const ViewQuery& query) const {
    std::vector<ns::Ref<View>> out;
    auto w = window();
    if (!w) return out;
    detail::LayoutPass::flush();
    w->layoutIfNeeded();
    collect(w, query, out);
    return out;
}

ns::Ref<View> Driver::findView(const ViewQuery& query) const {
    auto all = findViews(query);
    // The front-most match: the last in drawing order.
    return all.empty() ? nullptr : all.back();
}

// ---- Touch ----------------------------------------------------------------------------------

bool Driver::tap(const ns::Ref<View>& view) {
    // Only a visible view is tapped, at its centre.
    if (!view || !isVisible(*view)) return false;
    return tapAt(centerInWindow(*view));
}

bool Driver::tapText(const std::string& text) { return tap(viewWithText(text)); }

bool Driver::tapIdentifier(const std::string& id) { return tap(viewWithIdentifier(id)); }

bool Driver::tapAt(cg::Point p) {
    auto w = window();
    if (!w || Application::sharedApplication()->isIgnoringInteractionEvents()) return false;
    detail::LayoutPass::flush();
    auto hit = w->hitTest(p, nullptr);
    if (!hit) return false;
    // Only single-tap, single-touch recognisers qualify; a double-tap recogniser never fires here.
    auto taps = recognizersFor(hit, [](GestureRecognizer& g) {
        auto t = dynamic_cast<TapGestureRecognizer*>(&g);
        return t && t->numberOfTapsRequired() == 1 && t->numberOfTouchesRequired() == 1;
    });
    // The location is set before arbitration so every candidate reads the tap point.
    for (auto& g : taps) g->setLocationInWindow(p);
    auto winners = GestureRecognizer::arbitrate(taps);
    bool cancelsTouches = false;
    for (auto& g : winners) {
        // A tap has no later phases, so each winner goes straight to Recognized and is reset.
        g->setState(GestureRecognizerStateRecognized);
        g->reset();
        cancelsTouches = cancelsTouches || g->cancelsTouchesInView();
    }
    // When any winner cancels touches, the control or cell under the finger gets nothing.
    if (cancelsTouches) return true;
    if (auto control = ancestorOfType<Control>(hit)) {
        // A disabled control swallows the tap; the result then only says whether a recogniser
        // fired.
        if (!control->isEnabled()) return !winners.empty();
        cg::Point local = control->convertPointFromView(p, static_cast<const View*>(nullptr));
        // Began and ended at the same point inside the control make a complete touch.
        control->touchBegan(local);
        control->touchEnded(local);
        return true;
    }
    // The table is searched from the cell's superview up; a cell with no index path falls through
    // to the next case.
    if (auto cell = ancestorOfType<TableViewCell>(hit))
        if (auto table = ancestorOfType<TableView>(cell->superview()))
            if (auto path = table->indexPathForCell(cell.get())) {
                table->userTapRowAtIndexPath(*path);
                return true;
            }
    if (auto cell = ancestorOfType<CollectionViewCell>(hit))
        if (auto cv = ancestorOfType<CollectionView>(cell->superview()))
            if (auto path = cv->indexPathForCell(cell.get())) {
                cv->userTapItemAtIndexPath(*path);
                return true;
            }
    return !winners.empty();
}

bool Driver::swipe(const ns::Ref<View>& view, unsigned direction) {
    if (!view || Application::sharedApplication()->isIgnoringInteractionEvents()) return false;
    auto swipes = recognizersFor(view, [direction](GestureRecognizer& g) {
        auto s = dynamic_cast<SwipeGestureRecognizer*>(&g);
        // direction is a bit mask: Left|Up matches a recogniser set for Left alone.
        return s && (s->direction() & direction);
    });
    cg::Point p = centerInWindow(*view);
    for (auto& g : swipes) g->setLocationInWindow(p);
    auto winners = GestureRecognizer::arbitrate(swipes);
    for (auto& g : winners) {
        g->setState(GestureRecognizerStateRecognized);
        g->reset();
    }
    if (!winners.empty()) return true;
    // The nearest scroll view, including the view itself, gets a flick when no recogniser won.
    if (auto scroll = ancestorOfType<ScrollView>(view)) {
        flick(scroll, direction);
        return true;
    }
    return false;
}

bool Driver::pan(const ns::Ref<View>& view, cg::Point translation, cg::Point velocity) {
    if (!view || Application::sharedApplication()->isIgnoringInteractionEvents()) return false;
    auto pans = recognizersFor(view, [&](GestureRecognizer& g) {
        // A scroll view's own pan is driven by drag().
        if (auto s = ancestorOfType<ScrollView>(g.view()); s && s->panGestureRecognizer().get() == &g) return false;
        return dynamic_cast<PanGestureRecognizer*>(&g) != nullptr;
    });
    cg::Point start = centerInWindow(*view);
    for (auto& g : pans) g->setLocationInWindow(start);
    auto winners = GestureRecognizer::arbitrate(pans);
    for (auto& g : winners) {
        auto pan = std::static_pointer_cast<PanGestureRecognizer>(g);
        pan->setTranslation(cg::PointZero);
        pan->setVelocity(cg::PointZero);
        pan->setState(GestureRecognizerState::Began);
        // Four Changed steps at quarters of the distance: translation (100, 0) gives 25, 50, 75
        // and 100.
        for (int i = 1; i <= 4; ++i) {
            cg::Point t{translation.x * i / 4, translation.y * i / 4};
            pan->setTranslation(t);
            pan->setLocationInWindow({start.x + t.x, start.y + t.y});
            pan->setVelocity(velocity);
            pan->setState(GestureRecognizerState::Changed);
        }
        pan->setState(GestureRecognizerState::Ended);
        pan->reset();
    }
    return !winners.empty();
}

bool Driver::longPress(const ns::Ref<View>& view) {
    if (!view || Application::sharedApplication()->isIgnoringInteractionEvents()) return false;
    auto presses = recognizersFor(
        view, [](GestureRecognizer& g) { return dynamic_cast<LongPressGestureRecognizer*>(&g) != nullptr; });
    cg::Point p = centerInWindow(*view);
    for (auto& g : presses) g->setLocationInWindow(p);
    auto winners = GestureRecognizer::arbitrate(presses);
    double hold = 0;
    // The run loop runs for the longest minimumPressDuration among the winners, so timers due
    // during the hold fire before Began.
    for (auto& g : winners) hold = std::max(hold, static_cast<LongPressGestureRecognizer&>(*g).minimumPressDuration());
    if (!winners.empty()) wait(hold);
    // Every winner begins before any ends.
    for (auto& g : winners) g->setState(GestureRecognizerState::Began);
    for (auto& g : winners) {
        g->setState(GestureRecognizerState::Ended);
        g->reset();
    }
    return !winners.empty();
}

void Driver::drag(const ns::Ref<ScrollView>& scrollView, cg::Point translation, cg::Point velocity, int steps) {
    if (!scrollView || Application::sharedApplication()->isIgnoringInteractionEvents()) return;
    // At least one step, so the division below never divides by zero; each step runs the loop for
    // one sixtieth of a second.
    steps = std::max(1, steps);
    scrollView->beginDragging();
    for (int i = 0; i < steps; ++i) {
        scrollView->dragBy({translation.x / steps, translation.y / steps});
        wait(1.0 / 60);
    }
    scrollView->endDragging(velocity);
    // settle() lets the deceleration and bounce timers finish before returning.
    settle();
}

void Driver::flick(const ns::Ref<ScrollView>& scrollView, unsigned direction) {
    if (!scrollView) return;
    cg::Size s = scrollView->bounds().size;
    cg::Point t;
    // Height 800 with Up gives t.y = -200 and velocity -800; if both Up and Down are set, Down's
    // value is the one kept (likewise Right over Left).
    if (direction & SwipeGestureRecognizerDirectionUp) t.y = -s.height / 4;
    if (direction & SwipeGestureRecognizerDirectionDown) t.y = s.height / 4;
    if (direction & SwipeGestureRecognizerDirectionLeft) t.x = -s.width / 4;
    if (direction & SwipeGestureRecognizerDirectionRight) t.x = s.width / 4;
    // Fast enough to carry about a screen further.
    cg::Point v{t.x * 4, t.y * 4};
    drag(scrollView, t, v);
}

// ---- Typing ---------------------------------------------------------------------------------

bool Driver::typeText(const ns::Ref<View>& field, const std::string& text) {
    if (!field) return false;
    // The field is tapped first, as a person would; becomeFirstResponder is the fallback when the
    // tap did not focus it.
    if (!field->isFirstResponder()) {
        tap(field);
        if (!field->isFirstResponder() && !field->becomeFirstResponder()) return false;
    }
    return typeText(text);
}

bool Driver::typeText(const std::string& text) {
    auto first = Responder::currentFirstResponder();
    // Text goes to whatever holds focus, which is not necessarily the view passed to the other
    // overload.
    if (auto f = std::dynamic_pointer_cast<TextField>(first)) return f->insertText(text);
    if (auto t = std::dynamic_pointer_cast<TextView>(first)) return t->insertText(text);
    return false;
}

bool Driver::pressReturn() {
    auto first = Responder::currentFirstResponder();
    // A text field handles return itself; a text view just gets a newline.
    if (auto f = std::dynamic_pointer_cast<TextField>(first)) {
        f->pressReturn();
        return true;
    }
    if (auto t = std::dynamic_pointer_cast<TextView>(first)) return t->insertText("\n");
    return false;
}

// ---- Alerts and the system ------------------------------------------------------------------

bool Driver::pressAlertButton(const std::string& title) {
    auto alerts = AlertPresentation::visibleAlerts();
    // Searches from the back of visibleAlerts, skips system prompts, and the first alert that has
    // the button takes the press.
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it)
        if ((*it)->alertKind() != AlertPresentation::Kind::SystemPrompt && (*it)->pressAlertButtonWithTitle(title))
            return true;
    return false;
}

bool Driver::answerSystemPrompt(const std::string& buttonTitle) {
    auto alerts = AlertPresentation::visibleAlerts();
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it)
        if ((*it)->alertKind() == AlertPresentation::Kind::SystemPrompt)
            return (*it)->pressAlertButtonWithTitle(buttonTitle);
    return false;
}

void Driver::rotate(DeviceOrientation orientation) { Device::currentDevice()->setOrientation(orientation); }

void Driver::sendToBackground() { Application::sharedApplication()->enterBackground(); }

void Driver::bringToForeground() { Application::sharedApplication()->becomeActive(); }

bool Driver::openURL(const ns::URL& url, const std::string& sourceApplication) {
    return Application::sharedApplication()->openURLFromSourceApplication(url, sourceApplication);
}

// ---- Waiting --------------------------------------------------------------------------------

void Driver::wait(double seconds) {
    // runUntilIdle afterwards lets work queued by timers that fired also run.
    ns::RunLoop::main().runFor(seconds);
    ns::RunLoop::main().runUntilIdle();
}

void Driver::settle(double limit) {
    // Animations and transitions are timers: let time pass until none is left soon.
    double waited = 0;
    ns::RunLoop::main().runUntilIdle();
    // Polls in 0.1-second steps until no timer is pending or `limit` seconds have been waited.
    while (waited < limit && ns::RunLoop::main().pendingTimers() > 0) {
        wait(0.1);
        waited += 0.1;
    }
}

// ---- Looking --------------------------------------------------------------------------------

void Driver::describe(const ns::Ref<View>& view, int depth, bool visibleOnly, std::string& out) const {
    if (visibleOnly && (view->isHidden() || view->alpha() < 0.01)) return;
    // Two spaces of indent per level of depth.
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += classNameOf(*view) + " " + cg::StringFromRect(view->frame());
    if (auto text = textOf(*view); text && !text->empty()) line += " '" + *text + "'";
    if (view->tag()) line += " tag=" + std::to_string(view->tag());
    if (!view->accessibilityIdentifier().empty()) line += " id=" + view->accessibilityIdentifier();
    if (auto c = dynamic_cast<Control*>(view.get())) {
        if (!c->isEnabled()) line += " disabled";
        if (c->isSelected()) line += " selected";
        if (c->isHighlighted()) line += " highlighted";
    }
    if (auto cell = dynamic_cast<TableViewCell*>(view.get()); cell && cell->isSelected()) line += " selected";
    if (auto cell = dynamic_cast<CollectionViewCell*>(view.get()); cell && cell->isSelected()) line += " selected";
    if (auto s = dynamic_cast<ScrollView*>(view.get()))
        line +=
            " offset=" + cg::StringFromPoint(s->contentOffset()) + " content=" + cg::StringFromSize(s->contentSize());
    // Web views also show the address of the page shown, after redirects.
    if (auto web = dynamic_cast<WebView*>(view.get()); web && web->mainDocumentURL())
        line += " url=" + web->mainDocumentURL()->absoluteString();
    if (view->isHidden()) line += " hidden";
    if (view->isFirstResponder()) line += " editing";
    out += line + "\n";
    for (auto& s : view->subviews()) describe(s, depth + 1, visibleOnly, out);
}

std::string Driver::describeTree(bool visibleOnly) const {
    std::string out;
    auto w = window();
    if (!w) return out;
    // Layout is flushed first so the frames printed are current.
    detail::LayoutPass::flush();
    w->layoutIfNeeded();
    describe(w, 0, visibleOnly, out);
    return out;
}

bool Driver::screenshot(const std::string& pngPath) const {
    auto w = window();
    return w && w->writeScreenshot(pngPath);
}

}  // namespace ui::testing
