#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "storage/PERVexloError.h"

// The categories of the persistent store; the last value only counts them.
enum PERCategory : int {
    PERCategoryQIV = 0,
    PERCategoryMorvane = 1,
    PERCategoryShared = 2,
    PERCategoryLast = 3,
};

// Turns an integer storage key (0 to 42) into its category and key strings and the value class the
// key is declared to hold. The class is informational: the store checks only that a value is
// property-list compliant.
class PERKeyConverter : public ns::Object {
  public:
    std::optional<std::string> categoryStr;

    const std::optional<std::string>& keyStr() const { return keyStr_; }
    // The declared value class by name ("NSNumber", "NSString", "NSArray", "NSDictionary", "NSDate").
    const std::optional<std::string>& storageClass() const { return storageClass_; }

    // nullptr for a number outside 0 to 42.
    static ns::Ref<PERKeyConverter> fromKey(int key);
    // A converter holding only the category string; nullptr with an error for PERCategoryLast and
    // for values outside the enumeration.
    static ns::Ref<PERKeyConverter> fromCategory(int category, ns::Ref<PERVexloError>* error);

    // Sets category, key and class from the first three elements and answers the receiver; with
    // fewer elements changes nothing and answers nullptr.
    ns::Ref<PERKeyConverter> setFromArray(const std::vector<std::string>& row);

  private:
    std::optional<std::string> keyStr_;
    std::optional<std::string> storageClass_;
};
