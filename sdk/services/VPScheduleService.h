#pragma once

#include <optional>
#include <string>

#include "foundation/Date.h"
#include "sdk/services/VPVideoService.h"

// The programmes of a local station between two moments, as episode records.
class VPScheduleService : public VPVideoService {
  public:
    // The schedule request's own time-out, whatever the configuration says.
    static constexpr int kScheduleTimeout = 45;

    // Brand and device are accepted and not used: the template names the station and the times.
    void scheduleWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                           std::optional<ns::Date> startDate, std::optional<ns::Date> endDate,
                           const std::optional<std::string>& timezone, const std::optional<std::string>& affiliate,
                           const std::optional<std::string>& url, EpisodesSuccess success, Failure failure);
    bool parseScheduleResponse(const std::optional<ns::Data>& body);

    // "20150302" and "0905" for 2 March 2015, 9:05, in the process's default time zone.
    static std::string dateText(ns::Date date);
    static std::string timeText(ns::Date date);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseScheduleResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"schedule service request cancelled", "schedule service request cancelled"};
    }
};
