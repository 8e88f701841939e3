// kx9sim: creates a simulated unit and reads, writes and drives its device models.
//   kx9sim [--root DIR] COMMAND ...      (--root defaults to KX9_ROOT)

#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kx9sim {

// Command table: one line per sub-command, filled in as the device models land.
const Command kCommands[] = {
    {"help", "help", nullptr},
    {"create", "create", CmdCreate},
    {"reg", "reg get N | reg set N VALUE", CmdReg},
    {"irq", "irq [mode stopped|instant|manual|realtime | fire TYPE [COUNT]]", CmdIrq},
    {"fault", "fault [list | clear | request NAME|all [ERRNO [SKIP [TIMES]]] | window NAME [ERRNO [SKIP [TIMES]]] | open [ERRNO [SKIP [TIMES]]] | flash ... | i2c ...]", CmdFault},
    {"log", "log", CmdLog},
    {"input", "input sdi1|sdi2|analog|ref|composite|svideo|component FORMAT|none | input captions on|off   (FORMAT such as 1080i5994, 720p5000, 525i5994)", CmdInput},
    {"flash", "flash read ADDR [WORDS] | flash dump SECTOR | flash stats", FlashCommand},
    {"cpld", "cpld   (bitfile slots 0-12 and the last load; fault cpld never-done|done-after MS|program N|erase N|busy N|clear)", CmdCpld},
    {"programs", "programs   (every run of the stand-in programs; fault fpgaloadd STATUS|clear)", CmdPrograms},
    {"display", "display | display log   (the panel display as text; its byte log in hex; fault display busy N|clear)", CmdDisplay},
    {"net", "net   (address, netmask, broadcast, gateway, host name, MAC of the unit)", CmdNet},
    {"dhcp", "dhcp [lease ADDR MASK [GW] | none | hang]   (what the unit's DHCP script finds)", CmdDhcp},
    {"fpga", "fpga   (last image programmed: design name, CRC-32; fault fpga never-ready|never-done|clear)", CmdFpga},
    {"i2c", "i2c [log]   (masters, device registers, transfers and failures; fault i2c absent ADDR | stuck 0|1 | busy N | clear)", CmdI2C},
    {"leds", "leds   (status LEDs, identify LEDs, button pairs, GPOs)", CmdLeds},
    {"gpi", "gpi [1|2 open|closed]", CmdGpi},
    {"alarm", "alarm   (the front-panel byte last written: alarm bit, brightness code; its history)", CmdAlarm},
    {"psu", "psu [STATUS1 STATUS2]   (the power and temperature monitor's status registers)", CmdPsu},
};

bool ParseNumber(const std::string& text, uint64_t* value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    *value = v;
    return true;
}

int Usage(const char* command)
{
    for (const Command& c : kCommands) {
        if (std::strcmp(c.name, command) == 0) {
            std::fprintf(stderr, "usage: kx9sim [--root DIR] %s\n", c.usage);
            return 2;
        }
    }
    std::fprintf(stderr, "kx9sim: unknown command '%s'\n", command);
    return 2;
}

static int Help()
{
    std::printf("usage: kx9sim [--root DIR] COMMAND ...\n");
    for (const Command& c : kCommands)
        std::printf("  %s\n", c.usage);
    return 0;
}

}  // namespace kx9sim

int main(int argc, char** argv)
{
    using namespace kx9sim;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--root") == 0) {
        if (i + 1 >= argc)
            return Help(), 2;
        setenv("KX9_ROOT", argv[i + 1], 1);
        i += 2;
    }
    if (i >= argc)
        return Help(), 2;
    const std::string name = argv[i];
    Args args(argv + i + 1, argv + argc);
    if (name == "help" || name == "--help")
        return Help();
    for (const Command& c : kCommands) {
        if (c.run && name == c.name)
            return c.run(args);
    }
    std::fprintf(stderr, "kx9sim: unknown command '%s'\n", name.c_str());
    return 2;
}
