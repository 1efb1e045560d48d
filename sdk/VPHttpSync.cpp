/*
 * Keeps the process-wide singleton that owns the operation queue every HTTP operation is sent to,
 * created on first use.
 */
#include "sdk/VPHttpSync.h"

#include "foundation/Log.h"
#include "sdk/VPHttpOperation.h"

VPHttpSync::VPHttpSync() : sharedHttpQue_(ns::make<ns::OperationQueue>(3, "VPHttpSync")) {}

ns::Ref<VPHttpSync> VPHttpSync::getSharedInstance() {
    // A function-local static is initialised once even when the first calls race, so the log line
    // appears only once.
    static ns::Ref<VPHttpSync> instance = [] {
        ns::log("generating single instance of VPHttpSync");
        return ns::make<VPHttpSync>();
    }();
    return instance;
}

void VPHttpSync::sendOperation(const ns::Ref<VPHttpOperation>& operation) { sharedHttpQue_->addOperation(operation); }
