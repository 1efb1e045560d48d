#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Value.h"
#include "sdk/services/VPContentServiceHelpers.h"
#include "sdk/services/VPOrvelVexloService.h"
#include "sdk/tests/SdkTestSupport.h"

// What one parse of a reply body ended in.
struct Parsed {
    ns::Value value;
    std::optional<ns::Error> error;
    std::string message;
    bool returned = false;  // what the parse method returned (whether the reply may be cached)

    template <class T>
    ns::Ref<T> as() const {
        return value.objectAs<T>();
    }
    template <class T>
    std::vector<ns::Ref<T>> list() const {
        auto l = value.objectAs<VPRecordList<T>>();
        return l ? l->items : std::vector<ns::Ref<T>>();
    }
    std::string reason() const { return error ? error->localizedFailureReason().value_or("") : ""; }
};

// Opens a service's callbacks to a test, so its parse methods can be driven with bodies directly.
template <class S>
struct Exposed : S {
    using S::storeCallbacks;
};

template <class S>
ns::Ref<Exposed<S>> exposedService(const std::string& urlTemplate = "http://127.0.0.1:9/unused") {
    return VPOrvelVexloService::initWithServicePath<Exposed<S>>(urlTemplate, 10);
}

// Parses `body` (none for no body) with the service's parse method `parse`.
template <class S>
Parsed parseWith(const std::optional<std::string>& body,
                 const std::function<bool(S&, const std::optional<ns::Data>&)>& parse) {
    auto service = exposedService<S>();
    Parsed parsed;
    service->storeCallbacks([&](const ns::Value& value) { parsed.value = value; },
                            [&](const ns::Error& error, const std::string& message) {
                                parsed.error = error;
                                parsed.message = message;
                            });
    std::optional<ns::Data> data;
    if (body) data = ns::Data::fromString(*body);
    parsed.returned = parse(*service, data);
    return parsed;
}

// A test against the in-process back end with its sample catalogue.
class ContentTest : public SdkTest {
  protected:
    template <class S>
    ns::Ref<S> service(const std::string& pathTemplate) {
        return VPOrvelVexloService::initWithServicePath<S>(server().url(pathTemplate), 10);
    }
    template <class T>
    bool finish(const std::shared_ptr<Outcome<T>>& outcome) {
        return ns::testing::runUntil([&] { return outcome->done(); });
    }
    // The one request the back end received for `pattern`, as path?query.
    std::string onlyRequest(const std::string& pattern, const std::string& method = "GET") {
        auto requests = server().requests(pattern, method);
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : requests.back().target();
    }
};
