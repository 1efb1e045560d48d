/*
 * Keeps one process-wide list of showing alerts, oldest first, with lookups over it. The list
 * holds shared pointers, so each listed alert stays alive until alertDidHide erases it.
 */
#include "uikit/AlertPresentation.h"

#include <algorithm>

namespace ui {

namespace {
std::vector<std::shared_ptr<AlertPresentation>>& registry() {
    // A function-local static, so the list is built on first use.
    static std::vector<std::shared_ptr<AlertPresentation>> alerts;
    return alerts;
}
}  // namespace

bool AlertPresentation::pressAlertButtonWithTitle(const std::string& title) {
    auto titles = alertButtonTitles();
    auto it = std::find(titles.begin(), titles.end(), title);
    // Only the first matching title is pressed; an absent title returns false without pressing
    // anything.
    return it != titles.end() && pressAlertButtonAtIndex(static_cast<long>(it - titles.begin()));
}

// Returns a copy, so callers can walk it while presses change the list.
std::vector<std::shared_ptr<AlertPresentation>> AlertPresentation::visibleAlerts() { return registry(); }

std::shared_ptr<AlertPresentation> AlertPresentation::topAlert() {
    return registry().empty() ? nullptr : registry().back();
}

void AlertPresentation::resetForTesting() { registry().clear(); }

void AlertPresentation::alertDidShow(const std::shared_ptr<AlertPresentation>& alert) {
    auto& list = registry();
    // Showing an alert already in the list does nothing, and it keeps its old position.
    if (std::find(list.begin(), list.end(), alert) == list.end()) list.push_back(alert);
}

void AlertPresentation::alertDidHide(const AlertPresentation* alert) {
    // Matches by address so an alert can remove itself with this; an alert that is not listed is a
    // no-op.
    std::erase_if(registry(), [alert](const std::shared_ptr<AlertPresentation>& a) { return a.get() == alert; });
}

}  // namespace ui
