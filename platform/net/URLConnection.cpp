/*
 * Runs URL requests with libcurl, either on a detached worker thread (start) or on the calling
 * thread (runOnCurrentThread), and reports progress to a URLConnectionDelegate. A per-connection
 * State, shared by the connection and its Transfer, holds the cancel flag, the delegate and a
 * queue of pending callbacks, which it hands to the delegate in order on the delivery queue.
 * Transfer first tries the shared URLCache for the cache-data policies. Otherwise it drives one
 * libcurl easy handle through a multi handle, one pass per redirect hop, with an idle time-out,
 * and parses header lines itself. It holds each redirect until the delegate approves it, and
 * stores eligible GET answers back in the cache. sendSynchronousRequest and
 * sendAsynchronousRequest wrap this with delegates that collect the whole answer.
 */
#include "net/URLConnection.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/RunLoop.h"
#include "net/URLCache.h"

namespace ns {

namespace {

// Error codes in the URL error domain that have no urlerror name here; describeCode and makeError
// treat them like the named ones.
constexpr long long kResourceUnavailable = -1008;
constexpr long long kHTTPTooManyRedirects = -1007;
// Checked against redirects_ before it is incremented, so hops 1 to 16 are followed and a 17th
// redirect fails.
constexpr long kMaxRedirects = 16;

// Incremented by start and runOnCurrentThread and decremented when perform returns; worker threads
// change it, hence atomic.
std::atomic<int> gActiveTransfers{0};

// curl_global_init must run once before any handle is made; call_once makes that hold when several
// threads start transfers at once. Answers served from the cache never reach it.
void initCurlOnce() {
    static std::once_flag flag;
    std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Gives the localized description for makeError; any code not listed, urlerror::Unknown included,
// reads "unknown error".
std::string describeCode(long long code) {
    switch (code) {
        case urlerror::Cancelled:
            return "cancelled";
        case urlerror::BadURL:
            return "bad URL";
        case urlerror::TimedOut:
            return "The request timed out.";
        case urlerror::UnsupportedURL:
            return "unsupported URL";
        case urlerror::CannotFindHost:
            return "A server with the specified hostname could not be found.";
        case urlerror::CannotConnectToHost:
            return "Could not connect to the server.";
        case urlerror::NetworkConnectionLost:
            return "The network connection was lost.";
        case kHTTPTooManyRedirects:
            return "too many HTTP redirects";
        case kResourceUnavailable:
            return "resource unavailable";
        case urlerror::BadServerResponse:
            return "bad server response";
        case urlerror::CannotDecodeContentData:
            return "cannot decode raw data";
        case urlerror::SecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case urlerror::ServerCertificateUntrusted:
            return "The certificate for this server is invalid.";
        default:
            return "unknown error";
    }
}

// Anything unlisted becomes urlerror::Unknown, including the CURLE_FAILED_INIT that transferOnce
// records when curl_multi_perform itself fails.
long long codeForCurl(CURLcode rc) {
    switch (rc) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return urlerror::UnsupportedURL;
        case CURLE_URL_MALFORMAT:
            return urlerror::BadURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return urlerror::CannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return urlerror::CannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return urlerror::TimedOut;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return urlerror::NetworkConnectionLost;
        case CURLE_TOO_MANY_REDIRECTS:
            return kHTTPTooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
            return urlerror::BadServerResponse;
        case CURLE_BAD_CONTENT_ENCODING:
            return urlerror::CannotDecodeContentData;
        case CURLE_PEER_FAILED_VERIFICATION:
            return urlerror::ServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return urlerror::SecureConnectionFailed;
        default:
            return urlerror::Unknown;
    }
}

// The failure reason is only set when non-empty, and the failing URL only when the URL is valid,
// so a BadURL error for a missing URL carries no URL string.
Error makeError(long long code, const std::string& reason, const URL& url) {
    Dictionary info;
    info.set(kLocalizedDescriptionKey, describeCode(code));
    if (!reason.empty()) info.set(kLocalizedFailureReasonErrorKey, reason);
    if (url.isValid()) info.set(kURLErrorFailingURLStringErrorKey, url.absoluteString());
    return Error(kURLErrorDomain, code, std::move(info));
}

bool isCacheDataPolicy(URLRequestCachePolicy p) {
    return p == URLRequestCachePolicy::ReturnCacheDataElseLoad || p == URLRequestCachePolicy::ReturnCacheDataDontLoad;
}

// Leading blanks are spaces and tabs only, while trailing CR and LF are removed too, because
// libcurl passes header lines with their line ending: " text/html\r\n" becomes "text/html".
std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// Only a 3xx with a non-blank Location counts; a 304 without Location, for example, is delivered
// as an ordinary response.
bool isRedirect(int status, const HTTPHeaders& headers) {
    if (status < 300 || status >= 400) return false;
    auto location = headers.value("Location");
    return location && !trimmed(*location).empty();
}

// Servers put raw spaces and UTF-8 into Location; escape what a URL cannot hold, keep the rest.
std::string escapedLocation(std::string_view text) {
    // Control bytes, space, DEL, every byte above 0x7f and the listed punctuation become uppercase
    // %XX, while '%' itself is kept so existing escapes survive: "a b" gives "a%20b", and the
    // UTF-8 bytes C3 A9 give "%C3%A9".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f || std::string_view("\"<>\\^`{|}").find(char(c)) != std::string_view::npos) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Host case is ignored but the scheme is compared exactly, so http to https on the same host
// counts as a different origin.
bool sameOrigin(const URL& a, const URL& b) {
    return a.scheme() == b.scheme() && equalsIgnoringASCIICase(a.host(), b.host()) &&
           a.effectivePort() == b.effectivePort();
}

}  // namespace

using Event = std::function<void(URLConnectionDelegate&, const Ref<URLConnection>&)>;

// Owned through shared_ptr by both the connection and the Transfer. The mutex guards delegate,
// queue, currentURL, multi, events, drainScheduled and started; cancelled and ended are atomics
// read without it.
struct URLConnection::State {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false};
    bool started = false;
    Ref<URLConnectionDelegate> delegate;
    dispatch::QueueRef queue = dispatch::main();
    URL currentURL;
    // Published so cancel() can call curl_multi_wakeup to cut short a curl_multi_poll wait.
    CURLM* multi = nullptr;  // while a transfer runs
    // Each callback is paired with its terminal flag.
    std::deque<std::pair<Event, bool>> events;
    // True from the moment a drain is posted until a drain finds the queue empty, so at most one
    // drain per connection is queued or running.
    bool drainScheduled = false;
    // Wakes a transfer waiting for the delegate's answer about a redirect (or for cancel()).
    std::condition_variable redirectAnswered;

    // Hands one callback to the delegate on the delivery queue, in order. `terminal` releases the
    // delegate afterwards.
    void deliver(const Ref<URLConnection>& connection, Event event, bool terminal) {
        // With no queue (runOnCurrentThread, or sendAsynchronousRequest's null queue), the
        // callback runs directly on the transfer thread. The delegate is taken under the lock and
        // called outside it, so the callback may itself call cancel() or currentURL() on the
        // non-recursive mutex.
        if (!queue) {
            Ref<URLConnectionDelegate> d;
            {
                std::lock_guard lock(mutex);
                d = delegate;
                if (terminal) delegate.reset();
            }
            if (terminal) ended = true;
            // After cancel() nothing more is delivered, terminal events included.
            if (d && !cancelled) event(*d, connection);
            return;
        }
        bool schedule = false;
        {
            std::lock_guard lock(mutex);
            // Later events join the drain already scheduled; only the first one of a burst posts a
            // drain.
            events.emplace_back(std::move(event), terminal);
            if (!drainScheduled) drainScheduled = schedule = true;
        }
        if (schedule) {
            auto q = queue;
            q->async([self = this, connection] { self->drain(connection); });
        }
    }

    // Takes one event at a time under the lock and runs it outside, so events added meanwhile are
    // picked up by the same loop. drainScheduled is cleared under the same lock that sees the
    // queue empty, so no event is ever left without a drain. Cancellation discards whatever is
    // still queued.
    void drain(const Ref<URLConnection>& connection) {
        for (;;) {
            std::pair<Event, bool> next;
            Ref<URLConnectionDelegate> d;
            {
                std::lock_guard lock(mutex);
                if (events.empty() || cancelled) {
                    events.clear();
                    drainScheduled = false;
                    return;
                }
                next = std::move(events.front());
                events.pop_front();
                d = delegate;
                // A terminal event releases the delegate here; the local d keeps it alive for this
                // last call.
                if (next.second) delegate.reset();
            }
            if (next.second) ended = true;
            if (d) next.first(*d, connection);
        }
    }
};

URLConnection::URLConnection(const URLRequest& request, Ref<URLConnectionDelegate> delegate)
    : request_(request), state_(std::make_shared<State>()) {
    state_->delegate = std::move(delegate);
    state_->currentURL = request.url();
}

URLConnection::~URLConnection() = default;

// Passing startImmediately false lets the caller set a delegate queue before the transfer begins.
Ref<URLConnection> URLConnection::create(const URLRequest& request, Ref<URLConnectionDelegate> delegate,
                                         bool startImmediately) {
    Ref<URLConnection> c(new URLConnection(request, std::move(delegate)));
    if (startImmediately) c->start();
    return c;
}

void URLConnection::setDelegateQueue(dispatch::QueueRef queue) {
    std::lock_guard lock(state_->mutex);
    // Ignored once started; a null queue means callbacks run directly on the transfer thread.
    if (!state_->started) state_->queue = std::move(queue);
}

bool URLConnection::isCancelled() const { return state_->cancelled; }
// ended is set when the terminal callback is handed over, not when it returns.
bool URLConnection::isFinished() const { return state_->ended || state_->cancelled; }

URL URLConnection::currentURL() const {
    std::lock_guard lock(state_->mutex);
    return state_->currentURL;
}

int URLConnection::activeTransfers() { return gActiveTransfers; }

// The flag is set before taking the lock, so libcurl callbacks and the drain loop see it at once.
// No callback is delivered for a cancel; pending events are dropped, a polling transfer is woken
// and a transfer waiting on a redirect answer is released.
void URLConnection::cancel() {
    state_->cancelled = true;
    std::lock_guard lock(state_->mutex);
    state_->delegate.reset();
    state_->events.clear();
    if (state_->multi) curl_multi_wakeup(state_->multi);
    state_->redirectAnswered.notify_all();
}

namespace {

// One transfer, run on the thread that calls perform().
class Transfer {
  public:
    // Lives on the stack of the thread that runs it, and its address is the user pointer for every
    // libcurl callback, so it must not move while a handle is configured.
    Transfer(Ref<URLConnection> connection, std::shared_ptr<URLConnection::State> state, const URLRequest& request)
        : connection_(std::move(connection)), state_(std::move(state)), request_(request) {}

    // The cache is consulted before libcurl is initialised, so cache hits and DontLoad misses
    // never touch libcurl. A failure to create either handle ends with a terminal Unknown error.
    void perform() {
        if (serveFromCache()) return;
        initCurlOnce();
        if (!canStart(request_)) return;
        CURL* easy = curl_easy_init();
        CURLM* multi = curl_multi_init();
        if (!easy || !multi) {
            if (easy) curl_easy_cleanup(easy);
            if (multi) curl_multi_cleanup(multi);
            fail(makeError(urlerror::Unknown, "The transfer could not be set up.", request_.url()));
            return;
        }
        easy_ = easy;
        {
            std::lock_guard lock(state_->mutex);
            state_->multi = multi;
        }
        // One pass per hop: redirects are followed here rather than by libcurl, so that the
        // delegate can see, change or refuse each of them.
        while (transferOnce(easy, multi)) {
        }
        {
            // Cleared under the lock before curl_multi_cleanup, so cancel() never wakes a freed
            // handle.
            std::lock_guard lock(state_->mutex);
            state_->multi = nullptr;
        }
        curl_multi_cleanup(multi);
        easy_ = nullptr;
        curl_easy_cleanup(easy);
    }

    void fail(Error error) {
        state_->deliver(
            connection_,
            [e = std::move(error)](URLConnectionDelegate& d, const Ref<URLConnection>& c) {
                d.connectionDidFailWithError(c, e);
            },
            true);
    }

  private:
    // Fails (and answers false) for a request libcurl must not even be given.
    bool canStart(const URLRequest& request) {
        // Also applied to each redirect target the delegate accepts.
        if (!request.url().isValid()) {
            fail(makeError(urlerror::BadURL, "The request has no URL.", request.url()));
            return false;
        }
        const std::string& scheme = request.url().scheme();
        // Only http and https need a host; a file URL with an empty host passes.
        if ((scheme == "http" || scheme == "https") && request.url().host().empty()) {
            fail(makeError(urlerror::BadURL, "The URL names no host.", request.url()));
            return false;
        }
        return true;
    }

    // Runs the current request to its end; true when a redirect is to be followed next.
    bool transferOnce(CURL* easy, CURLM* multi) {
        // libcurl writes its message here during this hop; finish() prefers it over
        // curl_easy_strerror.
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        curl_slist* headers = configure(easy, errorBuffer);
        curl_multi_add_handle(multi, easy);
        CURLcode result = CURLE_OK;
        bool timedOut = false;
        lastActivity_ = std::chrono::steady_clock::now();
        // A zero or negative interval means effectively no limit. The limit is on idleness,
        // because the callbacks reset lastActivity_: with 60 s, data arriving every 30 s never
        // times out.
        const double timeout = request_.timeoutInterval() > 0 ? request_.timeoutInterval() : 1e9;
        int running = 1;
        while (running) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (!running) break;
            if (state_->cancelled) break;
            double idle = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastActivity_).count();
            if (idle >= timeout) {
                timedOut = true;
                break;
            }
            // Waits at most one second so cancellation and the time-out are rechecked; the added
            // millisecond keeps truncation from giving 0. With timeout 2.5 s and idle 2.0 s the
            // wait is 501 ms.
            int waitMs = int(std::min(1000.0, (timeout - idle) * 1000.0)) + 1;
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
        // Results are read only after libcurl ends; on cancel or time-out result stays CURLE_OK,
        // and finish decides by timedOut.
        if (!running) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
        }
        curl_multi_remove_handle(multi, easy);
        bool again = false;
        // A cancelled transfer returns false without any callback, ending perform's loop.
        if (!state_->cancelled) again = finish(running != 0, timedOut, result, errorBuffer);
        curl_slist_free_all(headers);
        return again;
    }

    // Only GET under ReturnCacheDataElseLoad or ReturnCacheDataDontLoad is served here. A hit
    // delivers response, data (if any) and finish; a miss fails only under DontLoad, and under
    // ElseLoad the request goes to the network.
    bool serveFromCache() {
        if (!isCacheDataPolicy(request_.cachePolicy()) || request_.HTTPMethod() != "GET") return false;
        auto cached = URLCache::sharedURLCache()->cachedResponseForRequest(request_);
        if (!cached) {
            if (request_.cachePolicy() != URLRequestCachePolicy::ReturnCacheDataDontLoad) return false;
            fail(makeError(kResourceUnavailable, "No cached answer for the request.", request_.url()));
            return true;
        }
        deliverResponse(cached->response);
        if (!cached->data.empty()) deliverData(std::move(cached->data));
        deliverFinish();
        return true;
    }

    curl_slist* configure(CURL* easy, char* errorBuffer) {
        std::string url = request_.url().absoluteString();
        // The fragment is never sent to the server.
        if (auto hash = url.find('#'); hash != std::string::npos) url.erase(hash);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Redirect following is not enabled on the handle; perform follows each hop itself.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        double timeout = request_.timeoutInterval();
        // The extra millisecond keeps very short intervals from becoming 0, which libcurl reads as
        // its default connect time-out: 0.0005 s gives 1 ms.
        if (timeout > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(timeout * 1000) + 1);

        const std::string& method = request_.HTTPMethod();
        const Data& body = request_.HTTPBody();
        if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            // POST always sends a body, even an empty one; any other custom method sends one only
            // when it is non-empty. libcurl does not copy POSTFIELDS, so request_ must keep the
            // body for the whole hop.
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            if (method == "POST" || !body.empty()) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.length()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                                 body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
            }
        }

        curl_slist* list = nullptr;
        bool ownEncoding = false;
        for (const auto& [name, value] : request_.allHTTPHeaderFields()) {
            if (equalsIgnoringASCIICase(name, "Accept-Encoding")) ownEncoding = true;
            // libcurl sends "Name;" as a header with an empty value, whereas "Name:" would remove
            // the header.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            list = curl_slist_append(list, line.c_str());
        }
        // The platform never waits for "100 Continue" before sending a body.
        if (!request_.allHTTPHeaderFields().contains("Expect")) list = curl_slist_append(list, "Expect:");
        // Without the caller's own Accept-Encoding, libcurl advertises gzip and deflate and
        // decodes them, so the delegate receives decoded bytes; with it, bytes arrive as sent.
        if (!ownEncoding) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
        // Returned so transferOnce frees the list after the hop; libcurl uses it in place.
        return list;
    }

    // Called once per header line, status line and blank closing line included, for every header
    // block of a hop (a 100 Continue block, then the final one). Returning 0 makes libcurl abort
    // the transfer.
    static size_t onHeader(char* buffer, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        t->touch();
        if (t->state_->cancelled) return 0;
        std::string_view line(buffer, n);
        if (line.rfind("HTTP/", 0) == 0) {
            t->status_ = 0;
            t->headerBlock_.clear();
            auto sp = line.find(' ');
            // Reads the three characters after the first space: "HTTP/1.1 404 Not Found" gives
            // 404; anything atoi cannot read gives 0.
            if (sp != std::string_view::npos) t->status_ = std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
        } else if (trimmed(line).empty()) {
            // A blank line closes a block: 1xx blocks are dropped, and only the first final block
            // of a transfer is delivered or held as a redirect.
            bool interim = t->status_ >= 100 && t->status_ < 200;
            if (!interim && !t->responseSent_ && !t->redirect_) {
                auto response = URLResponse::httpResponse(t->answeringURL(), t->status_, t->headerBlock_);
                // A redirect is held back: whether it is followed or becomes the answer is decided
                // once its body is in.
                if (isRedirect(t->status_, t->headerBlock_))
                    t->redirect_ = std::move(response);
                else
                    t->deliverResponse(std::move(response));
            }
        } else if (line[0] == ' ' || line[0] == '\t') {
            // An obsolete folded continuation line belongs to the previous field.
            if (!t->headerBlock_.empty()) {
                // A folded line is appended to the last field with one space: "X-A: one" followed
                // by "\ttwo" gives "one two".
                auto fields = t->headerBlock_.fields();
                t->headerBlock_.set(fields.back().first, fields.back().second + " " + trimmed(line));
            }
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            // Lines with no colon are ignored.
            t->headerBlock_.add(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        return n;
    }

    // A held redirect's body is buffered, not delivered. For non-HTTP URLs the first data call
    // produces the response. If the body outgrows cacheLimit_, the partial copy is dropped and
    // caching stops for this answer, but delivery goes on: with a 1 MB limit a 1.5 MB body arrives
    // in full and is not stored.
    static size_t onData(char* buffer, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        t->touch();
        if (t->state_->cancelled) return 0;
        if (t->redirect_) {
            t->redirectBody_.append(buffer, n);
            return n;
        }
        if (!t->responseSent_) t->deliverNonHTTPResponse();
        if (n == 0) return 0;
        t->received_ += n;
        if (t->keepForCache_) {
            if (t->cacheBody_.length() + n > t->cacheLimit_) {
                t->keepForCache_ = false;
                t->cacheBody_ = Data();
            } else {
                t->cacheBody_.append(buffer, n);
            }
        }
        t->deliverData(Data(buffer, n));
        return n;
    }

    // libcurl calls this periodically even when nothing moves, so activity is counted only when a
    // counter changes; otherwise the idle time-out could never fire. A non-zero return makes
    // libcurl abort.
    static int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(user);
        if (dlnow != t->lastDown_ || ulnow != t->lastUp_) {
            t->lastDown_ = dlnow;
            t->lastUp_ = ulnow;
            t->touch();
        }
        return t->state_->cancelled ? 1 : 0;
    }

    void touch() { lastActivity_ = std::chrono::steady_clock::now(); }

    // The request the transfer was started with (the response cache's key).
    const URLRequest& originalRequest() const { return original_ ? *original_ : request_; }

    // The URL that answered, as libcurl normalised it.
    URL answeringURL() const {
        char* effective = nullptr;
        if (easy_ && curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            if (auto u = URL::URLWithString(effective)) return *u;
        return request_.url();
    }

    // Caching is decided before response_ is replaced, and currentURL follows the delivered
    // response.
    void deliverResponse(URLResponse response) {
        responseSent_ = true;
        {
            std::lock_guard lock(state_->mutex);
            state_->currentURL = response.url();
        }
        prepareCache(response);
        response_ = response;
        state_->deliver(
            connection_,
            [r = std::move(response)](URLConnectionDelegate& d, const Ref<URLConnection>& c) {
                d.connectionDidReceiveResponse(c, r);
            },
            false);
    }

    // Runs when data arrives or a hop ends before any response was sent. A non-zero code means an
    // HTTP reply whose header block was not closed by a blank line; otherwise (a file URL, say) a
    // plain response carries libcurl's content length, -1 when unknown.
    void deliverNonHTTPResponse() {
        if (easy_ == nullptr) return;
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
        if (code != 0) {
            // An HTTP reply whose header block did not end the usual way.
            deliverResponse(URLResponse::httpResponse(request_.url(), int(code), headerBlock_));
            return;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        deliverResponse(URLResponse(request_.url(), std::nullopt, length, std::nullopt));
    }

    void deliverData(Data data) {
        state_->deliver(
            connection_,
            [d = std::move(data)](URLConnectionDelegate& del, const Ref<URLConnection>& c) {
                del.connectionDidReceiveData(c, d);
            },
            false);
    }

    void deliverFinish() {
        state_->deliver(
            connection_, [](URLConnectionDelegate& d, const Ref<URLConnection>& c) { d.connectionDidFinishLoading(c); },
            true);
    }

    // Only a 200 to an original GET without "no-store" anywhere in Cache-Control is kept. The
    // limit is a twentieth of the larger capacity: 10 MB memory and 50 MB disk give 2.5 MB. A
    // cache with no capacity gives 0, so nothing is kept.
    void prepareCache(const URLResponse& response) {
        if (originalRequest().HTTPMethod() != "GET" || response.statusCode() != 200) return;
        if (auto cc = response.valueForHTTPHeaderField("Cache-Control");
            cc && cc->find("no-store") != std::string::npos)
            return;
        auto cache = URLCache::sharedURLCache();
        // The platform keeps no single answer larger than a twentieth of a store.
        std::size_t limit = std::max(cache->memoryCapacity(), cache->diskCapacity()) / 20;
        if (limit == 0) return;
        keepForCache_ = true;
        cacheLimit_ = limit;
    }

    // Ends one hop; true when a redirect is to be followed next.
    bool finish(bool stillRunning, bool timedOut, CURLcode result, const char* errorBuffer) {
        if (timedOut) {
            fail(makeError(urlerror::TimedOut, "No data arrived within the time-out.", request_.url()));
            return false;
        }
        if (stillRunning || result != CURLE_OK) {
            std::string reason = errorBuffer && errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
            fail(makeError(codeForCurl(result), reason, request_.url()));
            return false;
        }
        if (redirect_) return followRedirect();
        if (!responseSent_) deliverNonHTTPResponse();
        if (keepForCache_)
            URLCache::sharedURLCache()->storeCachedResponse(CachedURLResponse{response_, std::move(cacheBody_)},
                                                            originalRequest());
        deliverFinish();
        return false;
    }

    // The held response and body are taken out first, so the next hop starts without them.
    bool followRedirect() {
        URLResponse response = std::move(*redirect_);
        Data body = std::move(redirectBody_);
        redirect_.reset();
        redirectBody_ = Data();
        if (redirects_ >= kMaxRedirects) {
            fail(makeError(kHTTPTooManyRedirects, "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed",
                           request_.url()));
            return false;
        }
        // Dereferencing is sound because isRedirect already required a non-blank Location. The
        // value is resolved against the redirect response's own URL, so relative Locations work.
        auto location = trimmed(*response.valueForHTTPHeaderField("Location"));
        auto target = URL::URLWithStringRelativeToURL(escapedLocation(location), response.url());
        if (!target) {
            fail(makeError(urlerror::BadURL, "The redirect target URL could not be parsed: " + location,
                           response.url()));
            return false;
        }
        auto next = askDelegate(proposedRequest(*target, response.statusCode()), response);
        if (state_->cancelled) return false;
        // A delegate that refuses turns the redirect itself into the answer: its response, its
        // body, then finish.
        if (!next) {
            deliverResponse(std::move(response));
            if (!body.empty()) deliverData(std::move(body));
            deliverFinish();
            return false;
        }
        if (!canStart(*next)) return false;
        // A redirect may not lead to a file URL, even though file is allowed for the first
        // request.
        if (next->url().scheme() != "http" && next->url().scheme() != "https") {
            fail(makeError(urlerror::UnsupportedURL, "A redirect may only lead to an http or https URL.", next->url()));
            return false;
        }
        if (!original_) original_ = std::move(request_);
        request_ = std::move(*next);
        ++redirects_;
        status_ = 0;
        headerBlock_.clear();
        lastDown_ = lastUp_ = 0;
        // curl_easy_reset clears every option, so configure sets them all again for the next hop.
        curl_easy_reset(easy_);
        return true;
    }

    // What follows a redirect to `target`, as a browser would send it.
    URLRequest proposedRequest(const URL& target, int status) const {
        URLRequest next = request_;
        next.setURL(target);
        const std::string& method = request_.HTTPMethod();
        bool toGet = (status == 303 && method != "GET" && method != "HEAD") ||
                     ((status == 301 || status == 302) && method == "POST");
        if (toGet) {
            next.setHTTPMethod("GET");
            next.setHTTPBody(Data());
            HTTPHeaders headers = next.allHTTPHeaderFields();
            headers.remove("Content-Type");
            headers.remove("Content-Length");
            next.setAllHTTPHeaderFields(std::move(headers));
        }
        if (!sameOrigin(request_.url(), target)) {
            // Credentials meant for one site are not handed to the next.
            HTTPHeaders headers = next.allHTTPHeaderFields();
            headers.remove("Authorization");
            headers.remove("Cookie");
            next.setAllHTTPHeaderFields(std::move(headers));
        }
        return next;
    }

    // Puts the redirect to the delegate on its queue and waits for the answer (or for cancel()).
    std::optional<URLRequest> askDelegate(URLRequest proposed, const URLResponse& response) {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->delegate) return proposed;
        }
        struct Answer {
            bool given = false;
            std::optional<URLRequest> request;
        };
        auto answer = std::make_shared<Answer>();
        URLConnection::State* state = state_.get();
        state_->deliver(
            connection_,
            [answer, state, proposed, response](URLConnectionDelegate& d, const Ref<URLConnection>& c) {
                auto request = d.connectionWillSendRequestRedirectResponse(c, proposed, response);
                std::lock_guard lock(state->mutex);
                answer->request = std::move(request);
                answer->given = true;
                state->redirectAnswered.notify_all();
            },
            false);
        std::unique_lock lock(state_->mutex);
        state_->redirectAnswered.wait(lock, [&] { return answer->given || state_->cancelled; });
        return std::move(answer->request);
    }

  public:
    // Null outside perform's hop loop, so answeringURL and deliverNonHTTPResponse do no libcurl
    // queries for cache-served answers.
    CURL* easy_ = nullptr;

  private:
    Ref<URLConnection> connection_;
    std::shared_ptr<URLConnection::State> state_;
    URLRequest request_;                  // the current hop's
    std::optional<URLRequest> original_;  // kept once a redirect replaces request_
    int redirects_ = 0;
    std::optional<URLResponse> redirect_;  // the current hop's answer, when it redirects
    Data redirectBody_;
    std::chrono::steady_clock::time_point lastActivity_;
    // Last progress counters seen; reset per hop because libcurl's counters restart.
    curl_off_t lastDown_ = 0, lastUp_ = 0;
    // Code of the latest status line, 0 before one is read.
    int status_ = 0;
    // Fields of the header block being read; cleared at each status line and hop.
    HTTPHeaders headerBlock_;
    // Set once per transfer and never reset on redirect, since held redirects do not set it.
    bool responseSent_ = false;
    // The response last delivered, stored in the cache with cacheBody_.
    URLResponse response_;
    std::size_t received_ = 0;
    bool keepForCache_ = false;
    std::size_t cacheLimit_ = 0;
    Data cacheBody_;
};

}  // namespace

// Runs at most once; setDelegateQueue has effect only before this. The captured self keeps the
// connection alive until the worker ends, and workBegan precedes the thread so a quiescence check
// sees no gap.
void URLConnection::start() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started) return;
        state_->started = true;
    }
    auto self = ns::self(this);
    ++gActiveTransfers;
    // Busy for a quiescence check until the transfer has handed its last callback to the queue.
    dispatch::workBegan();
    std::thread([self, state = state_, request = request_] {
        Transfer(self, state, request).perform();
        --gActiveTransfers;
        dispatch::workEnded();
    }).detach();
}

// Shares start's once-only guard, and clears the queue so every callback runs on this thread and
// all have run when it returns.
void URLConnection::runOnCurrentThread() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started) return;
        state_->started = true;
        state_->queue = nullptr;
    }
    ++gActiveTransfers;
    dispatch::workBegan();
    Transfer(ns::self(this), state_, request_).perform();
    --gActiveTransfers;
    dispatch::workEnded();
}

namespace {

// Each response restarts the body, so only data after the last response is kept.
struct Collector : URLConnectionDelegate {
    URLResponse response;
    bool hasResponse = false;
    Data body;
    std::optional<Error> error;
    bool done = false;
    void connectionDidReceiveResponse(const Ref<URLConnection>&, const URLResponse& r) override {
        response = r;
        hasResponse = true;
        body = Data();
    }
    void connectionDidReceiveData(const Ref<URLConnection>&, const Data& d) override {
        body.append(d.data(), d.length());
    }
    void connectionDidFinishLoading(const Ref<URLConnection>&) override { done = true; }
    void connectionDidFailWithError(const Ref<URLConnection>&, const Error& e) override {
        error = e;
        done = true;
    }
};

}  // namespace

// Blocks until the transfer ends. On failure it answers nullopt and fills *error; *response is
// filled whenever a response arrived, even before a failure.
std::optional<Data> URLConnection::sendSynchronousRequest(const URLRequest& request, URLResponse* response,
                                                          Error* error) {
    auto collector = std::make_shared<Collector>();
    auto connection = create(request, collector, false);
    connection->runOnCurrentThread();
    if (response && collector->hasResponse) *response = collector->response;
    if (collector->error) {
        if (error) *error = *collector->error;
        return std::nullopt;
    }
    return std::move(collector->body);
}

namespace {

// Posts the handler once, on the given queue or the main queue if none, with copies of response
// and error and the moved body.
struct AsyncCollector : Collector {
    dispatch::QueueRef queue;
    URLConnection::CompletionHandler handler;
    void complete() {
        auto q = queue ? queue : dispatch::main();
        q->async([r = response, b = std::move(body), e = error, h = std::move(handler)] { h(r, b, e); });
    }
    void connectionDidFinishLoading(const Ref<URLConnection>& c) override {
        Collector::connectionDidFinishLoading(c);
        complete();
    }
    void connectionDidFailWithError(const Ref<URLConnection>& c, const Error& e) override {
        Collector::connectionDidFailWithError(c, e);
        complete();
    }
};

}  // namespace

// The delegate queue is cleared, so collection happens on the transfer thread and only the final
// handler is posted to the caller's queue.
Ref<URLConnection> URLConnection::sendAsynchronousRequest(const URLRequest& request, dispatch::QueueRef queue,
                                                          CompletionHandler handler) {
    auto collector = std::make_shared<AsyncCollector>();
    collector->queue = std::move(queue);
    collector->handler = std::move(handler);
    auto connection = create(request, collector, false);
    connection->setDelegateQueue(nullptr);
    connection->start();
    return connection;
}

}  // namespace ns
