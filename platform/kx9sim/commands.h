// The control tool's sub-commands and device models. Each device model adds its own commands in a
// source file of its own (cmd_<model>.cpp) and registers them with one line in the tables of
// main.cpp: kCommands for a sub-command, kModels for the files a fresh unit gets and for its faults.
//
// Conventions every command keeps:
//   - exit status 0 done, 1 failed (no unit, a damaged state file, no space), 2 bad usage (an
//     unknown word, a missing or extra word, a number that is not one or out of its range);
//   - every usage error names the bad word (and, for a name, lists the valid ones), then prints the
//     command's usage line: use the helpers below;
//   - numbers are strict (ParseNumber): decimal or 0x hex, nothing before or after;
//   - every command but `help` runs under the unit lock (main.cpp), so its read-modify-writes of
//     the unit's state never interleave with another kx9sim's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::sim {
class CUnitBuilder;
}
namespace plat::sim::card {
class CCard;
}

namespace kx9sim {

using Args = std::vector<std::string>;  // the words after the sub-command's name

struct Command {
    const char* name;
    const char* usage;             // its forms, printed by `kx9sim help` and usage errors
    int (*run)(const Args& args);  // exit status: 0 done, 1 failed, 2 bad usage
};

// A device model of the unit as the tool sees it (one line in kModels of main.cpp).
struct Model {
    const char* name;
    // Adds the model's state files to a fresh unit (`create`); null when it has none. False after
    // putting the reason in *error.
    bool (*create)(plat::sim::CUnitBuilder& unit, std::string* error);
    // The words after `fault` that arm the model's faults, blank-separated ("" when it has none),
    // its fault forms for help and usage errors, and the command that arms them: it gets the words
    // from the model's word on ("flash program 3 ...").
    const char* faultWords;
    const char* faultUsage;
    int (*fault)(const Args& args);
    // Prints one line per armed fault and returns how many (-1 after printing an error).
    int (*listFaults)();
    // Disarms every fault of the model; false after printing an error.
    bool (*clearFaults)();
};

// Numbers in decimal or 0x hex, nothing else around them; false on anything else or overflow.
bool ParseNumber(const std::string& text, uint64_t* value);
// A number up to `max`; false on anything else.
bool ParseNumberUpTo(const std::string& text, uint64_t max, uint64_t* value);
bool ParseU32(const std::string& text, uint32_t* value);

// Usage errors: each prints its message and the usage of `form` ("reg", "fault flash", ...) and
// returns 2.
int Usage(const char* form);                                // usage line only
int Missing(const char* form, const char* what);            // "missing WHAT"
int Unexpected(const char* form, const std::string& word);  // "unexpected word 'W'"
int UnknownName(const char* form, const char* kind, const std::string& word,
                const std::vector<std::string>& valid);  // "unknown KIND 'W' (one of: ...)"
int BadNumber(const char* form, const char* what, const std::string& word,
              const std::string& range);  // "WHAT 'W' is not a number in RANGE"
// Refuses words beyond the first `count`: 2 after naming the first extra one, else 0.
int ExtraWords(const char* form, const Args& args, size_t count);

// Card model (card_commands.cpp).
// Maps the unit's card for a command; false after printing why (no unit, damaged state).
bool OpenCard(std::unique_ptr<plat::sim::card::CCard>* out);
int CmdCreate(const Args& args);
int CmdReg(const Args& args);
int CmdIrq(const Args& args);
int CmdFrames(const Args& args);
int CmdClock(const Args& args);

// The whole unit (cmd_remove.cpp): `remove` stops its programs, removes its queues and its folder.
int CmdRemove(const Args& args);
int CmdFault(const Args& args);
int CmdLog(const Args& args);
bool CardCreate(plat::sim::CUnitBuilder& unit, std::string* error);
extern const char* const kCardFaultUsage;
int CardFault(const Args& args);
int CardFaultList();
bool CardFaultClear();

// The simulated NOR flash (flash.cpp): `flash ...`, and `fault flash ...`.
int FlashCommand(const Args& args);
bool FlashCreateFiles(plat::sim::CUnitBuilder& unit, std::string* error);
extern const char* const kFlashFaultUsage;
int FlashFaultCommand(const Args& args);
int FlashFaultList();
bool FlashFaultClear();

// Input signals (cmd_input.cpp): `input PORT FORMAT|none`.
int CmdInput(const Args& args);
// The AFD received with the input (cmd_afd.cpp): `input afd CODE [ASPECT] | none`.
int CmdInputAFD(const Args& args);
// The analog input's connectors through the ADC model, and caption data (cmd_analog.cpp):
// `input composite|svideo|component FORMAT|none`, `input captions on|off` (args[0] is the
// connector or "captions").
int CmdAnalogInput(const Args& args);
// `input analog` writes register 81 itself: the ADC model steps aside.
void DetachAnalogModel(plat::sim::card::CCard& card);
// A format InputStatusField refused (its message in `error`): a usage error, exit status 2.
int InputFormatError(const std::string& format, const std::string& error);

// FPGA program model (cmd_fpga.cpp): `fpga`, and `fault fpga ...`.
int CmdFpga(const Args& args);
extern const char* const kFpgaFaultUsage;
int FpgaFaultCommand(const Args& args);
int FpgaFaultList();
bool FpgaFaultClear();

// I2C masters and devices (cmd_i2c.cpp): `i2c`, `leds`, `gpi`, `psu`, and `fault i2c ...`.
int CmdI2C(const Args& args);
int CmdLeds(const Args& args);
int CmdGpi(const Args& args);
int CmdPsu(const Args& args);
extern const char* const kI2CFaultUsage;
int I2CFaultCommand(const Args& args);
int I2CFaultList();
bool I2CFaultClear();

// The front-panel byte (cmd_panel.cpp): `alarm`, `press`, and its state file in a fresh unit.
int CmdAlarm(const Args& args);
int CmdPress(const Args& args);
bool PanelCreateFiles(plat::sim::CUnitBuilder& unit, std::string* error);

// The CPLD and its flash (cmd_cpld.cpp): `cpld`, `fault cpld ...`, and the part of `create` that
// makes the CPLD flash and seeds the unit's four images (slots 0-3 and bitfiles).
int CmdCpld(const Args& args);
bool CpldCreate(plat::sim::CUnitBuilder& unit, std::string* error);
extern const char* const kCpldFaultUsage;
int CpldFaultCommand(const Args& args);
int CpldFaultList();
bool CpldFaultClear();

// Network settings (cmd_net.cpp) and the DHCP server the unit finds (cmd_dhcp.cpp).
int CmdNet(const Args& args);
int CmdNub(const Args& args);
int CmdDhcp(const Args& args);
bool NetCreate(plat::sim::CUnitBuilder& unit, std::string* error);
bool DhcpCreate(plat::sim::CUnitBuilder& unit, std::string* error);

// Firmware regions of the NOR flash (cmd_firmware.cpp): `firmware`.
int CmdFirmware(const Args& args);

// The registered models (main.cpp).
const std::vector<Model>& Models();

// Stand-in programs (cmd_programs.cpp): `programs` (the run log), `fault fpgaloadd ...`, and the
// part of `create` that installs the stand-in by each role's name.
int CmdPrograms(const Args& args);
bool StandinCreate(plat::sim::CUnitBuilder& unit, std::string* error);
extern const char* const kFpgaloaddFaultUsage;
int FpgaloaddFaultCommand(const Args& args);
int FpgaloaddFaultList();
bool FpgaloaddFaultClear();

// Front-panel display (cmd_display.cpp): `display [log]`, `fault display ...`, and the blank
// display of `create`.
int CmdDisplay(const Args& args);
bool DisplayCreateFiles(plat::sim::CUnitBuilder& unit, std::string* error);
extern const char* const kDisplayFaultUsage;
int DisplayFaultCommand(const Args& args);
int DisplayFaultList();
bool DisplayFaultClear();

}  // namespace kx9sim
