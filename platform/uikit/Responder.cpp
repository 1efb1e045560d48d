/*
 * Keeps a single first responder for the program in a function-local static weak reference.
 * becomeFirstResponder hands the status over only when the new responder may take it and the old
 * one agrees to resign. The other methods read the status or drop it.
 */
#include "uikit/Responder.h"

namespace ui {

namespace {
ns::Weak<Responder>& firstResponder() {
    static ns::Weak<Responder> current;
    return current;
}
}  // namespace

bool Responder::becomeFirstResponder() {
    auto current = firstResponder().lock();
    // Asking again while already first succeeds without consulting anyone.
    if (current.get() == this) return true;
    if (!canBecomeFirstResponder()) return false;
    if (current) {
        if (!current->canResignFirstResponder()) return false;
        // Cleared first, so the old responder's resign sees that it no longer is first.
        firstResponder().reset();
        if (!current->resignFirstResponder()) {
            // If the old responder refuses to resign, it is put back and things are left as they
            // were.
            firstResponder() = current;
            return false;
        }
    }
    firstResponder() = ns::self(this);
    return true;
}

bool Responder::resignFirstResponder() {
    if (!canResignFirstResponder()) return false;
    // A responder that is not first may still resign; it clears nothing and reports success.
    if (firstResponder().lock().get() == this) firstResponder().reset();
    return true;
}

bool Responder::isFirstResponder() const { return firstResponder().lock().get() == this; }

ns::Ref<Responder> Responder::currentFirstResponder() { return firstResponder().lock(); }

void Responder::remoteControlReceivedWithEvent(Event* event) {
    if (auto next = nextResponder()) next->remoteControlReceivedWithEvent(event);
}

void Responder::clearFirstResponder(const Responder* responder) {
    if (firstResponder().lock().get() == responder) firstResponder().reset();
}

}  // namespace ui
