// frontd: a failed send is logged and the send answers false, whether the queue was full or is
// gone (the queue server opens a removed queue again at its next poll).
#include "pantry/config/report_error.h"
#include "pantry/config/serializer_ipc_policy.h"

#include <cerrno>

namespace ipcpolicy {

void ReportUnsendable(const char* text) { ReportError(text, 7, nullptr); }

void ReportSendFailure(int err, const char* location)
{
    errno = err;
    ReportError("msgsnd() failed", 7, location);
}

}  // namespace ipcpolicy
