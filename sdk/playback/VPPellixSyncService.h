#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "sdk/services/VPOrvelVexloService.h"

// The stream-session ping of an on-demand stream with server-stitched ads. Success hands over the
// reply body, which says when the next ping is due; every failure is error 2006.
class VPPellixSyncService : public VPOrvelVexloService {
  public:
    using DataSuccess = std::function<void(const ns::Data& data)>;
    // The path of every ping: host (with its scheme), session id, play time in whole seconds.
    static constexpr const char* kPingFormat = "%@/session/ping/%@.json?v=1&pt=%d";

    void pingPellixHost(const std::optional<std::string>& host, const std::optional<std::string>& session,
                        long long time, const std::optional<std::string>& event, DataSuccess success, Failure failure);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override;
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"Pellix service request cancelled", "Pellix service request cancelled"};
    }
    bool usesCache() const override { return false; }
};
