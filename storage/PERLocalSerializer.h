#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/PERReader.h"
#include "storage/PERWriter.h"

// The store's file, "PersistentStorage.plist" in the documents folder: a property list whose root
// holds "PERLocalSerializerVersion" = 2 and one dictionary per category.
class PERLocalSerializer : public PERReader, public PERWriter {
  public:
    static constexpr const char* kVersionKey = "PERLocalSerializerVersion";
    static constexpr std::uint64_t kVersion = 2;

    static ns::Ref<PERLocalSerializer> create() { return ns::make<PERLocalSerializer>(); }

    static std::string getStoragePath();
    // The unsigned value of the version entry; 0 when the value or the entry is missing.
    static std::uint64_t getVersion(const ns::Value& dictionary);

    // Reads the file and answers whether it is a dictionary of exactly version 2. A file that cannot
    // be parsed at all is renamed aside (never deleted) and reported in the log, so the first save
    // does not overwrite what might still be rescued from it.
    bool hasValidData() override;
    // The file's dictionary (the one read by hasValidData when it ran, so check and load agree),
    // passed through migrateIfNeeded; empty when there is none.
    ns::Dictionary load() override;
    ns::Dictionary migrateIfNeeded(ns::Dictionary dictionary);

    // Writes the map with the version entry, atomically (temporary file, then rename).
    bool save(const ns::Dictionary& map, ns::Ref<PERVexloError>* error) override;

  private:
    std::optional<ns::Value> read();
    void setAside(const std::string& path, const std::string& reason);

    bool checked_ = false;
    std::optional<ns::Value> contents_;
};
