#pragma once

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "storage/PERVexloError.h"

// A destination of the persistent store's category map.
class PERWriter : public virtual ns::Object {
  public:
    // Writes the whole map; on failure answers false and fills the error slot (store convention).
    virtual bool save(const ns::Dictionary& map, ns::Ref<PERVexloError>* error) = 0;
};
