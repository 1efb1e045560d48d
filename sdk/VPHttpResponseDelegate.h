#pragma once

#include "foundation/Error.h"
#include "foundation/Object.h"

class VPHttpRequest;
class VPHttpResponse;
class VPHttpOperation;

// Receives one operation's outcome: a status below 400 and a status of 400 or more on the main
// thread, a transport failure on the operation's worker thread.
class VPHttpResponseDelegate {
  public:
    virtual ~VPHttpResponseDelegate() = default;
    virtual void requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) = 0;
    virtual void requestResponseError(const ns::Ref<VPHttpResponse>& response) {}
    virtual void requestFailed(const ns::Error& error) {}
    virtual void requestAndOpCancelled(const ns::Ref<VPHttpRequest>& request,
                                       const ns::Ref<VPHttpOperation>& operation) {}
};
