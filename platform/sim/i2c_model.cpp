/*
 * Models the two I2C masters behind register 90: a load hook rebuilds the busy and error bits from
 * shared per-master state, and a store hook spots rising go bits, runs the transfer against the
 * expander or monitor register arrays, writes a read byte back into the master's data register and
 * logs it. All state sits in the card's shared block and is reached through State, which powers it
 * up when the magic is missing. A stuck master parks its transfer in held instead of running it,
 * until a store drops its go bits. The log is a ring whose entries carry a sequence number, so
 * readers can skip entries that are being rewritten.
 */
#include "platform/sim/i2c_model.h"

#include "platform/sim/card_model.h"

#include <algorithm>
#include <cstring>

namespace plat::sim::i2c {

namespace card = plat::sim::card;

// The state is laid over the card's raw i2cModel bytes by reinterpret_cast, so it must fit there
// and need no stricter alignment than 8.
static_assert(sizeof(I2CState) <= sizeof(card::CardShared::i2cModel), "I2C state must fit its room");
static_assert(alignof(I2CState) <= 8);

namespace {

constexpr uint32_t kMagic = 0x4B583249;  // "KX2I"
constexpr unsigned kControl = 90;
constexpr uint32_t kModelBits = 0xCC;  // busy and error of both masters

// Register-90 bits of one master.
struct MasterBits {
    uint32_t writeGo, readGo, busy, error;
    unsigned addressReg, dataReg;
};
// Indexed by master number; master 1's bits are master 0's shifted left by four, so busy and error
// of both give 0x4|0x8|0x40|0x80 = 0xCC, the kModelBits mask.
constexpr MasterBits kBits[kMasters] = {{0x1, 0x2, 0x4, 0x8, 91, 92}, {0x10, 0x20, 0x40, 0x80, 93, 94}};

// Registers 4, 5, 8, 9, 12 and 13 are gaps in the map, and anything at or above 24 is out of
// range; a transfer naming either ends with kNoRegister.
bool ExpanderHasRegister(unsigned reg)
{
    if (reg >= kExpanderRegisters)
        return false;
    switch (reg) {
        case 4:
        case 5:
        case 8:
        case 9:
        case 12:
        case 13: return false;
        default: return true;
    }
}

// A write to these registers is dropped silently, and the transfer still reports kOk.
bool MonitorReadOnly(unsigned reg) { return reg == 1 || reg == 2 || (reg >= 0x20 && reg <= 0x29); }

// Precondition: device is an expander address 0x20-0x22; the subtraction maps 0x21 to row 1.
uint8_t* ExpanderRegs(I2CState& s, uint8_t device) { return s.expander[device - kRearPanel]; }

// Checks run in order: the device must sit on this master's bus and must not be marked absent
// (kAbsent), then the register must exist (kNoRegister). read is only written on success.
Result Execute(I2CState& s, unsigned master, unsigned kind, uint8_t device, unsigned reg, uint8_t data, uint8_t* read)
{
    if (BusOf(device) != int(master) || IsAbsent(s, device))
        return kAbsent;
    if (IsExpander(device)) {
        if (!ExpanderHasRegister(reg))
            return kNoRegister;
        uint8_t* regs = ExpanderRegs(s, device);
        // Expander registers 0 and 1 are computed from the pins, never taken from the stored
        // array.
        if (kind == kRead)
            *read = reg <= 1 ? ExpanderPins(s, device, reg) : regs[reg];
        else if (reg > 1)
            regs[reg] = data;  // the input registers ignore writes
        return kOk;
    }
    // the monitor
    if (reg >= kMonitorRegisters)
        return kNoRegister;
    if (kind == kRead)
        *read = s.monitor[reg];
    else if (!MonitorReadOnly(reg))
        s.monitor[reg] = data;
    return kOk;
}

void Log(I2CState& s, unsigned master, unsigned kind, uint8_t device, unsigned reg, uint8_t data, Result result)
{
    // fetch_add gives each entry its own index, even across processes; the slot is the index mod
    // 128, so index 130 overwrites slot 2.
    const uint64_t index = s.logNext.fetch_add(1);
    LogEntry& e = s.log[index % kLogEntries];
    // seq is zeroed before the fields change and set to index + 1 with release afterwards, so
    // LogSnapshot's acquire load can tell a finished entry from one in progress.
    e.seq.store(0);
    e.master = uint8_t(master);
    e.kind = uint8_t(kind);
    e.device = device;
    e.reg = uint8_t(reg);
    e.data = data;
    e.result = result;
    e.seq.store(index + 1, std::memory_order_release);
    // The counters have 128 slots; masking with 0x7F keeps any address byte inside them.
    s.transfers[device & 0x7F].fetch_add(1);
    if (result != kOk)
        s.failures[device & 0x7F].fetch_add(1);
}

// Runs one transfer of a master: the device and register from its address register, the byte to
// write from its data register; a read's byte lands in bits 8-15 of the data register (0xFF, the
// idle bus, when nothing answered).
void Run(card::CCard& c, I2CState& s, unsigned m, unsigned kind)
{
    const uint32_t address = *c.RegisterWord(kBits[m].addressReg);
    volatile uint32_t* dataWord = c.RegisterWord(kBits[m].dataReg);
    // Example: an address word of 0x0620 targets register 6 of the rear-panel expander.
    const uint8_t device = uint8_t(address & 0xFF);
    const unsigned reg = (address >> 8) & 0xFF;
    const uint8_t data = uint8_t(*dataWord & 0xFF);
    uint8_t read = 0xFF;
    const Result result = Execute(s, m, kind, device, reg, data, &read);
    if (kind == kRead)
        *dataWord = (*dataWord & ~uint32_t(0xFF00)) | (uint32_t(result == kOk ? read : 0xFF) << 8);
    s.master[m].error.store(result != kOk);
    // A read logs the byte read (0xFF when nothing answered), a write the byte sent.
    Log(s, m, kind, device, reg, kind == kRead ? read : data, result);
}

// Each load keeps the stored word apart from bits 2, 3, 6 and 7, which it rebuilds. A held
// transfer reads busy without spending busyLoads. Otherwise the compare-exchange loop takes one
// from busyLoads, reloading left whenever it fails, so concurrent loaders never drive it below
// zero: a busyLoads of 1 makes exactly one load read busy.
uint32_t ControlLoad(card::CCard& c, unsigned reg, uint32_t stored)
{
    (void)reg;
    I2CState& s = State(c.Shared());
    uint32_t word = stored & ~kModelBits;
    for (unsigned m = 0; m < kMasters; ++m) {
        MasterState& ms = s.master[m];
        bool busy = ms.held.load() != 0;
        uint32_t left = ms.busyLoads.load();
        while (!busy && left > 0) {
            if (ms.busyLoads.compare_exchange_weak(left, left - 1))
                busy = true;
        }
        if (busy)
            word |= kBits[m].busy;
        if (ms.error.load())
            word |= kBits[m].error;
    }
    return word;
}

void ControlStore(card::CCard& c, unsigned reg, uint32_t value, uint32_t previous)
{
    I2CState& s = State(c.Shared());
    uint32_t word = value & ~kModelBits;
    for (unsigned m = 0; m < kMasters; ++m) {
        const MasterBits& b = kBits[m];
        MasterState& ms = s.master[m];
        const uint32_t go = b.writeGo | b.readGo;
        // While a stuck master holds a transfer, any store that keeps either go bit leaves it
        // held; clearing both aborts it, logged with the held kind (held - 1) and data 0.
        if (ms.held.load() != 0) {
            if ((word & go) == 0) {
                // The software gave up on the stuck transfer.
                const uint32_t address = *c.RegisterWord(b.addressReg);
                Log(s, m, ms.held.load() - 1, uint8_t(address & 0xFF), (address >> 8) & 0xFF, 0, kAborted);
                ms.held.store(0);
                ms.error.store(1);
            }
            continue;
        }
        // Only a 0 to 1 change against the previous word starts a transfer; storing a go bit that
        // is already set does nothing.
        const uint32_t raised = word & go & ~(previous & go);
        if (raised == 0)
            continue;
        // If both go bits rise in one store, the write wins.
        const unsigned kind = (raised & b.writeGo) ? kWrite : kRead;
        if (ms.stuck.load()) {
            ms.held.store(1 + kind);
            ms.error.store(0);
            // The chosen go bit stays set in the stored word, so the software sees it up together
            // with busy.
            word = (word & ~go) | (kind == kWrite ? b.writeGo : b.readGo);
            continue;
        }
        Run(c, s, m, kind);
        // Even with busyPolls at 0, std::max keeps one busy load after the transfer.
        ms.busyLoads.store(std::max(1u, s.busyPolls.load()));
        word &= ~go;  // the master drops its go bit once the transfer is over
    }
    *c.RegisterWord(reg) = word;
}

}  // namespace

I2CState& State(card::CardShared& shared)
{
    auto& s = *reinterpret_cast<I2CState*>(shared.i2cModel);
    if (s.magic != kMagic)
        PowerUp(shared);  // a card made before the buses were modelled
    return s;
}

// Resets the three expanders, the monitor, the contacts and the faults, then sets the magic last;
// the log, the counters and each master's busyLoads, error and held keep their values.
void PowerUp(card::CardShared& shared)
{
    auto& s = *reinterpret_cast<I2CState*>(shared.i2cModel);
    for (auto& regs : s.expander) {
        std::memset(regs, 0, kExpanderRegisters);
        regs[2] = regs[3] = 0xFF;  // outputs high (high impedance)
        regs[6] = regs[7] = 0xFF;  // every port an input
        regs[10] = regs[11] = 0xFF;
        // Register 14's high nibble is 0, which PortLevel reads as no PWM.
        regs[14] = 0x0F;
        for (unsigned r = 16; r < kExpanderRegisters; ++r)
            regs[r] = 0x0F;
    }
    std::memset(s.monitor, 0, sizeof s.monitor);
    s.contacts.store(0);
    ClearFaults(s);
    s.magic = kMagic;
}

void InstallHooks() { card::SetRegisterHooks(kControl, ControlLoad, ControlStore); }

int BusOf(uint8_t device)
{
    switch (device) {
        case kRearPanel:
        case kMonitor: return 0;
        case kStaticLEDs:
        case kPWMLEDs: return 1;
        default: return -1;
    }
}

bool IsExpander(uint8_t device) { return device >= kRearPanel && device <= kPWMLEDs; }

// A pin reads high only when it is an input or a driven-high output and nothing outside pulls it
// low: config 0x00 with output 0xFE gives 0xFE. On the rear panel's upper half, contact bits 0 and
// 1 clear pin bits 0 and 1.
uint8_t ExpanderPins(const I2CState& s, uint8_t device, unsigned half)
{
    const uint8_t* regs = s.expander[device - kRearPanel];
    const uint8_t config = regs[6 + half];
    const uint8_t output = regs[2 + half];
    uint8_t outside = 0xFF;  // pulled up
    if (device == kRearPanel && half == 1)
        outside = uint8_t(~(s.contacts.load() & 0x3));  // a closed contact pulls P8 or P9 low
    return uint8_t((config | output) & outside);
}

// Example: port 5 driven high, with register 14's high nibble non-zero, uses register 16 + 5/2 =
// 18 and its high nibble; a nibble of 3 gives level 12.
unsigned PortLevel(const I2CState& s, uint8_t device, unsigned port)
{
    const uint8_t* regs = s.expander[device - kRearPanel];
    const unsigned half = port / 8;
    const uint8_t bit = uint8_t(1u << (port % 8));
    if (regs[6 + half] & bit)
        return 0;  // an input drives nothing
    if (!(regs[2 + half] & bit))
        return 15;  // driven low: fully lit
    if ((regs[14] >> 4) == 0)
        return 0;  // no PWM: a high output is dark
    const uint8_t intensity = regs[16 + port / 2];
    const unsigned nibble = (port & 1) ? intensity >> 4 : intensity & 0xF;
    return 15 - nibble;
}

void SetAbsent(I2CState& s, uint8_t device, bool absent)
{
    // The word is (device & 0x7F)/32 and the bit is device % 32, so 0x28 maps to word 1, bit 8.
    const uint32_t bit = 1u << (device % 32);
    if (absent)
        s.absent[(device & 0x7F) / 32].fetch_or(bit);
    else
        s.absent[(device & 0x7F) / 32].fetch_and(~bit);
}

bool IsAbsent(const I2CState& s, uint8_t device)
{
    return (s.absent[(device & 0x7F) / 32].load() >> (device % 32)) & 1;
}

// Clearing stuck does not release a transfer already held; it stays held until a store drops its
// go bits.
void ClearFaults(I2CState& s)
{
    for (auto& a : s.absent)
        a.store(0);
    s.busyPolls.store(0);
    for (auto& m : s.master)
        m.stuck.store(0);
}

bool AnyFault(const I2CState& s)
{
    for (const auto& a : s.absent)
        if (a.load())
            return true;
    return s.busyPolls.load() || s.master[0].stuck.load() || s.master[1].stuck.load();
}

std::vector<Transfer> LogSnapshot(const I2CState& s)
{
    std::vector<Transfer> out;
    const uint64_t next = s.logNext.load();
    // Only the last 128 indices can still be in the ring. An entry whose seq is not i + 1 is being
    // written or was overwritten by a later index, and it is skipped.
    const uint64_t first = next > kLogEntries ? next - kLogEntries : 0;
    for (uint64_t i = first; i < next; ++i) {
        const LogEntry& e = s.log[i % kLogEntries];
        if (e.seq.load(std::memory_order_acquire) != i + 1)
            continue;
        out.push_back({i + 1, e.master, e.kind, e.device, e.reg, e.data, e.result});
    }
    return out;
}

const char* ResultName(unsigned result)
{
    switch (result) {
        case kOk: return "ok";
        case kAbsent: return "no-answer";
        case kNoRegister: return "no-register";
        case kAborted: return "aborted";
        default: return "?";
    }
}

}  // namespace plat::sim::i2c
