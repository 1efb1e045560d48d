#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/OperationQueue.h"
#include "foundation/Value.h"
#include "sdk/VPHttpRequest.h"
#include "sdk/VPHttpResponseDelegate.h"

namespace ns {
class URLRequest;
class URLConnection;
}  // namespace ns

// One request on the shared queue. It runs its connection on the queue's thread for it, hands the
// reply to its delegate on the main thread (waiting until the delegate has returned), and reports a
// transport failure, and nothing else, on that worker thread.
class VPHttpOperation : public ns::Operation {
  public:
    static ns::Ref<VPHttpOperation> initWithRequest(ns::Ref<VPHttpRequest> request, int timeoutInSeconds,
                                                    ns::Ref<VPHttpResponseDelegate> delegate);
    static ns::Ref<VPHttpOperation> initWithRequest(ns::Ref<VPHttpRequest> request) {
        return initWithRequest(std::move(request), 0, nullptr);
    }

    // The value escaped for a query or form: everything but letters, digits and - . _ ~ becomes %XX.
    static std::string encodeString(std::string_view text);
    // "k=v&k2=v2" (GET arrays as "k[]=a&k[]=b"); none without parameters.
    std::optional<std::string> parameterString() const;
    // The platform request; none when the URL text cannot be made into a URL.
    std::optional<ns::URLRequest> makeRequest() const;

    bool isConcurrent() const { return true; }
    const ns::Ref<VPHttpRequest>& request() const { return request_; }
    int timeout() const { return timeout_; }
    ns::Ref<VPHttpResponseDelegate> delegate() const;
    void setDelegate(ns::Ref<VPHttpResponseDelegate> delegate);
    int responseCode() const;

    void main() override;

    // Connection callbacks (the operation's worker thread).
    void didReceiveResponse(int status, ns::Dictionary headers);
    void didReceiveData(const ns::Data& chunk);
    void didFinishLoading();
    void didFail(const ns::Error& error);

  private:
    void delegateDispatch();

    ns::Ref<VPHttpRequest> request_;
    int timeout_ = 0;
    mutable std::mutex mutex_;
    ns::Ref<VPHttpResponseDelegate> delegate_;
    std::optional<ns::Data> requestData_;
    ns::Dictionary headers_;
    int responseCode_ = 0;
    bool done_ = false;
    bool failed_ = false;
};
