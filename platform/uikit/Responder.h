#pragma once

#include "foundation/Object.h"

namespace ui {

class View;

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

  protected:
    // Drops first-responder status without asking (a responder leaving the screen).
    static void clearFirstResponder(const Responder* responder);
};

}  // namespace ui
