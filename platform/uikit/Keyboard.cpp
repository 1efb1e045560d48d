/*
 * Simulates the on-screen keyboard from the text editing notifications. A begin posts will-show at
 * once and did-show after the animation time. An end waits one run loop turn to see whether
 * another text input took over, then posts the hide pair. One shared keyboard holds visible and
 * hide-pending flags, and its frames come from the screen bounds and the device idiom.
 */
#include "uikit/Keyboard.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "uikit/Application.h"
#include "uikit/Device.h"
#include "uikit/GeometryValue.h"
#include "uikit/Screen.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"

namespace ui {

namespace {
// A process-wide flag and instance, both created on first use.
bool& installed() {
    static bool done = false;
    return done;
}
ns::Ref<Keyboard>& keyboardRef() {
    static ns::Ref<Keyboard> keyboard = ns::make<Keyboard>();
    return keyboard;
}
// Text input counts as editing when the first responder is a text field or a text view.
bool textInputIsEditing() {
    auto first = Responder::currentFirstResponder();
    return dynamic_cast<TextField*>(first.get()) || dynamic_cast<TextView*>(first.get());
}
}  // namespace

ns::Ref<Keyboard> Keyboard::shared() { return keyboardRef(); }

// Registration is redone when the centre no longer has the begin observer. Each redo makes a new
// shared keyboard, so a reference from an earlier shared() no longer receives the notifications.
// The observers capture the keyboard weakly.
void Keyboard::install() {
    auto& center = ns::NotificationCenter::defaultCenter();
    // A reset notification centre drops the registrations; look again.
    if (installed() && center.observerCount("UITextFieldTextDidBeginEditingNotification") > 0) return;
    installed() = true;
    keyboardRef() = ns::make<Keyboard>();
    auto kb = keyboardRef();
    ns::Weak<Keyboard> weak = kb;
    auto began = [weak](const ns::Notification&) {
        if (auto k = weak.lock()) k->editingBegan();
    };
    auto ended = [weak](const ns::Notification&) {
        if (auto k = weak.lock()) k->editingEnded();
    };
    center.addObserver(kb, "UITextFieldTextDidBeginEditingNotification", began);
    center.addObserver(kb, "UITextViewTextDidBeginEditingNotification", began);
    center.addObserver(kb, "UITextFieldTextDidEndEditingNotification", ended);
    center.addObserver(kb, "UITextViewTextDidEndEditingNotification", ended);
}

cg::Rect Keyboard::shownFrame() {
    cg::Rect b = Screen::mainScreen()->bounds();
    bool landscape = b.size.width > b.size.height;
    bool pad = Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    // A 320 by 480 portrait phone screen gives {0, 264, 320, 216}; landscape means the screen is
    // wider than tall.
    double h = pad ? (landscape ? 352 : 264) : (landscape ? 162 : 216);
    return {0, b.size.height - h, b.size.width, h};
}

void Keyboard::post(const char* name, cg::Rect begin, cg::Rect end) {
    ns::Dictionary info{
        {"UIKeyboardFrameBeginUserInfoKey", GeometryValue::valueWithRect(begin)},
        {"UIKeyboardFrameEndUserInfoKey", GeometryValue::valueWithRect(end)},
        {"UIKeyboardCenterBeginUserInfoKey", GeometryValue::valueWithPoint({begin.midX(), begin.midY()})},
        {"UIKeyboardCenterEndUserInfoKey", GeometryValue::valueWithPoint({end.midX(), end.midY()})},
        {"UIKeyboardBoundsUserInfoKey", GeometryValue::valueWithRect({0, 0, end.size.width, end.size.height})},
        {"UIKeyboardAnimationDurationUserInfoKey", kAnimationDuration},
        {"UIKeyboardAnimationCurveUserInfoKey", kAnimationCurve},
        {"UIKeyboardIsLocalUserInfoKey", true},
    };
    ns::NotificationCenter::defaultCenter().post(name, ns::Value(), info);
}

// Clearing hidePending_ cancels a hide queued by the field that just ended editing.
void Keyboard::editingBegan() {
    hidePending_ = false;
    cg::Rect shown = shownFrame();
    cg::Rect below = shown;
    below.origin.y = Screen::mainScreen()->bounds().size.height;
    // Moving from one field to the next keeps the keyboard up but tells again where it is.
    cg::Rect begin = visible_ ? shown : below;
    visible_ = true;
    auto keep = ns::self(this);
    post("UIKeyboardWillShowNotification", begin, shown);
    // Did-show is posted only if the keyboard is still up once the animation time has passed.
    ns::RunLoop::main().schedule(kAnimationDuration, [keep, begin, shown] {
        if (keep->visible_) keep->post("UIKeyboardDidShowNotification", begin, shown);
    });
}

void Keyboard::editingEnded() {
    if (!visible_) return;
    // Whether another field takes over is known once the responder change is over.
    hidePending_ = true;
    auto keep = ns::self(this);
    // This is posted rather than run now, so a begin from the next field clears hidePending_ first
    // and no hide is sent.
    ns::RunLoop::main().post([keep] {
        if (!keep->hidePending_ || textInputIsEditing()) return;
        keep->hidePending_ = false;
        keep->visible_ = false;
        cg::Rect shown = shownFrame();
        cg::Rect below = shown;
        below.origin.y = Screen::mainScreen()->bounds().size.height;
        keep->post("UIKeyboardWillHideNotification", shown, below);
        ns::RunLoop::main().schedule(kAnimationDuration, [keep, shown, below] {
            // Did-hide is skipped if editing began again during the hide animation.
            if (!keep->visible_) keep->post("UIKeyboardDidHideNotification", shown, below);
        });
    });
}

}  // namespace ui
