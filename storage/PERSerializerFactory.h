#pragma once

#include "storage/PERReader.h"
#include "storage/PERWriter.h"

// Chooses where the store is read from and written to.
class PERSerializerFactory {
  public:
    // The store file when it holds valid data, else the older user-defaults entries.
    static ns::Ref<PERReader> getReader();
    // Always the store file: the older format is never written.
    static ns::Ref<PERWriter> getWriter();
};
