// kx9sim sub-commands of the I2C masters and their devices: i2c (registers, transfers, failures
// per device, the transfer log), leds (the lamps as the expanders drive them), gpi (the rear-panel
// contacts), psu (the monitor's status registers) and `fault i2c`.
#include "commands.h"

#include "platform/sim/card_model.h"
#include "platform/sim/i2c_model.h"

#include <cstdio>

namespace kx9sim {

namespace card = plat::sim::card;
namespace i2c = plat::sim::i2c;

namespace {

// Names the four modelled devices by address; any other address gets "none".
const char* DeviceName(unsigned device)
{
    switch (device) {
        case i2c::kRearPanel: return "rear-panel";
        case i2c::kStaticLEDs: return "status-leds";
        case i2c::kPWMLEDs: return "button-leds";
        case i2c::kMonitor: return "monitor";
        default: return "none";
    }
}

// A hex dump with sixteen registers per row, each row led by the offset of its first register. For
// expanders, registers 4, 5, 8, 9, 12 and 13 print "--" instead of a value.
void PrintRegisters(const uint8_t* regs, unsigned count, bool expander)
{
    for (unsigned r = 0; r < count; ++r) {
        if (r % 16 == 0)
            std::printf("  %02X:", r);
        const bool missing = expander && (r == 4 || r == 5 || r == 8 || r == 9 || r == 12 || r == 13);
        if (missing)
            std::printf(" --");
        else
            std::printf(" %02X", regs[r]);
        // A row ends after every sixteenth register or after the last one, so a short final row is
        // still terminated.
        if (r % 16 == 15 || r + 1 == count)
            std::printf("\n");
    }
}

void PrintTransfer(const i2c::Transfer& t)
{
    // "read " is padded to the width of "write" so the columns line up.
    std::printf("#%llu master %u %s 0x%02X reg 0x%02X data 0x%02X %s\n", (unsigned long long)t.seq, t.master,
                t.kind == i2c::kRead ? "read " : "write", t.device, t.reg, t.data, i2c::ResultName(t.result));
}

// Any number ParseNumber accepts is rejected above 0xFF; "0x100", for example, fails.
bool ParseByte(const std::string& text, uint8_t* value)
{
    uint64_t v = 0;
    if (!ParseNumber(text, &v) || v > 0xFF)
        return false;
    *value = uint8_t(v);
    return true;
}

}  // namespace

int CmdI2C(const Args& args)
{
    // The only word accepted is "log", which prints the whole kept log and nothing else.
    if (!args.empty() && args[0] != "log")
        return UnknownName("i2c", "form", args[0], {"log"});
    if (int bad = ExtraWords("i2c", args, 1))
        return bad;
    const bool logOnly = !args.empty();
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    i2c::I2CState& s = i2c::State(c->Shared());
    // The log is copied once and used both by the log form and by the last-sixteen list below.
    const std::vector<i2c::Transfer> log = i2c::LogSnapshot(s);
    if (logOnly) {
        for (const auto& t : log)
            PrintTransfer(t);
        return 0;
    }
    for (unsigned m = 0; m < i2c::kMasters; ++m) {
        const i2c::MasterState& ms = s.master[m];
        std::printf("master %u %s error %u%s\n", m, ms.held.load() ? "busy" : "idle", ms.error.load(),
                    ms.stuck.load() ? " (stuck)" : "");
    }
    const uint8_t devices[] = {i2c::kRearPanel, i2c::kStaticLEDs, i2c::kPWMLEDs, i2c::kMonitor};
    // Each device line shows its bus, its transfer and failure counts, and "(absent)" when the
    // absent fault hides it.
    for (uint8_t d : devices) {
        std::printf("device 0x%02X %s bus %d transfers %u failures %u%s\n", d, DeviceName(d), i2c::BusOf(d),
                    s.transfers[d].load(), s.failures[d].load(), i2c::IsAbsent(s, d) ? " (absent)" : "");
        if (i2c::IsExpander(d)) {
            uint8_t regs[i2c::kExpanderRegisters];
            for (unsigned r = 0; r < i2c::kExpanderRegisters; ++r)
                regs[r] = r <= 1 ? i2c::ExpanderPins(s, d, r) : s.expander[d - i2c::kRearPanel][r];
            PrintRegisters(regs, i2c::kExpanderRegisters, true);
        } else {
            // The monitor is the only device in the list that is not an expander, so its registers
            // print from s.monitor with no gaps.
            PrintRegisters(s.monitor, i2c::kMonitorRegisters, false);
        }
    }
    // Addresses with no bus (BusOf below zero) that still received transfers are listed, so
    // traffic to devices the unit lacks shows up.
    for (unsigned d = 0; d < 128; ++d) {
        if (i2c::BusOf(uint8_t(d)) < 0 && s.transfers[d].load() != 0)
            std::printf("device 0x%02X none transfers %u failures %u\n", d, s.transfers[d].load(),
                        s.failures[d].load());
    }
    // Shows at most the sixteen newest entries; with 40 entries, indices 24 to 39 print.
    const size_t shown = log.size() > 16 ? 16 : log.size();
    std::printf("last %zu transfers (kx9sim i2c log: all kept):\n", shown);
    for (size_t i = log.size() - shown; i < log.size(); ++i)
        PrintTransfer(log[i]);
    return 0;
}

int CmdLeds(const Args& args)
{
    if (int bad = ExtraWords("leds", args, 0))
        return bad;
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    const i2c::I2CState& s = i2c::State(c->Shared());
    // The status LEDs on ports P0-P7 of the static expander.
    static const char* const kStatus[8] = {"reference", "remote",    "proc-amp", "gpi",
                                           "output-sd", "output-hd", "input-sd", "input-hd"};
    // Each status LED is the level of one port, P0 to P7, in the order of kStatus.
    for (unsigned p = 0; p < 8; ++p)
        std::printf("%-14s %u\n", kStatus[p], i2c::PortLevel(s, i2c::kStaticLEDs, p));
    // The front identify lamp is port 10 of the static expander, and the rear one is port 7 of the
    // rear-panel expander.
    std::printf("%-14s %u\n", "identify-front", i2c::PortLevel(s, i2c::kStaticLEDs, 10));
    std::printf("%-14s %u\n", "identify-rear", i2c::PortLevel(s, i2c::kRearPanel, 7));
    // The button pairs: one intensity register of the PWM expander each, 21 the Remote button's.
    for (unsigned r = 16; r <= 21; ++r) {
        // Register r drives even port (r - 16) * 2 and the odd port after it; for example, r = 18
        // gives even port 4 and odd port 5.
        std::printf("button-%u%s odd %u even %u\n", r, r == 21 ? " (remote)" : "",
                    i2c::PortLevel(s, i2c::kPWMLEDs, (r - 16) * 2 + 1), i2c::PortLevel(s, i2c::kPWMLEDs, (r - 16) * 2));
    }
    // GPO 1 and 2 are P12 and P13 of the rear panel: on while driven low.
    std::printf("gpo1 %s\n", i2c::PortLevel(s, i2c::kRearPanel, 12) == 15 ? "on" : "off");
    // A port level of 15 counts as on, and any other level as off.
    std::printf("gpo2 %s\n", i2c::PortLevel(s, i2c::kRearPanel, 13) == 15 ? "on" : "off");
    return 0;
}

int CmdGpi(const Args& args)
{
    // With no words, the contacts are shown: bit 0 is GPI 1 and bit 1 is GPI 2, and a set bit
    // means closed.
    if (args.empty()) {
        std::unique_ptr<card::CCard> c;
        if (!OpenCard(&c))
            return 1;
        const uint32_t contacts = i2c::State(c->Shared()).contacts.load();
        std::printf("gpi1 %s\ngpi2 %s\n", (contacts & 1) ? "closed" : "open", (contacts & 2) ? "closed" : "open");
        return 0;
    }
    if (args[0] != "1" && args[0] != "2")
        return UnknownName("gpi", "input", args[0], {"1", "2"});
    if (args.size() < 2)
        return Missing("gpi", "open or closed");
    if (args[1] != "open" && args[1] != "closed")
        return UnknownName("gpi", "state", args[1], {"open", "closed"});
    if (int bad = ExtraWords("gpi", args, 2))
        return bad;
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    // Closing sets the input's bit and opening clears it, each in one atomic step that leaves the
    // other input's bit untouched.
    const uint32_t bit = args[0] == "1" ? 1 : 2;
    if (args[1] == "closed")
        i2c::State(c->Shared()).contacts.fetch_or(bit);
    else
        i2c::State(c->Shared()).contacts.fetch_and(~bit);
    return 0;
}

int CmdPsu(const Args& args)
{
    // Both status bytes are parsed before the card is opened, so bad words fail without touching
    // the card.
    uint8_t s1 = 0;
    uint8_t s2 = 0;
    if (!args.empty()) {
        if (!ParseByte(args[0], &s1))
            return BadNumber("psu", "STATUS1", args[0], "0-0xFF");
        if (args.size() < 2)
            return Missing("psu", "STATUS2");
        if (!ParseByte(args[1], &s2))
            return BadNumber("psu", "STATUS2", args[1], "0-0xFF");
        if (int bad = ExtraWords("psu", args, 2))
            return bad;
    }
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    i2c::I2CState& s = i2c::State(c->Shared());
    if (args.empty()) {
        // STATUS1 and STATUS2 are monitor registers 1 and 2.
        std::printf("status1 0x%02X\nstatus2 0x%02X\n", s.monitor[1], s.monitor[2]);
        return 0;
    }
    // Both registers are written directly into the shared state, replacing their previous values.
    s.monitor[1] = s1;
    s.monitor[2] = s2;
    return 0;
}

const char* const kI2CFaultUsage =
    "fault i2c absent ADDR | fault i2c stuck 0|1 | fault i2c busy N | fault i2c clear   "
    "(ADDR 0-0x7F, N 0-1000000)";

// args: "i2c" and the words after it.
int I2CFaultCommand(const Args& args)
{
    const char* const form = "fault i2c";
    if (args.size() < 2)
        return Missing(form, "absent, stuck, busy or clear");
    const std::string& what = args[1];
    uint64_t value = 0;
    if (what == "absent" || what == "stuck" || what == "busy") {
        // Each form has its own upper limit: an absent ADDR up to 0x7F, the stuck master 0 or 1,
        // and busy polls up to 1000000.
        const uint64_t max = what == "absent" ? 0x7F : what == "stuck" ? 1 : 1000000;
        const char* range = what == "absent" ? "0-0x7F" : what == "stuck" ? "0-1" : "0-1000000";
        if (args.size() < 3)
            return Missing(form, what == "absent" ? "ADDR" : what == "stuck" ? "the master" : "N");
        if (!ParseNumberUpTo(args[2], max, &value))
            return BadNumber(form, what == "absent" ? "ADDR" : what == "stuck" ? "master" : "N", args[2], range);
    } else if (what != "clear") {
        return UnknownName(form, "fault", what, {"absent", "stuck", "busy", "clear"});
    }
    // clear takes two words and every other form takes three.
    if (int bad = ExtraWords(form, args, what == "clear" ? 2 : 3))
        return bad;
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    i2c::I2CState& s = i2c::State(c->Shared());
    // absent and stuck only ever turn a fault on; the only way to undo them is clear, through
    // ClearFaults.
    if (what == "clear")
        i2c::ClearFaults(s);
    else if (what == "absent")
        i2c::SetAbsent(s, uint8_t(value), true);
    else if (what == "stuck")
        s.master[value].stuck.store(1);
    else
        s.busyPolls.store(uint32_t(value));
    return 0;
}

// Returns the number of fault lines printed, or -1 when the card cannot be opened.
int I2CFaultList()
{
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return -1;
    const i2c::I2CState& s = i2c::State(c->Shared());
    int listed = 0;
    // Scans all 128 seven-bit addresses, printing one line for each device marked absent.
    for (unsigned d = 0; d < 128; ++d)
        if (i2c::IsAbsent(s, uint8_t(d)) && ++listed)
            std::printf("i2c absent 0x%02X\n", d);
    for (unsigned m = 0; m < i2c::kMasters; ++m)
        if (s.master[m].stuck.load() && ++listed)
            std::printf("i2c stuck %u\n", m);
    if (s.busyPolls.load() && ++listed)
        std::printf("i2c busy %u\n", s.busyPolls.load());
    return listed;
}

// Clears every I2C fault through ClearFaults and reports false only when the card cannot be
// opened.
bool I2CFaultClear()
{
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return false;
    i2c::ClearFaults(i2c::State(c->Shared()));
    return true;
}

}  // namespace kx9sim
