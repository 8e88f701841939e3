// kx9sim programs: every run of the stand-in programs (argv, and the input the unit wrote to them);
// `fault fpgaloadd STATUS|clear` sets the exit status of the FPGA programmer; `create` installs the
// stand-in by each role's name.
#include "commands.h"

#include "platform/paths.h"
#include "platform/standin/standin.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace kx9sim {

namespace standin = plat::standin;

namespace {

bool RequireUnit()
{
    if (plat::UnitExists())
        return true;
    std::fprintf(stderr, "kx9sim: no unit under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
    return false;
}

// The stand-in program is built beside kx9sim.
std::string StandinBinary()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "kx9standin";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "kx9standin";
}

}  // namespace

bool InstallStandins()
{
    const std::string binary = StandinBinary();
    if (access(binary.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "kx9sim: the stand-in program %s is missing\n", binary.c_str());
        return false;
    }
    std::string error;
    if (!standin::InstallAll(binary, &error)) {
        std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
        return false;
    }
    return true;
}

int CmdPrograms(const Args& args)
{
    if (!args.empty())
        return Usage("programs");
    if (!RequireUnit())
        return 1;
    const std::string log = standin::ReadLog();
    std::fputs(log.empty() ? "no program has run\n" : log.c_str(), stdout);
    return 0;
}

int FpgaloaddFaultCommand(const Args& args)
{
    uint64_t status = 0;
    if (args.size() != 1 || (args[0] != "clear" && (!ParseNumber(args[0], &status) || status > 255)))
        return Usage("programs");
    if (!RequireUnit())
        return 1;
    const bool ok = args[0] == "clear" ? standin::ClearSetting("fpgaloadd.elf", "status")
                                       : standin::SetSetting("fpgaloadd.elf", "status", std::to_string(status));
    if (!ok) {
        std::fprintf(stderr, "kx9sim: cannot store the fpgaloadd status\n");
        return 1;
    }
    return 0;
}

}  // namespace kx9sim
