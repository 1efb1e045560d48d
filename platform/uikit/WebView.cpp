/*
 * Loads pages into a web view and keeps its back and forward history. Each navigation first asks
 * the delegate, cancels the transfer and timers under way, and opens a URL connection whose Loader
 * collects the response and body. The Loader hands them to finished() or failed() only while it is
 * still the view's current loader. commit() parses the page, moves the history according to the
 * HistoryMove, tells the delegate and may schedule a meta refresh; HTML strings reach the same
 * commit on a later turn. Delegate calls can start another navigation, so methods hold a strong
 * reference to the view and recheck state after calling out.
 */
#include "uikit/WebView.h"

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "net/HttpClient.h"

namespace ui {

// Collects one transfer and hands it to its web view (unless the web view moved on).
class WebView::Loader : public ns::URLConnectionDelegate {
  public:
    // Weak so a transfer in flight does not keep the web view alive; every callback locks it and
    // stops when it is gone.
    ns::Weak<WebView> view;
    ns::URLRequest request;
    // How the finished page enters history; target is the history index used by Back, Forward and
    // Stay, and stays -1 for Push.
    HistoryMove move = HistoryMove::Push;
    long target = -1;
    ns::URLResponse response;
    std::string body;
    bool cancelled = false;

    void connectionDidReceiveResponse(const ns::Ref<ns::URLConnection>&, const ns::URLResponse& r) override {
        response = r;
        // A new response, such as one after a redirect, starts the body over, so only the bytes of
        // the last response are kept.
        body.clear();
    }
    void connectionDidReceiveData(const ns::Ref<ns::URLConnection>&, const ns::Data& data) override {
        body.append(reinterpret_cast<const char*>(data.data()), data.length());
    }
    std::optional<ns::URLRequest> connectionWillSendRequestRedirectResponse(const ns::Ref<ns::URLConnection>&,
                                                                            const ns::URLRequest& next,
                                                                            const ns::URLResponse&) override {
        auto v = view.lock();
        // The gates every callback shares: the view still exists, this loader was not cancelled,
        // and it is still the view's current loader. Returning nullopt refuses the redirect.
        if (!v || cancelled || v->loader_.get() != this || !v->shouldFollowRedirect(next)) return std::nullopt;
        return next;
    }
    void connectionDidFinishLoading(const ns::Ref<ns::URLConnection>&) override {
        auto v = view.lock();
        if (!v || cancelled || v->loader_.get() != this) return;
        // Passes the request as first given; finished() takes the URL from the response when that
        // one is valid.
        v->finished(request, response, body, move, target);
    }
    void connectionDidFailWithError(const ns::Ref<ns::URLConnection>&, const ns::Error& error) override {
        auto v = view.lock();
        if (!v || cancelled || v->loader_.get() != this) return;
        v->failed(error);
    }
};

WebView::~WebView() {
    // Flags the loader and cancels the connection and both timers, so no pending work reaches the
    // view once it is destroyed.
    if (loader_) loader_->cancelled = true;
    if (connection_) connection_->cancel();
    if (refreshTimer_) ns::RunLoop::main().cancel(refreshTimer_);
    if (htmlTimer_) ns::RunLoop::main().cancel(htmlTimer_);
}

ns::Ref<WebView> WebView::create(const cg::Rect& frame) { return make<WebView>(frame); }

void WebView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    // The scroll view fills the bounds and follows resizes; layoutSubviews also sets its frame
    // again.
    scrollView_ = ScrollView::create(bounds());
    scrollView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    addSubview(scrollView_);
    setBackgroundColor(Color::whiteColor());
}

const std::string& WebView::userAgent() {
    static const std::string ua =
        "Mozilla/5.0 (iPhone; CPU iPhone OS 9_3 like Mac OS X) AppleWebKit/601.1.46 (KHTML, like Gecko) Mobile/13E233";
    return ua;
}

std::optional<ns::URL> WebView::mainDocumentURL() const {
    // The committed document's URL comes first; before any commit, the URL of the request under
    // way is returned.
    if (documentURL_) return documentURL_;
    if (request_) return request_->url();
    return std::nullopt;
}

// ---- Navigation -----------------------------------------------------------------------------

void WebView::loadRequest(const ns::URLRequest& request) {
    navigate(request, WebViewNavigationType::Other, HistoryMove::Push);
}

void WebView::reload() {
    // index_ is -1 while history is empty. Stay with target index_ keeps the position and updates
    // that entry's URL on commit.
    if (index_ < 0) return;
    navigate(history_[static_cast<std::size_t>(index_)].request, WebViewNavigationType::Reload, HistoryMove::Stay,
             index_);
}

void WebView::goBack() {
    if (!canGoBack()) return;
    // The target is index_ - 1, but commit moves index_ only when the page arrives, so a failed
    // load leaves the position as it was.
    navigate(history_[static_cast<std::size_t>(index_ - 1)].request, WebViewNavigationType::BackForward,
             HistoryMove::Back, index_ - 1);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    navigate(history_[static_cast<std::size_t>(index_ + 1)].request, WebViewNavigationType::BackForward,
             HistoryMove::Forward, index_ + 1);
}

void WebView::navigate(const ns::URLRequest& request, WebViewNavigationType type, HistoryMove move, long target) {
    auto keep = ns::self(this);
    // A veto from the delegate leaves the current transfer and timers untouched.
    if (auto d = delegate_.lock(); d && !d->webViewShouldStartLoadWithRequestNavigationType(*this, request, type))
        return;
    // A new navigation replaces the one under way, quietly.
    if (loader_) loader_->cancelled = true;
    if (connection_) connection_->cancel();
    connection_.reset();
    loader_.reset();
    if (refreshTimer_) ns::RunLoop::main().cancel(refreshTimer_);
    refreshTimer_ = 0;
    if (htmlTimer_) ns::RunLoop::main().cancel(htmlTimer_);
    htmlTimer_ = 0;
    request_ = request;
    loading_ = true;
    // generation_ counts loads. If webViewDidStartLoad starts another load, or calls stopLoading
    // and so clears loading_, this navigation quits before it opens a connection.
    auto generation = ++generation_;
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
    if (!loading_ || generation != generation_) return;  // the delegate moved on
    ns::URLRequest req = request;
    // A User-Agent header set by the caller is kept. Otherwise the fixed one goes into the copy
    // that is sent, while the Loader keeps the request as given.
    if (!req.valueForHTTPHeaderField("User-Agent")) req.setValue(userAgent(), "User-Agent");
    loader_ = ns::make<Loader>();
    loader_->view = keep;
    loader_->request = request;
    loader_->move = move;
    loader_->target = target;
    connection_ = ns::URLConnection::create(req, loader_, true);
}

void WebView::finished(const ns::URLRequest& request, const ns::URLResponse& response, const std::string& body,
                       HistoryMove move, long target) {
    auto keep = ns::self(this);
    connection_.reset();
    loader_.reset();
    // Every status, error codes included, goes on to commit.
    status_ = response.statusCode();
    // The response URL reflects redirects; when it is invalid, the request's URL is used.
    ns::URL url = response.url().isValid() ? response.url() : request.url();
    commit(request, url, body, move, target);
}

bool WebView::shouldFollowRedirect(const ns::URLRequest& next) {
    auto keep = ns::self(this);
    // Saved before calling out, so that a navigation started by the delegate shows up as a changed
    // loader_ afterwards.
    auto loader = loader_;
    auto d = delegate_.lock();
    bool go = !d || d->webViewShouldStartLoadWithRequestNavigationType(*this, next, WebViewNavigationType::Other);
    if (loader_ != loader || !loader_) return false;  // the delegate moved on to another navigation
    if (go) return true;
    // A refusal stops this transfer and reports it through failed() as interrupted; the Loader
    // then refuses the redirect as well.
    loader_->cancelled = true;
    if (connection_) connection_->cancel();
    failed(ns::Error::withDescription(WebKitErrorDomain, FrameLoadInterruptedErrorCode, "Frame load interrupted"));
    return false;
}

void WebView::commit(const ns::URLRequest& request, const ns::URL& url, const std::string& html, HistoryMove move,
                     long target) {
    auto keep = ns::self(this);
    documentURL_ = url;
    document_ = HTMLDocument::parse(html);
    switch (move) {
        case HistoryMove::Push:
            // Push drops the forward entries first. For example, 4 entries at index 1 become 2,
            // then the new page is appended at index 2.
            if (index_ + 1 < static_cast<long>(history_.size()))
                history_.erase(history_.begin() + (index_ + 1), history_.end());
            history_.push_back({request, url});
            index_ = static_cast<long>(history_.size()) - 1;
            break;
        case HistoryMove::Back:
        case HistoryMove::Forward:
        case HistoryMove::Stay:
            // Back, Forward and Stay move to target only while it is still a valid index, and
            // record the URL the page actually came from.
            if (target >= 0 && target < static_cast<long>(history_.size())) {
                index_ = target;
                history_[static_cast<std::size_t>(index_)].url = url;
            }
            break;
    }
    loading_ = false;
    // Each committed page starts scrolled to the top.
    scrollView_->setContentOffset(cg::PointZero);
    if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
    // The refresh is scheduled only if documentURL_ still equals url after the delegate's
    // didFinishLoad call.
    if (auto refresh = document_->metaRefresh(); refresh && documentURL_ == url) {
        // An empty refresh URL reloads the same page. Otherwise it is resolved against the page,
        // and if that fails, nothing is scheduled.
        auto next = refresh->url.empty() ? std::optional<ns::URL>(url) : resolve(refresh->url);
        if (next) {
            ns::Weak<WebView> weak = keep;
            ns::URL to = *next;
            // Negative delays become zero. The timer pushes a new history entry unless navigate or
            // stopLoading cancels it first.
            refreshTimer_ = ns::RunLoop::main().schedule(std::max(0.0, refresh->delay), [weak, to] {
                if (auto self = weak.lock()) {
                    self->refreshTimer_ = 0;
                    self->navigate(ns::URLRequest(to), WebViewNavigationType::Other, HistoryMove::Push);
                }
            });
        }
    }
}

void WebView::failed(const ns::Error& error) {
    auto keep = ns::self(this);
    // Dropping the connection and loader means no later callback matches; history and the current
    // document stay as they were.
    connection_.reset();
    loader_.reset();
    loading_ = false;
    if (auto d = delegate_.lock()) d->webViewDidFailLoadWithError(*this, error);
}

void WebView::stopLoading() {
    // Cleared even when idle, so stopping on a finished page prevents its meta refresh.
    if (refreshTimer_) ns::RunLoop::main().cancel(refreshTimer_);
    refreshTimer_ = 0;
    if (!loading_) return;
    if (loader_) loader_->cancelled = true;
    if (connection_) connection_->cancel();
    if (htmlTimer_) ns::RunLoop::main().cancel(htmlTimer_);
    htmlTimer_ = 0;
    // Reported as a URL cancellation error, carrying the failing URL when a request is known.
    ns::Error error(ns::kURLErrorDomain, ns::urlerror::Cancelled, {{ns::kLocalizedDescriptionKey, "cancelled"}});
    if (request_) error.userInfo.set(ns::kURLErrorFailingURLStringErrorKey, request_->url().absoluteString());
    failed(error);
}

void WebView::loadHTMLString(const std::string& html, const std::optional<ns::URL>& baseURL) {
    auto keep = ns::self(this);
    // Without a valid base URL the page is committed as about:blank, and that URL also becomes its
    // history entry.
    ns::URL url = baseURL && baseURL->isValid() ? *baseURL : *ns::URL::URLWithString("about:blank");
    ns::URLRequest request(url);
    if (auto d = delegate_.lock();
        d && !d->webViewShouldStartLoadWithRequestNavigationType(*this, request, WebViewNavigationType::Other))
        return;
    if (loader_) loader_->cancelled = true;
    if (connection_) connection_->cancel();
    connection_.reset();
    loader_.reset();
    if (htmlTimer_) ns::RunLoop::main().cancel(htmlTimer_);
    request_ = request;
    loading_ = true;
    // Bumps generation_ so that a navigate() whose delegate call is still running sees it was
    // replaced.
    ++generation_;
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
    ns::Weak<WebView> weak = keep;
    // The page is read on a later turn, as a real page would be.
    htmlTimer_ = ns::RunLoop::main().schedule(0, [weak, request, url, html] {
        if (auto self = weak.lock()) {
            self->htmlTimer_ = 0;
            // A page from a string has no HTTP response, so the status is 0.
            self->status_ = 0;
            self->commit(request, url, html, HistoryMove::Push, -1);
        }
    });
}

// ---- The page -------------------------------------------------------------------------------

std::optional<ns::URL> WebView::resolve(const std::string& href) const {
    std::string text = ns::trimWhitespaceAndNewlines(href);
    auto base = mainDocumentURL();
    // A base href in the document, resolved against the page URL, becomes the base for relative
    // links.
    if (document_ && document_->baseHref() && base)
        if (auto b = ns::URL::URLWithStringRelativeToURL(*document_->baseHref(), *base)) base = *b;
    // Text that parses with a scheme is already absolute. Anything else is resolved against the
    // base, and there is no result when no base exists.
    if (auto absolute = ns::URL::URLWithString(text); absolute && !absolute->scheme().empty()) return absolute;
    if (!base) return std::nullopt;
    return ns::URL::URLWithStringRelativeToURL(text, *base);
}

bool WebView::followLink(const std::string& which) {
    if (!document_) return false;
    for (auto& a : document_->anchors()) {
        // An anchor matches by its text, href, id or name; the first match in document order is
        // used.
        if (a.text != which && a.href != which && a.id != which && a.name != which) continue;
        // Empty and fragment-only links count as followed without loading anything.
        if (a.href.empty() || a.href[0] == '#') return true;  // a place on the same page
        auto url = resolve(a.href);
        if (!url) return false;
        navigate(ns::URLRequest(*url), WebViewNavigationType::LinkClicked, HistoryMove::Push);
        return true;
    }
    return false;
}

bool WebView::submitForm(const std::string& which, const std::vector<std::pair<std::string, std::string>>& values,
                         const std::string& pressedButton) {
    if (!document_) return false;
    const auto& forms = document_->forms();
    const HTMLDocument::Form* form = nullptr;
    for (std::size_t i = 0; i < forms.size() && !form; ++i)
        if (forms[i].id == which || forms[i].name == which || std::to_string(i) == which) form = &forms[i];
    if (!form) return false;
    // Starts from the pairs fields() gives for the pressed button. Each given value overwrites
    // every field of that name, and unknown names are appended.
    auto fields = form->fields(pressedButton);
    for (auto& [name, value] : values) {
        bool found = false;
        for (auto& f : fields)
            if (f.first == name) {
                f.second = value;
                found = true;
            }
        if (!found) fields.emplace_back(name, value);
    }
    // An empty action submits to the page's own URL.
    auto action = resolve(form->action.empty() ? mainDocumentURL().value_or(ns::URL()).absoluteString() : form->action);
    if (!action) return false;
    std::string encoded = http::Client::formEncode(fields);
    ns::URLRequest request;
    // Only the exact string "POST" sends a body; any other method submits as a GET query.
    if (form->method == "POST") {
        request = ns::URLRequest(*action);
        request.setHTTPMethod("POST");
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setHTTPBody(ns::Data::fromString(encoded));
    } else {
        std::string text = action->absoluteString();
        // GET drops the action's fragment and then its query before appending the encoded fields.
        // For example, /s?x=1#top with q=a becomes /s?q=a.
        if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        if (auto q = text.find('?'); q != std::string::npos) text.erase(q);
        auto url = ns::URL::URLWithString(text + "?" + encoded);
        if (!url) return false;
        request = ns::URLRequest(*url);
    }
    navigate(request, WebViewNavigationType::FormSubmitted, HistoryMove::Push);
    return true;
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    std::string s = ns::trimWhitespaceAndNewlines(script);
    while (!s.empty() && s.back() == ';') s.pop_back();
    if (s == "navigator.userAgent") return userAgent();
    // Follows loading_, so it reads "loading" from didStartLoad until commit or failure.
    if (s == "document.readyState") return loading_ ? "loading" : "complete";
    if (s == "document.URL" || s == "window.location.href" || s == "location.href")
        return mainDocumentURL() ? mainDocumentURL()->absoluteString() : "";
    if (!document_) return "";
    if (s == "document.title") return document_->title();
    if (s == "document.documentElement.outerHTML" || s == "document.body.innerHTML") return document_->html();
    if (s == "document.body.innerText" || s == "document.body.textContent") return document_->bodyText();
    return "";
}

// Keeps the scroll view filling the bounds on every layout pass.
void WebView::layoutSubviews() { scrollView_->setFrame(bounds()); }

std::string WebView::describe() const {
    std::string s = "<WebView frame = " + cg::StringFromRect(frame());
    if (auto url = mainDocumentURL()) s += "; url = " + url->absoluteString();
    // The title appears only when the parsed document has a non-empty one.
    if (document_ && !document_->title().empty()) s += "; title = '" + document_->title() + "'";
    if (loading_) s += "; loading";
    return s + ">";
}

}  // namespace ui
