#pragma once

#include "storage/PERReader.h"

// Reads the state that earlier versions of the application kept as separate user-defaults entries,
// filed under today's categories and key strings. It never writes nor removes anything.
class PERLegacyLocalSerializer : public PERReader {
  public:
    PERLegacyLocalSerializer();
    static ns::Ref<PERLegacyLocalSerializer> create() { return ns::make<PERLegacyLocalSerializer>(); }

    // The older user-defaults name -> storage key number (40 entries).
    const ns::Dictionary& keys() const { return keys_; }

    bool hasValidData() override { return true; }
    ns::Dictionary load() override;

  private:
    ns::Dictionary keys_;
};
