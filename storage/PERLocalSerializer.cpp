#include "storage/PERLocalSerializer.h"

#include <cmath>

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"

namespace {
constexpr const char* kFileName = "PersistentStorage.plist";
}

std::string PERLocalSerializer::getStoragePath() {
    return ns::FileManager::appendingPathComponent(ns::FileManager::documentsDirectory(), kFileName);
}

std::uint64_t PERLocalSerializer::getVersion(const ns::Value& dictionary) {
    const ns::Value& version = dictionary[kVersionKey];
    if (!version.isNumber() && !version.isString()) return 0;
    return static_cast<std::uint64_t>(version.integerValue());
}

std::optional<ns::Value> PERLocalSerializer::read() {
    std::string path = getStoragePath();
    auto& fm = ns::FileManager::defaultManager();
    if (!fm.fileExists(path)) return std::nullopt;
    ns::Error error;
    auto data = fm.contentsAtPath(path, &error);
    if (!data) {
        ns::log("PersistentStorage: cannot read %@: %@", path, error.localizedDescription());
        return std::nullopt;
    }
    auto value = ns::PropertyList::read(*data, &error);
    if (!value) setAside(path, error.localizedDescription());
    return value;
}

void PERLocalSerializer::setAside(const std::string& path, const std::string& reason) {
    auto& fm = ns::FileManager::defaultManager();
    long long stamp = static_cast<long long>(std::floor(ns::Date::now().timeIntervalSince1970()));
    std::string target;
    for (int attempt = 0;; ++attempt) {
        target = path + ".damaged-" + std::to_string(stamp) + (attempt ? "-" + std::to_string(attempt) : "");
        if (!fm.fileExists(target)) break;
    }
    ns::Error error;
    if (fm.moveItem(path, target, &error)) {
        ns::log("PersistentStorage: the store file could not be parsed (%@); kept it as %@ and started without it",
                reason, target);
    } else {
        ns::log("PersistentStorage: the store file could not be parsed (%@) nor set aside (%@)", reason,
                error.localizedDescription());
    }
}

bool PERLocalSerializer::hasValidData() {
    contents_ = read();
    checked_ = true;
    return contents_ && contents_->isDictionary() && getVersion(*contents_) == kVersion;
}

ns::Dictionary PERLocalSerializer::load() {
    if (!checked_) contents_ = read();
    checked_ = false;
    ns::Dictionary dictionary;
    if (contents_ && contents_->isDictionary()) dictionary = *contents_->dictionaryPtr();
    contents_.reset();
    return migrateIfNeeded(std::move(dictionary));
}

ns::Dictionary PERLocalSerializer::migrateIfNeeded(ns::Dictionary dictionary) {
    // Version 2 is the only format this build knows; later formats convert here.
    return dictionary;
}

bool PERLocalSerializer::save(const ns::Dictionary& map, ns::Ref<PERVexloError>* error) {
    ns::Dictionary root = map;
    root.set(kVersionKey, static_cast<unsigned long long>(kVersion));
    ns::Error writeError;
    if (!ns::PropertyList::writeFile(ns::Value(std::move(root)), getStoragePath(), &writeError)) {
        ns::log("PersistentStorage: %@", writeError.localizedDescription());
        PERVexloError::fill(error, 1, 2, 1, "Saving persistent storage data to plist file failed.");
        return false;
    }
    return true;
}
