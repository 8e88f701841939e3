// frontd: a failed send is logged. A full queue (or any other passing failure) is logged and the
// send answers false; a queue that is gone ends the program through the fatal log.
#include "pantry/config/report_error.h"
#include "pantry/config/serializer_ipc_policy.h"

#include <cerrno>

namespace ipcpolicy {

void ReportUnsendable(const char* text) { ReportError(text, 7, nullptr); }

void ReportSendFailure(int err, const char* location)
{
    errno = err;
    const bool queueGone = (err == EIDRM || err == EINVAL);
    ReportError("msgsnd() failed", queueGone ? 0 : 7, location);
}

}  // namespace ipcpolicy
