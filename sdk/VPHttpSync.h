#pragma once

#include "foundation/Object.h"
#include "foundation/OperationQueue.h"

class VPHttpOperation;

// Owns the one queue every request of the library goes through: three at once.
class VPHttpSync : public ns::Object {
  public:
    static ns::Ref<VPHttpSync> getSharedInstance();
    // Enqueues and returns at once.
    void sendOperation(const ns::Ref<VPHttpOperation>& operation);
    const ns::Ref<ns::OperationQueue>& sharedHttpQue() const { return sharedHttpQue_; }

    VPHttpSync();

  private:
    ns::Ref<ns::OperationQueue> sharedHttpQue_;
};
