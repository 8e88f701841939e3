#include "pantry/config/report_error.h"

#include "platform/clock.h"

#include <syslog.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<bool> g_useSystemLog{true};
}

void ReportErrorUseSystemLog(bool on) { g_useSystemLog = on; }

void ReportError(const char* text, int priority, const char* detail)
{
    // openlog may touch errno; %m must name the failure the caller saw.
    const int savedErrno = errno;
    if (!text)
        text = "";
    if (!detail)
        detail = "Unknown";

    if (g_useSystemLog) {
        openlog("frontd.elf", 0, 0);
        errno = savedErrno;
        syslog(priority, "%m: %s (%s)", text, detail);
        closelog();
    }
    // The copy on standard error in the system log's own form ("frontd.elf: " and the message),
    // written through the C stream (not syslog's LOG_PERROR, which writes the descriptor) so that
    // it is stamped with the time as every other line of the program.
    std::fprintf(stderr, "frontd.elf: %s: %s (%s)\n", std::strerror(savedErrno), text, detail);
    errno = savedErrno;

    if (priority == 0) {
        plat::SleepNs(1000000000u);
        std::fputs("EXITING PROCESS\n", stderr);
        std::fflush(stderr);
        std::exit(-1);
    }
}
