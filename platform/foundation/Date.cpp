/*
 * Both members read the current instant from Clock::wallNow().
 */
#include "foundation/Date.h"

#include "foundation/Clock.h"

namespace ns {

Date Date::now() { return Date(Clock::wallNow()); }

double Date::timeIntervalSinceNow() const { return referenceSeconds - Clock::wallNow(); }

}  // namespace ns
