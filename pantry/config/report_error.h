// frontd's log for serious failures: one line to the system log (ident "frontd.elf", copied to
// standard error). Priority 7 (LOG_DEBUG) only logs; priority 0 (LOG_EMERG) logs, waits one second,
// prints "EXITING PROCESS" and ends the process with status -1.
#pragma once

// Logs "%m: <text> (<detail>)" at the given syslog priority; a null detail reads "Unknown".
// The %m is the errno the caller had when it called. Does not return when priority is 0.
void ReportError(const char* text, int priority, const char* detail);

// Tests switch the system log off so that a fatal report does not reach the host's log (an
// emergency message there is broadcast to every terminal); the copy on standard error stays, in
// the same form. On by default.
void ReportErrorUseSystemLog(bool on);
