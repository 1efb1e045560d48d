/*
 * Turns the application's integer storage keys into category and key strings through
 * PERKeyConverter, then forwards each call to the single PERPersistentStorageInternal instance,
 * which holds the map and the lock and writes the file. This object keeps no state of its own. A
 * key the converter rejects is answered here and never reaches the internal store.
 */
#include "storage/PERPersistentStorage.h"

#include "storage/PERPersistentStorageInternal.h"

namespace {
// An unknown key is refused here: passed on, it would reach the store as "no category, no key",
// which addresses the store's own "reserved" category.
constexpr const char* kUnknownKey = "Key value must not be nil.";
}  // namespace

// Built once on first use; C++ makes the initialisation of a function-local static thread-safe.
ns::Ref<PERPersistentStorage> PERPersistentStorage::sharedInstance() {
    static const ns::Ref<PERPersistentStorage> instance = ns::make<PERPersistentStorage>();
    return instance;
}

void PERPersistentStorage::load() { PERPersistentStorageInternal::sharedInstance()->load(); }

bool PERPersistentStorage::save(ns::Ref<PERVexloError>* error) {
    return PERPersistentStorageInternal::sharedInstance()->save(error);
}

bool PERPersistentStorage::containsKeyName(int key) {
    auto converter = PERKeyConverter::fromKey(key);
    if (!converter) return false;
    return PERPersistentStorageInternal::sharedInstance()->containsCategory(converter->categoryStr,
                                                                            converter->keyStr());
}

bool PERPersistentStorage::setObject(const ns::Value& value, int key, ns::Ref<PERVexloError>* error) {
    auto converter = PERKeyConverter::fromKey(key);
    if (!converter) {
        // The code 1 error comes from component 1 (the store) with element 1 for a write;
        // removeKeyName reports the same text with element 3.
        PERVexloError::fill(error, 1, 1, 1, kUnknownKey);
        return false;
    }
    return PERPersistentStorageInternal::sharedInstance()->setObject(value, converter->categoryStr, converter->keyStr(),
                                                                     error);
}

ns::Value PERPersistentStorage::getObjectFromKeyName(int key) {
    auto converter = PERKeyConverter::fromKey(key);
    // A default Value is nil, the same answer the internal store gives for a missing category.
    if (!converter) return ns::Value();
    return PERPersistentStorageInternal::sharedInstance()->getObjectFromCategory(converter->categoryStr,
                                                                                 converter->keyStr());
}

bool PERPersistentStorage::removeKeyName(int key, ns::Ref<PERVexloError>* error) {
    auto converter = PERKeyConverter::fromKey(key);
    if (!converter) {
        PERVexloError::fill(error, 1, 1, 3, kUnknownKey);
        return false;
    }
    return PERPersistentStorageInternal::sharedInstance()->removeFromCategory(converter->categoryStr,
                                                                              converter->keyStr(), error);
}

bool PERPersistentStorage::clearCategoryName(int category, ns::Ref<PERVexloError>* error) {
    // The converter is handed the error slot itself; when it yields nothing, this method adds no
    // error of its own.
    auto converter = PERKeyConverter::fromCategory(category, error);
    if (!converter) return false;
    return PERPersistentStorageInternal::sharedInstance()->clearCategory(converter->categoryStr, error);
}

bool PERPersistentStorage::clearAll(ns::Ref<PERVexloError>* error) {
    // No category means the whole map: every category is dropped, an empty "reserved" is put back,
    // and the result is saved.
    return PERPersistentStorageInternal::sharedInstance()->clearCategory(std::nullopt, error);
}

// Only the in-memory map is touched; the store file keeps what was last written.
void PERPersistentStorage::resetForTesting() { PERPersistentStorageInternal::sharedInstance()->resetForTesting(); }
