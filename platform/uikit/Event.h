#pragma once

#include "foundation/Object.h"

namespace ui {

// What a motion or remote-control event is (the platform's values).
enum class EventSubtype {
    None = 0,
    MotionShake = 1,
    RemoteControlPlay = 100,
    RemoteControlPause = 101,
    RemoteControlStop = 102,
    RemoteControlTogglePlayPause = 103,
    RemoteControlNextTrack = 104,
    RemoteControlPreviousTrack = 105,
    RemoteControlBeginSeekingBackward = 106,
    RemoteControlEndSeekingBackward = 107,
    RemoteControlBeginSeekingForward = 108,
    RemoteControlEndSeekingForward = 109,
};

// An event delivered through the responder chain: touches, motion or a remote-control command.
class Event : public ns::Object {
  public:
    enum class Type { Touches, Motion, RemoteControl };
    explicit Event(Type type = Type::Touches, double timestamp = 0, EventSubtype subtype = EventSubtype::None)
        : type_(type), timestamp_(timestamp), subtype_(subtype) {}
    virtual ~Event() = default;
    Type type() const { return type_; }
    double timestamp() const { return timestamp_; }
    EventSubtype subtype() const { return subtype_; }

  private:
    Type type_;
    double timestamp_;
    EventSubtype subtype_;
};

}  // namespace ui
