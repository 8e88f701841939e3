// Replies of a remote unit, arbitrary bytes: every request function must answer a code and never
// read outside its packet.
#include "qrb6projects/classes/remote.h"

#include <sys/socket.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kNubPacketSize + 64)
        return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return 0;
    // The first byte picks the request; the rest is what the "server" answers, then it hangs up.
    if (SendAll(sv[1], data + 1, size - 1) == 0) {
        shutdown(sv[1], SHUT_WR);
        ULWord value = 0, handle = 0, version = 0;
        BITFILE_INFO_STRUCT info{};
        QRB6ReadWriteRegisterSingle entries[4] = {{1, 0, ~0u, 0}, {2, 0, ~0u, 0}, {3, 0, ~0u, 0}, {4, 0, ~0u, 0}};
        AUTOCIRCULATE_STATUS status{};
        AUTOCIRCULATE_DATA ac{};
        ac.words[0] = 4;
        ac.status = &status;
        const ULWord v = (data[0] & 0x80) ? 1 : 2;
        switch (data[0] & 7) {
            case 0: QRB6OpenRemote(sv[0], 0, 2, 0, 64, &handle, &version); break;
            case 1: QRB6ReadRegisterRemote(sv[0], 1, v, 54, &value, ~0u, 0); break;
            case 2: QRB6WriteRegisterRemote(sv[0], 1, v, 5, 1, ~0u, 0); break;
            case 3: QRB6ReadRegisterMultiRemote(sv[0], 1, v, 4, &value, entries); break;
            case 4: QRB6DriverGetBitFileInformationRemote(sv[0], 1, v, info, 0); break;
            case 5: QRB6AutoCirculateRemote(sv[0], 1, v, ac); break;
            case 6: QRB6GetDriverVersionRemote(sv[0], 1, v, &value); break;
            default: QRB6WaitForInterruptRemote(sv[0], 1, v, 0, 10); break;
        }
    }
    close(sv[0]);
    close(sv[1]);
    return 0;
}
