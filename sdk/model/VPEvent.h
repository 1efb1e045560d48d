/*
 * Holds the configuration of a live event page: the event's id, start and end times, welcome and
 * thank-you texts, accent colour, image URLs, and a VPSections with one record per screen state.
 * Each state record pairs optional texts (text1, text2 or the visitSite variants) with a VPButtons
 * set of button labels and a link. The state names combine a phase (pre, started, end), a stream
 * (live, backstage) and a kind of viewer (auth, unauth, unsupported). A section that is never set
 * stays a default-constructed reference, so readers check each one before use.
 */
#pragma once

#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/Object.h"
#include "sdk/model/VPImage.h"

// The button labels of one section of a live event.
struct VPButtons : ns::Object {
    // Each field is the text of one button; any of them may be absent in a given section.
    std::optional<std::string> enterEvent;
    std::optional<std::string> watchLive;
    std::optional<std::string> enterBackstage;
    std::optional<std::string> ok;
    std::optional<std::string> eventWebsite;
    std::optional<std::string> exitEvent;
    std::optional<std::string> signIn;
    std::optional<std::string> watchBackstage;
    // Only `value` and `url` are set.
    ns::Ref<VPLink> link;
};

// The texts of each situation the live-event screens can be in, by kind of viewer.
struct VPLanding : ns::Object {
    // The landing section has buttons only and no text of its own.
    ns::Ref<VPButtons> buttons;
};
struct VPPre : ns::Object {
    // Only text fields and a buttons reference; which text is shown is decided outside these
    // records.
    std::optional<std::string> supported;
    ns::Ref<VPButtons> buttons;
};
struct VPStartedNoBackstage : ns::Object {
    std::optional<std::string> supported;
    std::optional<std::string> nonSupported;
    ns::Ref<VPButtons> buttons;
};
struct VPIntroOverlay : ns::Object {
    std::optional<std::string> text1;
    std::optional<std::string> text2;
    ns::Ref<VPButtons> buttons;
};
struct VPContinueLiveEndBackstage : ns::Object {
    std::optional<std::string> visitSiteSignIn;
    std::optional<std::string> visitSiteContinueLive;
    std::optional<std::string> visitSiteContinueUnsupported;
    ns::Ref<VPButtons> buttons;
};
struct VPEndLiveContinueBackstage : ns::Object {
    std::optional<std::string> visitSiteContinueUnsupported;
    std::optional<std::string> visitSiteSignInContinueBackstage;
    std::optional<std::string> visitSiteSignIn;
    std::optional<std::string> visitSiteContinueBackstageExitEvent;
    std::optional<std::string> visitSiteContinueLive;
    ns::Ref<VPButtons> buttons;
};
struct VPEndLiveEndBackstage : ns::Object {
    std::optional<std::string> visitSiteContinueUnsupported;
    std::optional<std::string> visitSiteSignIn;
    std::optional<std::string> visitSiteContinueLive;
    ns::Ref<VPButtons> buttons;
};
struct VPPreShow : ns::Object {
    std::optional<std::string> text1;
    std::optional<std::string> text2;
    ns::Ref<VPButtons> buttons;
};
struct VPStartedBackstageAuth : ns::Object {
    std::optional<std::string> text1;
    ns::Ref<VPButtons> buttons;
};
struct VPStartedBackstageUnauth : ns::Object {
    std::optional<std::string> text1;
    ns::Ref<VPButtons> buttons;
};
// Buttons only, with no text.
struct VPStartedBackstageUnsupported : ns::Object {
    ns::Ref<VPButtons> buttons;
};
struct VPStartedLiveAuth : ns::Object {
    std::optional<std::string> text1;
    std::optional<std::string> text2;
    ns::Ref<VPButtons> buttons;
};
struct VPStartedLiveUnauth : ns::Object {
    std::optional<std::string> text1;
    std::optional<std::string> text2;
    ns::Ref<VPButtons> buttons;
};
// Text only and no buttons, unlike the other started-live records.
struct VPStartedLiveUnsupported : ns::Object {
    std::optional<std::string> text1;
};
struct VPEndAuth : ns::Object {
    std::optional<std::string> text1;
    ns::Ref<VPButtons> buttons;
};
struct VPEndBackstageAuth : ns::Object {
    std::optional<std::string> text1;
    ns::Ref<VPButtons> buttons;
};
struct VPEndBackstageUnauth : ns::Object {
    ns::Ref<VPButtons> buttons;
};
struct VPEndBackstageUnsupported : ns::Object {
    ns::Ref<VPButtons> buttons;
};
struct VPEndLiveAuth : ns::Object {
    std::optional<std::string> text1;
    ns::Ref<VPButtons> buttons;
};
// No reply fills these two.
struct VPEndLiveUnauth : ns::Object {};
struct VPEndLiveUnsupported : ns::Object {};
// Unlike the two empty records above, this one and the next carry buttons.
struct VPEndUnauth : ns::Object {
    ns::Ref<VPButtons> buttons;
};
struct VPEndUnsupported : ns::Object {
    ns::Ref<VPButtons> buttons;
};

// Every field is an independent reference; nothing here ties a state to the event's times or to
// the others, and several states may share one VPButtons object.
struct VPSections : ns::Object {
    ns::Ref<VPLanding> landing;
    ns::Ref<VPPre> pre;
    ns::Ref<VPStartedNoBackstage> startedNoBackstage;
    ns::Ref<VPIntroOverlay> introOverlay;
    ns::Ref<VPContinueLiveEndBackstage> continueLiveEndBackstage;
    ns::Ref<VPEndLiveContinueBackstage> endLiveContinueBackstage;
    ns::Ref<VPEndLiveEndBackstage> endLiveEndBackstage;
    ns::Ref<VPPreShow> preShow;
    ns::Ref<VPStartedBackstageAuth> startedBackstageAuth;
    ns::Ref<VPStartedBackstageUnauth> startedBackstageUnauth;
    ns::Ref<VPStartedBackstageUnsupported> startedBackstageUnsupported;
    ns::Ref<VPStartedLiveAuth> startedLiveAuth;
    ns::Ref<VPStartedLiveUnauth> startedLiveUnauth;
    ns::Ref<VPStartedLiveUnsupported> startedLiveUnsupported;
    ns::Ref<VPEndAuth> endAuth;
    ns::Ref<VPEndBackstageAuth> endBackstageAuth;
    ns::Ref<VPEndBackstageUnauth> endBackstageUnauth;
    ns::Ref<VPEndBackstageUnsupported> endBackstageUnsupported;
    ns::Ref<VPEndLiveAuth> endLiveAuth;
    ns::Ref<VPEndLiveUnauth> endLiveUnauth;
    ns::Ref<VPEndLiveUnsupported> endLiveUnsupported;
    ns::Ref<VPEndUnauth> endUnauth;
    ns::Ref<VPEndUnsupported> endUnsupported;
};

// Image URLs of the event screens and overlays.
struct VPEventImages : ns::Object {
    // Image URLs as text; nothing here checks or loads them.
    std::optional<std::string> background;
    std::optional<std::string> logo;
    std::optional<std::string> headerBackground;
    std::optional<std::string> backstagelogo;
    std::optional<std::string> unsupported;
    std::optional<std::string> down;
    std::optional<std::string> comingsoon;
    std::optional<std::string> end;
};

// A live event of an event page's layout.
struct VPEvent : ns::Object {
    std::optional<std::string> eventId;
    // Optional, so code comparing the current time against the start or end must handle either
    // being absent.
    std::optional<ns::Date> eventStart;
    std::optional<ns::Date> eventEnd;
    std::optional<std::string> title;
    std::optional<std::string> thankyou;
    std::optional<std::string> welcome;
    // May be a default-constructed reference when the reply has no sections.
    ns::Ref<VPSections> sections;
    // Kept as the reply's text; VPLayout and VPShow have accent fields of their own that this does
    // not feed.
    std::optional<std::string> accent;
    ns::Ref<VPEventImages> images;
};
