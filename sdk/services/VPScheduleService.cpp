/*
 * Requests a station's programme list for a span of time and parses it as episodes.
 * scheduleWithBrand fills the URL template passed as its argument with the start and end dates and
 * times, the time zone and the affiliate. It then either parses a cached body for that URL at
 * once, or sends the request through the shared VPHttpSync with its own time-out. Parsing goes
 * through parseBody to parseScheduleResponse, which uses the inherited episode-list parser.
 */
#include "sdk/services/VPScheduleService.h"

#include "foundation/Calendar.h"
#include "foundation/Format.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpOperation.h"
#include "sdk/VPHttpSync.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPScheduleService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::scheduleServiceFailed(reason);
}

// The year is unpadded, and month and day are padded to two digits; a component the calendar
// leaves out prints as 0.
std::string VPScheduleService::dateText(ns::Date date) {
    auto parts = ns::Calendar::current().components(date);
    return ns::format("%d%02d%02d", parts.year.value_or(0), parts.month.value_or(0), parts.day.value_or(0));
}

// Hours and minutes, each padded to two digits.
std::string VPScheduleService::timeText(ns::Date date) {
    auto parts = ns::Calendar::current().components(date);
    return ns::format("%02d%02d", parts.hour.value_or(0), parts.minute.value_or(0));
}

void VPScheduleService::scheduleWithBrand(const std::optional<std::string>&, const std::optional<std::string>&,
                                          std::optional<ns::Date> startDate, std::optional<ns::Date> endDate,
                                          const std::optional<std::string>& timezone,
                                          const std::optional<std::string>& affiliate,
                                          const std::optional<std::string>& url, EpisodesSuccess success,
                                          Failure failure) {
    storeCallbacks(VPListSuccess<VPEpisode>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    // A missing moment fills nothing sensible; the server refuses such a URL rather than guess.
    auto date = [](const std::optional<ns::Date>& d) { return d ? dateText(*d) : std::string(); };
    auto time = [](const std::optional<ns::Date>& d) { return d ? timeText(*d) : std::string(); };
    // The template comes from the url argument, not from request_, so each call starts from a
    // fresh template; an absent url gives an empty string.
    request_->url = VPFillEscaped(url.value_or(""), {{"%STARTDATE%", date(startDate)},
                                                     {"%STARTTIME%", time(startDate)},
                                                     {"%ENDDATE%", date(endDate)},
                                                     {"%ENDTIME%", time(endDate)},
                                                     {"%TZONE%", VPValueOr(timezone, "")},
                                                     {"%AFFILIATE%", VPValueOr(affiliate, "-1")}});
    request_->method = VPHttpRequest::GET;
    // Clearing the format leaves the request with none, unlike the services here that set "xml".
    request_->responseFormat.reset();
    // The cache is keyed by the filled URL. On a hit the cached body is parsed right away, its
    // result is ignored, and nothing is sent.
    if (auto cached = cache_->get(request_->url)) {
        parseScheduleResponse(cached);
        return;
    }
    VPHttpSync::getSharedInstance()->sendOperation(
        VPHttpOperation::initWithRequest(request_, kScheduleTimeout, ns::self(this)));
}

bool VPScheduleService::parseScheduleResponse(const std::optional<ns::Data>& body) {
    // Only the "video" children are programmes: a comment or another node is no episode.
    return parseEpisodeList(body);
}
