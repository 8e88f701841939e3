// portald: a failed send answers false and prints nothing.
#include "pantry/config/serializer_ipc_policy.h"

namespace ipcpolicy {

void ReportUnsendable(const char*) {}

void ReportSendFailure(int, const char*) {}

}  // namespace ipcpolicy
