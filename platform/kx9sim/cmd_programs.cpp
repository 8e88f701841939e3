// kx9sim programs: every run of the stand-in programs (argv, and the input the unit wrote to them);
// `fault fpgaloadd STATUS|clear` sets the exit status of the FPGA programmer; `create` installs the
// stand-in by each role's name.
#include "commands.h"

#include "platform/paths.h"
#include "platform/standin/standin.h"

#include <unistd.h>
#include <climits>
#include <cstdio>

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

// The stand-in is installed by links to the program built beside kx9sim; they are made at once,
// not through the unit builder, since they are not state files.
bool StandinCreate(plat::sim::CUnitBuilder& /*unit*/, std::string* error)
{
    const std::string binary = StandinBinary();
    if (access(binary.c_str(), X_OK) != 0) {
        *error = "the stand-in program " + binary + " is missing";
        return false;
    }
    return standin::InstallAll(binary, error) && standin::InstallSplashtextFile(error);
}

int CmdPrograms(const Args& args)
{
    if (int bad = ExtraWords("programs", args, 0))
        return bad;
    if (!RequireUnit())
        return 1;
    const std::string log = standin::ReadLog();
    std::fputs(log.empty() ? "no program has run\n" : log.c_str(), stdout);
    return 0;
}

const char* const kFpgaloaddFaultUsage = "fault fpgaloadd STATUS|clear   (the FPGA programmer's exit status, 0-255)";

// args: "fpgaloadd" and the words after it.
int FpgaloaddFaultCommand(const Args& args)
{
    const char* const form = "fault fpgaloadd";
    uint64_t status = 0;
    if (args.size() < 2)
        return Missing(form, "STATUS or clear");
    if (args[1] != "clear" && !ParseNumberUpTo(args[1], 255, &status))
        return BadNumber(form, "STATUS", args[1], "0-255");
    if (int bad = ExtraWords(form, args, 2))
        return bad;
    if (!RequireUnit())
        return 1;
    const bool ok = args[1] == "clear" ? standin::ClearSetting("fpgaloadd.elf", "status")
                                       : standin::SetSetting("fpgaloadd.elf", "status", std::to_string(status));
    if (!ok) {
        std::fprintf(stderr, "kx9sim: cannot store the fpgaloadd status\n");
        return 1;
    }
    return 0;
}

int FpgaloaddFaultList()
{
    if (!RequireUnit())
        return -1;
    const std::string status = standin::Setting("fpgaloadd.elf", "status");
    if (status.empty())
        return 0;
    std::printf("fpgaloadd status %s\n", status.c_str());
    return 1;
}

bool FpgaloaddFaultClear()
{
    if (!RequireUnit())
        return false;
    if (!standin::ClearSetting("fpgaloadd.elf", "status")) {
        std::fprintf(stderr, "kx9sim: cannot clear the fpgaloadd status\n");
        return false;
    }
    return true;
}

}  // namespace kx9sim
