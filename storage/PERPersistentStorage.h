#pragma once

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "storage/PERKeyConverter.h"
#include "storage/PERVexloError.h"

// The persistent store as the application uses it: values by integer storage key (0 to 42), each
// change written to the store file at once. Safe to call from any thread.
//
// Every operation that can fail takes an error slot: on failure it answers false and replaces the
// error that the slot holds by a PERVexloError; a slot holding nil stays nil.
class PERPersistentStorage : public ns::Object {
  public:
    static ns::Ref<PERPersistentStorage> sharedInstance();

    // Reads the store file, or the older user-defaults entries while no valid file exists.
    void load();
    bool save(ns::Ref<PERVexloError>* error);

    // An unknown key (outside 0 to 42) answers false / nil and saves nothing.
    bool containsKeyName(int key);
    bool setObject(const ns::Value& value, int key, ns::Ref<PERVexloError>* error);
    ns::Value getObjectFromKeyName(int key);
    bool removeKeyName(int key, ns::Ref<PERVexloError>* error);
    bool clearCategoryName(int category, ns::Ref<PERVexloError>* error);
    // Leaves one empty "reserved" category.
    bool clearAll(ns::Ref<PERVexloError>* error);

    // Forgets the map in memory, as a new process would (tests start each case this way).
    void resetForTesting();
};
