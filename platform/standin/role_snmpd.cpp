// snmpd -f -Le -c FILE: the SNMP agent. It reads the unit's alarm pipe and logs each 4-byte record
// (most significant byte first) as one line "snmpd: alarm 0xXXXXXXXX", until it is stopped or its
// unit is removed.
#include "standin.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat::standin {

int RunSnmpd(const Call&)
{
    const std::string fifo = plat::HostPath("/root/snmpFifo");
    // Both ends, as frontd opens it: reads wait for data instead of seeing an end of file while
    // no writer is open.
    const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "snmpd: cannot open %s: %s\n", fifo.c_str(), std::strerror(errno));
        return 1;
    }
    DetachOutput();
    unsigned char record[4];
    size_t have = 0;
    while (plat::UnitExists()) {
        struct pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, 500);
        if (ready <= 0)
            continue;
        const ssize_t n = read(fd, record + have, sizeof record - have);
        if (n <= 0)
            continue;
        have += size_t(n);
        if (have < sizeof record)
            continue;
        have = 0;
        const uint32_t word =
            uint32_t(record[0]) << 24 | uint32_t(record[1]) << 16 | uint32_t(record[2]) << 8 | record[3];
        char line[40];
        std::snprintf(line, sizeof line, "snmpd: alarm 0x%08X", word);
        LogNote(line);
    }
    close(fd);
    return 0;
}

}  // namespace plat::standin
