#pragma once

#include "foundation/Object.h"

namespace ui {

// An event delivered through the responder chain: touches, motion or a remote-control command.
class Event : public ns::Object {
  public:
    enum class Type { Touches, Motion, RemoteControl };
    explicit Event(Type type = Type::Touches, double timestamp = 0) : type_(type), timestamp_(timestamp) {}
    virtual ~Event() = default;
    Type type() const { return type_; }
    double timestamp() const { return timestamp_; }

  private:
    Type type_;
    double timestamp_;
};

}  // namespace ui
