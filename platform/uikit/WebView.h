#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Error.h"
#include "foundation/RunLoop.h"
#include "net/URLConnection.h"
#include "net/URLRequest.h"
#include "uikit/HTMLDocument.h"
#include "uikit/ScrollView.h"

namespace ui {

class WebView;

enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// Asked before every navigation (a refused one does not load) and told how loads go.
class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequestNavigationType(WebView& webView, const ns::URLRequest& request,
                                                                 WebViewNavigationType navigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& webView) {}
    virtual void webViewDidFinishLoad(WebView& webView) {}
    virtual void webViewDidFailLoadWithError(WebView& webView, const ns::Error& error) {}
};

// A browser without rendering. Pages load over URL connections (with the request's time-out);
// the delegate is asked before each navigation and again before each redirect hop (navigation
// type "other"); a loaded page is read for its links, forms and meta refresh, which the driver
// can use as a person would. History goes back and forward; a few script calls are answered from
// the page.
//
// A refused hop ends the load there with "Frame load interrupted", as on the platform, unless the
// delegate started another navigation meanwhile (then the old load just gives way).
class WebView : public View {
  public:
    static constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
    static constexpr long long FrameLoadInterruptedErrorCode = 102;

    ~WebView() override;
    static ns::Ref<WebView> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    ns::Weak<WebViewDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<WebViewDelegate> d) { delegate_ = std::move(d); }
    const ns::Ref<ScrollView>& scrollView() const { return scrollView_; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool on) { scalesPageToFit_ = on; }

    void loadRequest(const ns::URLRequest& request);
    void loadHTMLString(const std::string& html, const std::optional<ns::URL>& baseURL);
    // Cancels the load under way (the delegate hears of a cancelled load).
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < static_cast<long>(history_.size()); }
    bool isLoading() const { return loading_; }
    // The request of the page shown (or loading).
    const std::optional<ns::URLRequest>& request() const { return request_; }
    // The address of the page shown, after redirects.
    std::optional<ns::URL> mainDocumentURL() const;
    const ns::Ref<HTMLDocument>& document() const { return document_; }
    int lastStatusCode() const { return status_; }

    // Answers "document.title", "document.documentElement.outerHTML", "document.body.innerHTML",
    // "document.body.innerText", "document.URL", "window.location.href", "document.readyState" and
    // "navigator.userAgent"; anything else is an empty string.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    static const std::string& userAgent();

    // ---- A person on the page (driver) ------------------------------------------------------
    // Follows the first link whose text, href, id or name equals `which`; false when none.
    bool followLink(const std::string& which);
    // Fills the named fields of the form (by id, name or position) and submits it.
    bool submitForm(const std::string& which, const std::vector<std::pair<std::string, std::string>>& values = {},
                    const std::string& pressedButton = {});

    void layoutSubviews() override;
    std::string describe() const override;

  private:
    class Loader;
    struct Entry {
        ns::URLRequest request;
        ns::URL url;  // after redirects
    };
    enum class HistoryMove { Push, Stay, Back, Forward };
    void navigate(const ns::URLRequest& request, WebViewNavigationType type, HistoryMove move, long target = -1);
    void finished(const ns::URLRequest& request, const ns::URLResponse& response, const std::string& body,
                  HistoryMove move, long target);
    void failed(const ns::Error& error);
    // Asks the delegate about the next hop of the load under way; false stops following it.
    bool shouldFollowRedirect(const ns::URLRequest& next);
    void commit(const ns::URLRequest& request, const ns::URL& url, const std::string& html, HistoryMove move,
                long target);
    std::optional<ns::URL> resolve(const std::string& href) const;

    ns::Weak<WebViewDelegate> delegate_;
    ns::Ref<ScrollView> scrollView_;
    bool scalesPageToFit_ = false;
    std::optional<ns::URLRequest> request_;
    std::optional<ns::URL> documentURL_;
    ns::Ref<HTMLDocument> document_;
    std::vector<Entry> history_;
    long index_ = -1;
    bool loading_ = false;
    int status_ = 0;
    std::uint64_t generation_ = 0;
    ns::Ref<ns::URLConnection> connection_;
    ns::Ref<Loader> loader_;
    ns::RunLoop::TimerId refreshTimer_ = 0;
    ns::RunLoop::TimerId htmlTimer_ = 0;
};

}  // namespace ui
