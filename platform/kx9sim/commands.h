// The control tool's sub-commands. Each device model adds its own in a source file of its own and
// one line in the table of main.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::sim::card {
class CCard;
}

namespace kx9sim {

using Args = std::vector<std::string>;  // the words after the sub-command's name

struct Command {
    const char* name;
    const char* usage;                    // one line per form, printed by `kx9sim help`
    int (*run)(const Args& args);         // exit status: 0 done, 1 failed, 2 bad usage
};

// The simulated NOR flash (flash.cpp): `flash ...`, and the words after `fault flash`.
int FlashCommand(const Args& args);
int FlashFaultCommand(const Args& args);
extern const char* const kFlashFaultUsage;
// Part of `create`: an erased flash chip; false after printing why.
bool CreateFlash();

// Numbers in decimal or 0x hex; false on anything else or overflow.
bool ParseNumber(const std::string& text, uint64_t* value);
// Prints a usage error for the command and returns 2.
int Usage(const char* command);

// Card model (card_commands.cpp).
// Maps the unit's card for a command; false after printing why (no unit, damaged state).
bool OpenCard(std::unique_ptr<plat::sim::card::CCard>* out);
int CmdCreate(const Args& args);
int CmdReg(const Args& args);
int CmdIrq(const Args& args);
int CmdFault(const Args& args);
int CmdLog(const Args& args);

// Input signals (cmd_input.cpp): `input PORT FORMAT|none`.
int CmdInput(const Args& args);
// The analog input's connectors through the ADC model, and caption data (cmd_analog.cpp):
// `input composite|svideo|component FORMAT|none`, `input captions on|off`.
int CmdAnalogInput(const Args& args);
void DetachAnalogModel();
// Prints a format error of InputStatusField (with the known formats for an unknown one); returns 2.
int InputFormatError(const std::string& error);

// FPGA program model (cmd_fpga.cpp): `fpga`, and the words after `fault fpga`.
int CmdFpga(const Args& args);
int FpgaFaultCommand(const Args& args);

// The CPLD and its flash (cmd_cpld.cpp): `cpld`, the words after `fault cpld`, and the part of
// `create` that makes the CPLD flash and seeds the unit's four images (slots 0-3 and bitfiles).
int CmdCpld(const Args& args);
int CpldFaultCommand(const Args& args);
bool CreateCpld();

// Stand-in programs (cmd_programs.cpp): `programs` (the run log), the words after `fault
// fpgaloadd`, and the part of `create` that installs the stand-in by each role's name.
int CmdPrograms(const Args& args);
int FpgaloaddFaultCommand(const Args& args);
bool InstallStandins();
// Front-panel display (cmd_display.cpp): `display [log]`, the words after `fault display`, and
// the blank display of `create`.
int CmdDisplay(const Args& args);
int DisplayFaultCommand(const Args& args);
bool CreateDisplay();
void DisplayFaultList();    // part of `fault list`
void DisplayFaultClear();   // part of `fault clear`
// Network settings (cmd_net.cpp) and the DHCP server the unit finds (cmd_dhcp.cpp).
int CmdNet(const Args& args);
int CmdDhcp(const Args& args);

}  // namespace kx9sim

namespace kx9sim {
// I2C masters and devices (cmd_i2c.cpp): `i2c`, `leds`, `gpi`, `psu`, and the words after `fault i2c`.
int CmdI2C(const Args& args);
int CmdLeds(const Args& args);
int CmdGpi(const Args& args);
int CmdPsu(const Args& args);
int I2CFaultCommand(const Args& args);
void I2CFaultList(plat::sim::card::CCard& card);
void I2CFaultClear(plat::sim::card::CCard& card);

// The front-panel byte (cmd_panel.cpp): `alarm`.
int CmdAlarm(const Args& args);
}  // namespace kx9sim
