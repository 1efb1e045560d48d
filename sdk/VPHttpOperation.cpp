/*
 * Runs one HTTP call as a queue operation. main builds a platform request from the VPHttpRequest,
 * runs a connection on the worker thread, and then hands the collected reply to the delegate on
 * the main run loop. A forwarder turns connection callbacks into the did* methods, which store
 * status, headers and body under the operation's mutex. A transport failure is reported from
 * didFail directly and sets failed_, which suppresses the later dispatch, so a delegate sees at
 * most one outcome per call.
 */
#include "sdk/VPHttpOperation.h"

#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "net/URLCache.h"
#include "net/URLConnection.h"
#include "sdk/VPHttpResponse.h"

namespace {

// Forwards the connection's callbacks to the operation, which outlives the transfer it runs.
class ConnectionForwarder : public ns::URLConnectionDelegate {
  public:
    explicit ConnectionForwarder(VPHttpOperation* op) : op_(op) {}
    void connectionDidReceiveResponse(const ns::Ref<ns::URLConnection>&, const ns::URLResponse& response) override {
        // The headers are turned into a plain dictionary before they are stored, so the reply does
        // not keep the platform response object.
        op_->didReceiveResponse(response.statusCode(), response.allHeaderFields().toDictionary());
    }
    void connectionDidReceiveData(const ns::Ref<ns::URLConnection>&, const ns::Data& data) override {
        op_->didReceiveData(data);
    }
    void connectionDidFinishLoading(const ns::Ref<ns::URLConnection>&) override { op_->didFinishLoading(); }
    void connectionDidFailWithError(const ns::Ref<ns::URLConnection>&, const ns::Error& error) override {
        op_->didFail(error);
    }

  private:
    VPHttpOperation* op_;
};

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The whole-URL rule leaves "%" alone so that values escaped once stay escaped once; a "%" that does
// not start an escape (a placeholder a template kept) is escaped itself so that the URL stays valid.
std::string escapeWholeURL(std::string_view text) {
    std::string escaped = ns::addPercentEscapes(text);
    std::string out;
    out.reserve(escaped.size());
    // A "%" counts as an escape only when two hex digits follow it. "q=%41" keeps "%41", while
    // "a%zz" or a final "%" becomes "%25".
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '%' && !(i + 2 < escaped.size() && isHex(escaped[i + 1]) && isHex(escaped[i + 2])))
            out += "%25";
        else
            out += escaped[i];
    }
    return out;
}

}  // namespace

// The one-argument overload passes a timeout of 0 and no delegate.
ns::Ref<VPHttpOperation> VPHttpOperation::initWithRequest(ns::Ref<VPHttpRequest> request, int timeoutInSeconds,
                                                          ns::Ref<VPHttpResponseDelegate> delegate) {
    auto op = ns::make<VPHttpOperation>();
    op->request_ = std::move(request);
    op->timeout_ = timeoutInSeconds;
    op->delegate_ = std::move(delegate);
    return op;
}

std::string VPHttpOperation::encodeString(std::string_view text) { return ns::percentEncodeComponent(text); }

// The delegate is guarded by the mutex because main clears it on the worker thread while other
// threads may read or set it.
ns::Ref<VPHttpResponseDelegate> VPHttpOperation::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void VPHttpOperation::setDelegate(ns::Ref<VPHttpResponseDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

int VPHttpOperation::responseCode() const {
    std::lock_guard lock(mutex_);
    return responseCode_;
}

// Pairs come in the dictionary's order, each followed by "&", and the last "&" is trimmed.
// Example: GET with ids ["1","2"] and q "a b" gives "ids[]=1&ids[]=2&q=a%20b". With no parameters
// the result is none, not "".
std::optional<std::string> VPHttpOperation::parameterString() const {
    if (!request_ || request_->params.empty()) return std::nullopt;
    std::string out;
    const bool isGet = request_->method == VPHttpRequest::GET;
    for (const auto& [key, value] : request_->params) {
        // Arrays are expanded only on GET; on POST an array goes through stringValue like any
        // other value.
        if (isGet && value.isArray()) {
            for (const auto& element : *value.arrayPtr()) out += key + "[]=" + element.stringValue() + "&";
        } else {
            out += key + "=" + encodeString(value.stringValue()) + "&";
        }
    }
    if (!out.empty() && out.back() == '&') out.pop_back();
    return out;
}

std::optional<ns::URLRequest> VPHttpOperation::makeRequest() const {
    std::optional<std::string> params = parameterString();
    std::string text = request_->url;
    // Only GET puts the parameters in the URL; POST sends them as the body below. Failure reports
    // still use request_->url, without the query.
    if (params && request_->method == VPHttpRequest::GET) text += "?" + *params;
    // The whole text, query included, is escaped once more here. Query values are already escaped,
    // which is why escapeWholeURL keeps valid %XX sequences.
    auto url = ns::URL::URLWithString(escapeWholeURL(text));
    if (!url) return std::nullopt;

    ns::URLRequest req(*url, ns::URLRequestCachePolicy::UseProtocolCachePolicy, double(timeout_));
    if (request_->userAgent && !request_->userAgent->empty()) req.setValue(*request_->userAgent, "User-Agent");
    bool formBody = false;
    if (request_->method == VPHttpRequest::POST) {
        req.setHTTPMethod("POST");
        if (params) {
            // Everything in the string is escaped ASCII, except text a caller passed unescaped.
            std::string ascii = *params;
            // Bytes of 0x80 and above become "?". The byte count is unchanged, so Content-Length
            // still matches the body sent.
            for (auto& c : ascii)
                if (static_cast<unsigned char>(c) >= 0x80) c = '?';
            req.setValue(std::to_string(ascii.size()), "Content-Length");
            req.setValue("application/x-www-form-urlencoded", "Content-Type");
            req.setHTTPBody(ns::Data::fromString(ascii));
            formBody = true;
        }
    }
    // The reply format names what we accept; a form body keeps its own Content-Type.
    if (request_->responseFormat == "xml" || request_->responseFormat == "json") {
        std::string type = "application/" + *request_->responseFormat;
        req.setValue(type, "Accept");
        if (!formBody) req.setValue(type, "Content-Type");
    }
    return req;
}

void VPHttpOperation::main() {
    // A cancelled operation returns before building a request and never calls its delegate.
    if (isCancelled()) return;
    // Every run empties the shared platform URL cache, so no reply is served from it.
    ns::URLCache::sharedURLCache()->removeAllCachedResponses();

    auto request = makeRequest();
    // A URL that cannot be built is reported as the bad-URL error through didFail. That sets
    // failed_, so the dispatch below is skipped.
    if (!request) {
        ns::Dictionary info;
        info.set(ns::kLocalizedDescriptionKey, "unsupported URL");
        info.set(ns::kLocalizedFailureReasonErrorKey, "The URL could not be made from its text.");
        info.set(ns::kURLErrorFailingURLStringErrorKey, request_->url);
        didFail(ns::Error(ns::kURLErrorDomain, ns::urlerror::BadURL, std::move(info)));
    } else {
        auto connection = ns::URLConnection::create(*request, std::make_shared<ConnectionForwarder>(this), false);
        // With no delegate queue and the connection run on the current thread, the callbacks
        // arrive on this worker thread before main continues.
        connection->setDelegateQueue(nullptr);
        connection->runOnCurrentThread();
    }

    bool failed;
    {
        std::lock_guard lock(mutex_);
        failed = failed_;
    }
    // A transport failure has been reported already and is the call's one outcome.
    if (!failed) ns::RunLoop::main().postAndWait([this] { delegateDispatch(); });
    // Releases the operation's reference to the delegate once the call's outcome has been
    // delivered.
    setDelegate(nullptr);
}

void VPHttpOperation::didReceiveResponse(int status, ns::Dictionary headers) {
    std::lock_guard lock(mutex_);
    responseCode_ = status;
    headers_ = std::move(headers);
}

void VPHttpOperation::didReceiveData(const ns::Data& chunk) {
    std::lock_guard lock(mutex_);
    // The body stays absent until the first chunk arrives, so a reply without bytes reaches
    // VPHttpResponse as none rather than as empty data.
    if (!requestData_) requestData_.emplace();
    requestData_->append(chunk.data(), chunk.length());
}

void VPHttpOperation::didFinishLoading() {
    std::lock_guard lock(mutex_);
    done_ = true;
}

// The delegate is copied under the lock and called after the lock is released. A delegate that
// calls delegate() or setDelegate() from requestFailed therefore does not deadlock on the
// non-recursive mutex.
void VPHttpOperation::didFail(const ns::Error& error) {
    ns::Ref<VPHttpResponseDelegate> target;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        failed_ = true;
        target = delegate_;
    }
    if (target) target->requestFailed(error);
}

// Runs on the main thread. A code of 0 means no response ever arrived, and nothing is sent.
// Otherwise 304 goes to requestResponseRecieved and 404 to requestResponseError.
void VPHttpOperation::delegateDispatch() {
    ns::Ref<VPHttpResponse> response;
    ns::Ref<VPHttpResponseDelegate> target;
    int code;
    {
        std::lock_guard lock(mutex_);
        code = responseCode_;
        // The response gets copies of the headers and body taken under the lock, so later
        // callbacks cannot change what the delegate sees.
        response = VPHttpResponse::initWith(headers_, requestData_, responseCode_, request_->url);
        target = delegate_;
    }
    if (code == 0 || !target) return;
    if (code < 400)
        target->requestResponseRecieved(response);
    else
        target->requestResponseError(response);
}
