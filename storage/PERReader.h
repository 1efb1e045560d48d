#pragma once

#include "foundation/Object.h"
#include "foundation/Value.h"

// A source of the persistent store's category map.
class PERReader : public virtual ns::Object {
  public:
    virtual bool hasValidData() = 0;
    // The map from category string to a dictionary of key strings and values.
    virtual ns::Dictionary load() = 0;
};
