// What a failed send of the queue transport does in this program. frontd and portald each link
// one definition (serializer_ipc_frontd.cpp, serializer_ipc_portald.cpp).
#pragma once

namespace ipcpolicy {

// The object could not be sized or encoded, or does not fit in one message; nothing was sent.
void ReportUnsendable(const char* text);

// msgsnd failed with the error err; location names the message. Returns when the program goes
// on (the send then answers false).
void ReportSendFailure(int err, const char* location);

}  // namespace ipcpolicy
