/*
 * Keeps the application's preferences as two in-memory dictionaries behind one mutex: values that
 * were set and registered fallbacks. Only the set values are persisted, to a property-list file.
 * The file is read on construction and again by resetForTesting. Setters mark the store dirty, and
 * synchronize or the exit hook writes the file only while it is dirty. Public methods take the
 * lock themselves, and the *Locked helpers expect the caller to hold it already. The typed getters
 * all go through objectForKey and convert with Value's rules.
 */
#include "foundation/UserDefaults.h"

#include <cstdlib>

#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"

namespace ns {

UserDefaults& UserDefaults::standardUserDefaults() {
    // The lambda runs once, on first use, and registers the exit hook then, so the hook exists
    // only if the defaults were ever used.
    static UserDefaults* defaults = [] {
        // Never destroyed, so the save at exit may run after other statics are gone.
        auto* d = new UserDefaults();
        std::atexit([] {
            // Calls back into standardUserDefaults, which by now returns the existing instance.
            UserDefaults& u = standardUserDefaults();
            std::lock_guard<std::mutex> lock(u.mutex_);
            // Writes only unsaved changes, with atExit true so that a missing folder is not
            // created again.
            if (u.dirty_) u.writeLocked(true);
        });
        return d;
    }();
    return *defaults;
}

UserDefaults::UserDefaults() {
    // The lock is taken because loadLocked expects it; the constructor is private and called only
    // from standardUserDefaults.
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
}

std::string UserDefaults::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void UserDefaults::loadLocked() {
    // Registered defaults are cleared too, so after resetForTesting callers must register them
    // again.
    values_.clear();
    registered_.clear();
    dirty_ = false;
    // The file is named after the bundle identifier, with a fixed fallback when there is none.
    // path_ is set before the existence check, so path() holds a value even when no file exists.
    std::string name = Bundle::mainBundle().bundleIdentifier().value_or("quorlo");
    path_ = FileManager::appendingPathComponent(FileManager::preferencesDirectory(), name + ".plist");
    if (!FileManager::defaultManager().fileExists(path_)) return;
    Error error;
    auto root = PropertyList::readFile(path_, &error);
    // A missing, unreadable or non-dictionary file leaves the store empty and clean, and the file
    // stays on disk until the next write replaces it.
    if (!root) {
        log("UserDefaults: ignoring unreadable preferences %@: %@", path_, error.localizedDescription());
        return;
    }
    if (auto* dict = root->dictionaryPtr()) {
        values_ = *dict;
    } else {
        log("UserDefaults: ignoring preferences %@: the root is not a dictionary", path_);
    }
}

bool UserDefaults::writeLocked(bool atExit) {
    // At exit the home may already be gone (a test's temporary home): do not bring it back.
    if (atExit && !FileManager::defaultManager().fileExists(FileManager::deletingLastPathComponent(path_)))
        return false;
    // On ordinary saves the folder is created first, so the first save works before any
    // preferences folder exists.
    FileManager::defaultManager().createDirectory(FileManager::deletingLastPathComponent(path_));
    Error error;
    // Only set values are written; registered defaults never reach the file. On failure dirty_
    // stays true, so a later synchronize or the exit hook tries again.
    if (!PropertyList::writeFile(Value(values_), path_, &error)) {
        log("UserDefaults: could not save %@: %@", path_, error.localizedDescription());
        return false;
    }
    dirty_ = false;
    return true;
}

Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set values win over registered ones, and a key found in neither gives nil.
    if (auto* v = values_.find(key)) return *v;
    if (auto* v = registered_.find(key)) return *v;
    return Value();
}

void UserDefaults::setObject(const Value& value, std::string_view key) {
    // Handled before locking because removeObjectForKey takes the same non-recursive mutex.
    if (value.isNil()) {
        removeObjectForKey(key);
        return;
    }
    // Checked outside the lock; a refused value leaves dirty_ as it was.
    if (!PropertyList::isCompliant(value)) {
        log("UserDefaults: refusing non-property-list value for key \"%@\": %@", std::string(key), value);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    values_.set(key, value);
    dirty_ = true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removing an absent key does not mark the store dirty, so it causes no write.
    if (values_.remove(key)) dirty_ = true;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (v.isString()) return *v.stringPtr();
    // A number reads as its description: the integer 5 gives "5" and true gives "1".
    if (v.isNumber()) return v.stringValue();
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    Value v = objectForKey(key);
    // Strings are parsed as text; any other type, or a missing key, gives 0. The bool and double
    // getters follow the same rule.
    return v.isNumber() || v.isString() ? v.integerValue() : 0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isNumber() || v.isString() ? v.boolValue() : false;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isNumber() || v.isString() ? v.doubleValue() : 0.0;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
    Value v = objectForKey(key);
    // No conversion here: only a value of exactly this type is returned. The dictionary and array
    // getters work the same way.
    if (auto* d = v.dataPtr()) return *d;
    return std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (auto* d = v.dictionaryPtr()) return *d;
    return std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (auto* a = v.arrayPtr()) return *a;
    return std::nullopt;
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Later registrations override earlier ones key by key; nothing is marked dirty, since these
    // values are never saved.
    registered_.addEntriesFrom(defaults);
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starts from the defaults and overlays the set values, so a key in both keeps the default's
    // position but takes the set value.
    Dictionary all = registered_;
    all.addEntriesFrom(values_);
    return all;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    // When nothing is pending it reports success without touching the disk.
    if (!dirty_) return true;
    return writeLocked(false);
}

void UserDefaults::resetForTesting() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unsaved changes are dropped, not written, and the path is worked out again from the current
    // home.
    loadLocked();
}

}  // namespace ns
