// kx9sim: creates a simulated unit and reads, writes and drives its device models.
//   kx9sim [--root DIR] COMMAND ...      (--root defaults to KX9_ROOT; one of them is required)

#include "commands.h"

#include "platform/paths.h"
#include "platform/sim/unit_files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace kx9sim {

// Command table: one line per sub-command, filled in as the device models land.
const Command kCommands[] = {
    {"help", "help | -h   (every form, the fault forms of every model included)", nullptr},
    {"create", "create   (a fresh unit: default registers, erased flash; replaces the unit there)", CmdCreate},
    {"reg", "reg get N | reg set N VALUE   (N 0-180 or 10000-10255, VALUE 0-0xFFFFFFFF)", CmdReg},
    {"irq", "irq [mode stopped|instant|manual|realtime|lockstep | fire TYPE [COUNT]]   (TYPE 0-15)", CmdIrq},
    {"fault", "fault list | fault clear   (every model's faults) | fault MODEL-WORD ...   (the forms below)", CmdFault},
    {"log", "log", CmdLog},
    {"input",
     "input sdi1|sdi2|analog|ref|composite|svideo|component FORMAT|none | input captions on|off | input afd CODE "
     "[ASPECT] | input afd none   (FORMAT such as 1080i5994, 720p5000, 525i5994; AFD CODE 0-15, ASPECT 0|1, default 1)",
     CmdInput},
    {"flash",
     "flash read ADDR [WORDS] | flash dump SECTOR | flash stats   (ADDR even, 0xFC000000-0xFFFFFFFF; "
     "SECTOR 0-511)",
     FlashCommand},
    {"cpld", "cpld   (bitfile slots 0-12 and the last load)", CmdCpld},
    {"programs", "programs   (every run of the stand-in programs, and the alarm words the stand-in snmpd read)",
     CmdPrograms},
    {"display", "display | display log   (the panel display as text; its byte log in hex)", CmdDisplay},
    {"net", "net   (address, netmask, broadcast, gateway, host name, MAC of the unit)", CmdNet},
    {"dhcp", "dhcp [lease ADDR MASK [GW] | none | hang]   (what the unit's DHCP script finds)", CmdDhcp},
    {"fpga", "fpga   (last image programmed: design name, CRC-32, source)", CmdFpga},
    {"i2c", "i2c [log]   (masters, device registers, transfers and failures)", CmdI2C},
    {"leds", "leds   (status LEDs, identify LEDs, button pairs, GPOs)", CmdLeds},
    {"gpi", "gpi [1|2 open|closed]", CmdGpi},
    {"alarm", "alarm   (the front-panel byte last written: alarm bit, brightness code; its history)", CmdAlarm},
    {"press",
     "press [BUTTON[+BUTTON...] [FRAMES]]   (BUTTON remote|status|next|prev|up|down, held during the next FRAMES "
     "output frames, default 2; alone: the buttons held)",
     CmdPress},
    {"psu", "psu [STATUS1 STATUS2]   (the power and temperature monitor's status registers)", CmdPsu},
    {"firmware", "firmware   (the lifeboat region and regions A and B: valid, invalid or erased, and the version)",
     CmdFirmware},
    {"nub",
     "nub serve ADDRESS BOARDTYPE DESCRIPTION [SERIAL] [--boards N] [--repeat N] [--short BYTES] [--v1]   (a fake unit "
     "on the network answering discovery from ADDRESS, 127.0.0.2 and up, until stopped)",
     CmdNub},
    {"frames", "frames N   (lockstep: N output frames, each once the program is back in its wait)", CmdFrames},
    {"clock", "clock   (the unit's simulated monotonic and wall clocks, seconds)", CmdClock},
    {"remove",
     "remove   (the whole unit: its programs stopped by their pid files, its message queues, its folder; another "
     "unit's programs and queues, as a copy's original's, left alone and named)",
     CmdRemove},
};

// Device models: the files a fresh unit gets (in this order) and the faults `fault` arms, lists
// and clears. One line per model.
const std::vector<Model> kModels = {
    {"card", CardCreate, "request window open", kCardFaultUsage, CardFault, CardFaultList, CardFaultClear},
    {"flash", FlashCreateFiles, "flash", kFlashFaultUsage, FlashFaultCommand, FlashFaultList, FlashFaultClear},
    {"fpga", nullptr, "fpga", kFpgaFaultUsage, FpgaFaultCommand, FpgaFaultList, FpgaFaultClear},
    {"cpld", CpldCreate, "cpld", kCpldFaultUsage, CpldFaultCommand, CpldFaultList, CpldFaultClear},
    {"display", DisplayCreateFiles, "display", kDisplayFaultUsage, DisplayFaultCommand, DisplayFaultList,
     DisplayFaultClear},
    {"programs", StandinCreate, "fpgaloadd", kFpgaloaddFaultUsage, FpgaloaddFaultCommand, FpgaloaddFaultList,
     FpgaloaddFaultClear},
    {"i2c", nullptr, "i2c", kI2CFaultUsage, I2CFaultCommand, I2CFaultList, I2CFaultClear},
    {"panel", PanelCreateFiles, "", "", nullptr, nullptr, nullptr},
    {"net", NetCreate, "", "", nullptr, nullptr, nullptr},
    {"dhcp", DhcpCreate, "", "", nullptr, nullptr, nullptr},
};

// Returns kModels itself by reference, in table order, so no copy is made.
const std::vector<Model>& Models() { return kModels; }

namespace {

// Splits on whitespace with no empty words. A model whose faultWords is "" yields none, so no
// fault word can pick it. "request window open" yields three words, each selecting the card model.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Scans in table order and returns the first model whose words include the word, so a word shared
// by two models would reach the earlier one. Returns nullptr when none claims it.
const Model* ModelForFaultWord(const std::string& word)
{
    for (const Model& m : kModels) {
        for (const std::string& w : Words(m.faultWords))
            if (w == word)
                return &m;
    }
    return nullptr;
}

// A "fault " prefix sends the rest to the model lookup, so "fault flash" gets the flash model's
// fault usage. Anything else, including a fault form no model claims, must equal a command name
// exactly. nullptr tells Usage and UnknownName the form is unknown.
const char* UsageText(const std::string& form)
{
    if (form.rfind("fault ", 0) == 0) {
        if (const Model* m = ModelForFaultWord(form.substr(6)))
            return m->faultUsage;
    }
    for (const Command& c : kCommands)
        if (form == c.name)
            return c.usage;
    return nullptr;
}

// One space between words and none at either end; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Every table name in order, "help" included though it has no run function, for the
// unknown-command message.
std::vector<std::string> CommandNames()
{
    std::vector<std::string> names;
    for (const Command& c : kCommands)
        names.push_back(c.name);
    return names;
}

// "kx9sim: reg:" for a command's errors, "kx9sim:" for the tool's own.
std::string Prefix(const char* form)
{
    return std::strcmp(form, "kx9sim") == 0 ? "kx9sim:" : std::string("kx9sim: ") + form + ":";
}

// Always returns 0; callers printing help after a usage error return 2 themselves. Models with
// empty fault usage are left out.
int Help(FILE* out)
{
    std::fprintf(out, "usage: kx9sim [--root DIR] COMMAND ...   (DIR defaults to KX9_ROOT; one of them is required)\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  %s\n", c.usage);
    std::fprintf(out, "fault forms of the models:\n");
    for (const Model& m : kModels)
        if (m.faultUsage && *m.faultUsage)
            std::fprintf(out, "  %s\n", m.faultUsage);
    std::fprintf(out, "Numbers are decimal or 0x hex. Exit status: 0 done, 1 failed, 2 bad usage.\n");
    return 0;
}

}  // namespace

// Accepts decimal, or hex after 0x or 0X followed by a hex digit. The base is passed explicitly,
// so "010" reads as 10, not 8, and "0x1F" as 31. Values past unsigned long long set ERANGE and
// fail, and a trailing character, as in "12k", fails the end check.
bool ParseNumber(const std::string& text, uint64_t* value)
{
    // strtoull alone would take leading blanks and signs.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    if (hex && (text.size() == 2 || !std::isxdigit(static_cast<unsigned char>(text[2]))))
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    *value = v;
    return true;
}

// The bound is inclusive; on failure *value is left untouched.
bool ParseNumberUpTo(const std::string& text, uint64_t max, uint64_t* value)
{
    uint64_t v = 0;
    if (!ParseNumber(text, &v) || v > max)
        return false;
    *value = v;
    return true;
}

// "0xFFFFFFFF" gives 4294967295, while "4294967296" exceeds the bound and fails.
bool ParseU32(const std::string& text, uint32_t* value)
{
    uint64_t v = 0;
    if (!ParseNumberUpTo(text, 0xFFFFFFFFull, &v))
        return false;
    *value = uint32_t(v);
    return true;
}

// Prints the form's usage and returns 2, the bad-usage status. A form with no usage falls to
// UnknownName under the tool's name. No command is named "kx9sim", so that call returns 2 without
// calling back here and the two never loop.
int Usage(const char* form)
{
    if (const char* usage = UsageText(form)) {
        std::fprintf(stderr, "usage: kx9sim [--root DIR] %s\n", usage);
        return 2;
    }
    return UnknownName("kx9sim", "command", form, CommandNames());
}

// Like the reporters below it, prints one prefixed line on stderr, then the form's usage, and
// returns Usage's 2 for the caller to pass on.
int Missing(const char* form, const char* what)
{
    std::fprintf(stderr, "%s missing %s\n", Prefix(form).c_str(), what);
    return Usage(form);
}

int Unexpected(const char* form, const std::string& word)
{
    std::fprintf(stderr, "%s unexpected word '%s'\n", Prefix(form).c_str(), word.c_str());
    return Usage(form);
}

// Returns 2 either way: after the usage when the form has one, else at once, as for the tool's own
// name.
int UnknownName(const char* form, const char* kind, const std::string& word, const std::vector<std::string>& valid)
{
    std::fprintf(stderr, "%s unknown %s '%s' (one of: %s)\n", Prefix(form).c_str(), kind, word.c_str(),
                 Join(valid).c_str());
    return UsageText(form) ? Usage(form) : 2;
}

int BadNumber(const char* form, const char* what, const std::string& word, const std::string& range)
{
    std::fprintf(stderr, "%s %s '%s' is not a number in %s\n", Prefix(form).c_str(), what, word.c_str(), range.c_str());
    return Usage(form);
}

// count is how many words the form takes. Returns 0 when there are no more, else reports the first
// extra. Example: "fault list x" has two words against a count of 1, so 'x' is reported and 2
// returned.
int ExtraWords(const char* form, const Args& args, size_t count)
{
    return args.size() > count ? Unexpected(form, args[count]) : 0;
}

// fault list | fault clear | fault WORD ...: over every model.
int CmdFault(const Args& args)
{
    if (args.empty())
        return Missing("fault", "list, clear or a model's word");
    if (args[0] == "list" || args[0] == "clear") {
        if (int bad = ExtraWords("fault", args, 1))
            return bad;
        // A list with no armed fault prints nothing.
        for (const Model& m : kModels) {
            // Clearing stops at the first model whose clear fails, leaving later models' faults
            // armed. For a list, a negative count signals failure.
            if (args[0] == "clear") {
                if (m.clearFaults && !m.clearFaults())
                    return 1;
            } else if (m.listFaults && m.listFaults() < 0) {
                return 1;
            }
        }
        return 0;
    }
    // The model's handler receives every word, its own selecting word first.
    if (const Model* m = ModelForFaultWord(args[0]))
        return m->fault(args);
    // Valid words for the message: list and clear, then every model's words in table order.
    std::vector<std::string> valid{"list", "clear"};
    for (const Model& m : kModels)
        for (const std::string& w : Words(m.faultWords))
            valid.push_back(w);
    return UnknownName("fault", "word", args[0], valid);
}

}  // namespace kx9sim

int main(int argc, char** argv)
{
    using namespace kx9sim;
    int i = 1;
    // --root is recognised only as the first argument. It is written into KX9_ROOT, overwriting an
    // inherited value, so later code reads the root from the environment alone.
    if (i < argc && std::strcmp(argv[i], "--root") == 0) {
        if (i + 1 >= argc)
            return std::fprintf(stderr, "kx9sim: missing DIR after --root\n"), Help(stderr), 2;
        setenv("KX9_ROOT", argv[i + 1], 1);
        i += 2;
    }
    // Help is answered before the root check, so it works with no root set; it takes no further
    // words.
    if (i < argc &&
        (std::strcmp(argv[i], "help") == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)) {
        if (i + 1 < argc)
            return Unexpected("help", argv[i + 1]);
        return Help(stdout);
    }
    // A failed root check ends with status 2 before any command is looked up.
    if (!plat::RequireRootPrefix("kx9sim"))
        return 2;
    if (i >= argc)
        return Help(stderr), 2;
    const std::string name = argv[i];
    Args args(argv + i + 1, argv + argc);
    // Entries without a run function are skipped, so their names end in the unknown-command
    // report.
    for (const Command& c : kCommands) {
        if (!c.run || name != c.name)
            continue;
        if (name == "create")
            return c.run(args);  // makes the unit's folder, then takes the lock itself
        if (name == "nub")
            return c.run(args);  // runs until stopped and reads only settings: no unit lock
        // A unit that does not exist yet has no lock: the command then reports the missing unit.
        std::unique_ptr<plat::sim::CUnitLock> lock;
        // The lock is declared before the call, so it is held through c.run and destroyed only
        // when main returns. A lock that cannot be taken ends with status 1 and the command never
        // runs.
        if (plat::UnitExists()) {
            lock = std::make_unique<plat::sim::CUnitLock>();
            if (!lock->Ok()) {
                std::fprintf(stderr, "kx9sim: %s\n", lock->Error().c_str());
                return 1;
            }
        }
        return c.run(args);
    }
    return UnknownName("kx9sim", "command", name, CommandNames());
}
