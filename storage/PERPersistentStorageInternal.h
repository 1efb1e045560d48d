#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "storage/PERVexloError.h"

// The persistent store's map: category string -> (key string -> property-list value), written
// whole to the store file after every change. One recursive lock guards the map, category
// creation, loading and the writing of the file, so a save always writes a consistent map.
//
// The category "reserved" belongs to the store: it receives values written without a category,
// and callers may not write, clear or remove under that name.
class PERPersistentStorageInternal : public ns::Object {
  public:
    using OptString = std::optional<std::string>;
    static constexpr const char* kReservedCategory = "reserved";

    static ns::Ref<PERPersistentStorageInternal> sharedInstance();

    bool containsCategory(const OptString& category, const OptString& key);
    bool setObject(const ns::Value& value, const OptString& category, const OptString& key,
                   ns::Ref<PERVexloError>* error);
    // With both: the stored value (nil when missing). With a category only: a copy of the category.
    // With a key only: the value under the key in "reserved". With neither: a copy of "reserved".
    ns::Value getObjectFromCategory(const OptString& category, const OptString& key);
    bool removeFromCategory(const OptString& category, const OptString& key, ns::Ref<PERVexloError>* error);
    // Without a category, empties the whole map and puts back an empty "reserved".
    bool clearCategory(const OptString& category, ns::Ref<PERVexloError>* error);

    // Replaces the map by what the chosen reader returns (the store file, or the older user defaults).
    void load();
    bool save(ns::Ref<PERVexloError>* error);

    bool categoryExists(const std::string& category);
    bool keyExists(const std::string& key, const std::string& category);
    // The category's map itself; nullptr when missing.
    ns::Dictionary* getCategoryObject(const std::string& category);
    // Puts an empty map under the name, replacing any.
    void newCategory(const std::string& category);

    // A string, a number, a date, or an array or dictionary of compliant values. Nil, the null
    // marker, binary data and objects are refused, and so is what the store file cannot carry and
    // read back: text that is not valid UTF-8 or holds control characters (tab, line feed and
    // carriage return aside), dates outside the years 0000 to 9999, nesting deeper than 200 levels.
    static bool isTypeCompliant(const ns::Value& value);
    static bool isCompliantMutableType(const ns::Value& value);

    // A snapshot of the whole map (tests and diagnostics).
    ns::Dictionary data();
    // Back to the state of a new process: only an empty "reserved".
    void resetForTesting();

    PERPersistentStorageInternal();

  private:
    std::recursive_mutex lock_;
    ns::Dictionary data_;
};
