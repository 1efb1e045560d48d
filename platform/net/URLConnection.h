#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "foundation/Data.h"
#include "foundation/Dispatch.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "net/URLRequest.h"
#include "net/URLResponse.h"

namespace ns {

class URLConnection;

// The connection's delegate. For one transfer the callbacks come in this order:
// connectionWillSendRequestRedirectResponse (once per redirect, before it is followed),
// connectionDidReceiveResponse (once, for the final response), connectionDidReceiveData (zero or
// more chunks, as they arrive), then exactly one of connectionDidFinishLoading or
// connectionDidFailWithError. After cancel() nothing more arrives.
class URLConnectionDelegate {
  public:
    virtual ~URLConnectionDelegate() = default;
    // connection:willSendRequest:redirectResponse:, asked on the delivery queue while the transfer
    // waits. `redirectResponse` is the 3xx answer, `request` what would follow it: its Location
    // resolved against the answering URL; a POST becomes a GET without body after 301 and 302,
    // anything but HEAD after 303; Authorization and Cookie fields stay behind when the origin
    // changes. Return it, or a changed request, to go on; nullopt stops there, and the redirect
    // response (with its body) is the final response. The default follows every redirect.
    virtual std::optional<URLRequest> connectionWillSendRequestRedirectResponse(const Ref<URLConnection>& connection,
                                                                                const URLRequest& request,
                                                                                const URLResponse& redirectResponse) {
        return request;
    }
    virtual void connectionDidReceiveResponse(const Ref<URLConnection>& connection, const URLResponse& response) {}
    virtual void connectionDidReceiveData(const Ref<URLConnection>& connection, const Data& data) {}
    virtual void connectionDidFinishLoading(const Ref<URLConnection>& connection) {}
    // Domain NSURLErrorDomain, a urlerror code, a localized description, a failure reason (the
    // transport's own words) and the failing URL.
    virtual void connectionDidFailWithError(const Ref<URLConnection>& connection, const Error& error) {}
};

// One URL load over libcurl, as the platform's delegate-style connection: each transfer runs on a
// worker thread of its own with a fresh easy handle. Redirects are followed (at most 16, each one
// offered to the delegate first), TLS peers verified, and a request that cannot even start (bad
// URL, unsupported scheme) fails through the delegate like any other failure, never silently.
// The delegate is held strongly until the transfer ends.
class URLConnection : public Object {
  public:
    // initWithRequest:delegate:startImmediately:. Callbacks go to the main run loop unless
    // setDelegateQueue() names another queue before start().
    static Ref<URLConnection> create(const URLRequest& request, Ref<URLConnectionDelegate> delegate,
                                     bool startImmediately = true);
    // connectionWithRequest:delegate: (starts at once).
    static Ref<URLConnection> connectionWithRequest(const URLRequest& request, Ref<URLConnectionDelegate> delegate) {
        return create(request, std::move(delegate), true);
    }

    // Where delegate callbacks run: a dispatch queue (main by default), or, with nullptr, directly
    // on the transfer's worker thread. Set before start().
    void setDelegateQueue(dispatch::QueueRef queue);

    // Starts the transfer on a worker thread. A second call is ignored.
    void start();
    // Runs the transfer on the calling thread (which must not be the main thread) and returns
    // when it has ended; the delegate is called on this thread, in order. cancel() from another
    // thread ends it early (then nothing more is reported).
    void runOnCurrentThread();
    // Stops the transfer; no delegate callback arrives after cancel() returns on the delivery
    // queue's thread (callbacks already queued for that queue are dropped).
    void cancel();
    bool isCancelled() const;
    // Whether the transfer has ended (finished, failed or cancelled).
    bool isFinished() const;

    const URLRequest& originalRequest() const { return request_; }
    // The URL after redirects, once a response arrived; the original URL before.
    URL currentURL() const;

    // sendSynchronousRequest:returningResponse:error: — blocks the calling thread (not the main
    // thread). Returns the body, or nullopt with `error` set; `response` is set when one arrived.
    static std::optional<Data> sendSynchronousRequest(const URLRequest& request, URLResponse* response, Error* error);

    // sendAsynchronousRequest:queue:completionHandler: — one transfer; `handler` runs once on
    // `queue` (main when null) with the response, the body and nullopt, or an error.
    using CompletionHandler =
        std::function<void(const URLResponse& response, const Data& data, const std::optional<Error>& error)>;
    static Ref<URLConnection> sendAsynchronousRequest(const URLRequest& request, dispatch::QueueRef queue,
                                                      CompletionHandler handler);

    // Number of transfers running now in the process (tests use it to see that nothing leaked).
    static int activeTransfers();

    ~URLConnection() override;

    struct State;  // shared with the worker thread

  private:
    URLConnection(const URLRequest& request, Ref<URLConnectionDelegate> delegate);
    URLRequest request_;
    std::shared_ptr<State> state_;
};

}  // namespace ns
