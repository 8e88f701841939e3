// kx9sim nub serve ADDRESS BOARDTYPE DESCRIPTION [SERIAL] [OPTIONS]: a fake unit of the network
// that answers portald's unit discovery from ADDRESS (127.0.0.2 and up) and, with a SERIAL, the
// remote register protocol's open and serial-number registers there. The ports are the unit's
// portald settings (discovery_port, remote_port in /etc/portald.conf). Runs in the foreground
// until SIGINT or SIGTERM; it holds no unit lock.
#include "commands.h"

#include "platform/files.h"
#include "platform/nub_unit.h"
#include "platform/paths.h"

#include <csignal>
#include <cstdio>
#include <sstream>

namespace kx9sim {

namespace {

const char* const kForm = "nub";

// The two ports from the unit's portald settings; the defaults when the file or a key is missing.
bool ReadPorts(uint16_t* discoveryPort, uint16_t* remotePort)
{
    std::string text;
    if (!plat::ReadSmallFile(plat::HostPath("/etc/portald.conf"), &text, 65536))
        text.clear();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        uint16_t* port = key == "discovery_port" ? discoveryPort : key == "remote_port" ? remotePort : nullptr;
        uint64_t v = 0;
        if (port == nullptr)
            continue;
        if (!ParseNumberUpTo(line.substr(eq + 1), 65535, &v) || v == 0) {
            std::fprintf(stderr, "kx9sim: /etc/portald.conf: bad %s\n", key.c_str());
            return false;
        }
        *port = uint16_t(v);
    }
    return true;
}

bool ParseSerial(const std::string& text, int32_t* serial)
{
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t v = 0;
    if (!ParseNumberUpTo(negative ? text.substr(1) : text, 9999, &v))
        return false;
    *serial = negative ? -int32_t(v) : int32_t(v);
    return true;
}

}  // namespace

int CmdNub(const Args& args)
{
    if (args.empty() || args[0] != "serve")
        return args.empty() ? Missing(kForm, "serve") : UnknownName(kForm, "word", args[0], {"serve"});
    if (args.size() < 4)
        return Missing(kForm, args.size() < 2 ? "ADDRESS" : args.size() < 3 ? "BOARDTYPE" : "DESCRIPTION");
    plat::NubUnitOptions o;
    o.address = args[1];
    uint64_t type = 0;
    if (!ParseNumberUpTo(args[2], 0xFFFFFFFF, &type))
        return BadNumber(kForm, "BOARDTYPE", args[2], "0-0xFFFFFFFF");
    int boards = 1;
    size_t i = 4;
    if (i < args.size() && args[i].rfind("--", 0) != 0) {
        int32_t serial = 0;
        if (!ParseSerial(args[i], &serial))
            return BadNumber(kForm, "SERIAL", args[i], "-9999-9999");
        o.serial = plat::SerialNumberText(serial);
        ++i;
    }
    for (; i < args.size(); ++i) {
        uint64_t v = 0;
        const std::string& w = args[i];
        if (w == "--v1") {
            o.replyVersion = 1;
            continue;
        }
        if (w != "--boards" && w != "--repeat" && w != "--short")
            return Unexpected(kForm, w);
        if (i + 1 >= args.size())
            return Missing(kForm, "a number after the option");
        const uint64_t max = w == "--boards" ? 16 : w == "--repeat" ? 100 : 799;
        if (!ParseNumberUpTo(args[i + 1], max, &v) || v == 0)
            return BadNumber(kForm, w.c_str(), args[i + 1], "1-" + std::to_string(max));
        ++i;
        if (w == "--boards")
            boards = int(v);
        else if (w == "--repeat")
            o.replyCopies = int(v);
        else
            o.replyBytes = size_t(v);
    }
    for (int b = 0; b < boards; ++b)
        o.boards.push_back(plat::NubBoard{uint32_t(b), uint32_t(type), uint32_t(b), args[3]});
    if (!ReadPorts(&o.discoveryPort, &o.remotePort))
        return 1;

    // Block the stop signals before the serving thread starts, so that only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    plat::NubUnit unit(o);
    std::string error;
    if (!unit.Start(&error)) {
        std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("nub %s: discovery on UDP port %u, remote registers %s\n", o.address.c_str(), o.discoveryPort,
                o.serial.empty() ? "not served" : ("on TCP port " + std::to_string(o.remotePort)).c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    unit.Stop();
    return 0;
}

}  // namespace kx9sim
