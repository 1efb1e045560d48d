#pragma once

#include "foundation/Object.h"

namespace ui {

class Event;
class View;
class Window;

// An object in the responder chain: the first responder (the one object that takes typed
// text and edit commands at a time) and the chain from a view to its controller and superview.
class Responder : public ns::Object {
  public:
    virtual ns::Ref<Responder> nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Takes first-responder status from the current one (which must agree to resign).
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The view shown in place of the keyboard while this responder edits (nullptr: the keyboard).
    virtual ns::Ref<View> inputView() const { return nullptr; }
    virtual ns::Ref<View> inputAccessoryView() const { return nullptr; }

    // The current first responder, if any.
    static ns::Ref<Responder> currentFirstResponder();

    // A remote-control command; by default passed up the chain.
    virtual void remoteControlReceivedWithEvent(Event* event);

    // Told by a view whose view delegate (its controller) this responder is: its moves in and out
    // of a window and its layout passes.
    virtual void ownedViewWillMoveToWindow(View& view, Window* window) {}
    virtual void ownedViewDidMoveToWindow(View& view) {}
    virtual void ownedViewWillLayoutSubviews(View& view) {}
    virtual void ownedViewDidLayoutSubviews(View& view) {}

  protected:
    // Drops first-responder status without asking (a responder leaving the screen).
    static void clearFirstResponder(const Responder* responder);
};

}  // namespace ui
