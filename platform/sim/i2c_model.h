// The FPGA's two I2C masters and the devices on their buses, behind card registers 90-94.
//
//   register 90: bits 0/1 write/read go of master 0, bit 2 busy, bit 3 error; bits 4-7 the same
//                for master 1
//   register 91/93: bits 0-7 device address, bits 8-15 register number (master 0/1)
//   register 92/94: bits 0-7 the byte to write, bits 8-15 the byte read (master 0/1)
//
// A store that raises a go bit runs the transfer at once on the addressed device and drops the go
// bit again. Busy reads 1 on the first load of register 90 after a go (or on the first N with the
// busy fault); error holds the result of the master's last transfer until its next go. Busy and
// error are the model's own: whatever a read-modify-write of the software stores in those bits is
// ignored. A stuck master keeps busy (and its go bit) until the software drops the go bit, which
// aborts the transfer with the error bit set.
//
// Master 0's bus carries the rear-panel expander (0x20) and the power-supply and temperature
// monitor (0x28); master 1's bus the two front-panel LED expanders (0x21, 0x22). An address that no
// device on the master's bus answers, or a register the device lacks, ends the transfer with error.
//
// The expanders follow the MAX7313's register map: 0/1 input levels (read only: the pins),
// 2/3 outputs (blink phase 0), 6/7 port configuration (1 = input, 0xFF at power-up), 10/11 outputs
// of blink phase 1, 14 master and O16 intensity, 15 configuration, 16-23 port intensities (high
// nibble the odd port). Registers 4, 5, 8, 9, 12, 13 and above 23 do not exist. An output port
// driven 0 pulls its pin low; the rear panel's GPI contacts pull P8 (GPI 1) and P9 (GPI 2) low
// while closed. The monitor has 64 registers; 1 and 2 are its status registers (set from outside),
// 1, 2 and 0x20-0x29 read only.
//
// The state lives in the card's shared file, so every process of the unit sees the same buses.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace plat::sim::card {
class CCard;
struct CardShared;
}  // namespace plat::sim::card

namespace plat::sim::i2c {

constexpr unsigned kMasters = 2;
constexpr uint8_t kRearPanel = 0x20;
constexpr uint8_t kStaticLEDs = 0x21;
constexpr uint8_t kPWMLEDs = 0x22;
constexpr uint8_t kMonitor = 0x28;
constexpr unsigned kExpanderRegisters = 24;
constexpr unsigned kMonitorRegisters = 64;
constexpr unsigned kLogEntries = 128;

enum Kind : uint8_t { kWrite = 0, kRead = 1 };
enum Result : uint8_t { kOk = 0, kAbsent, kNoRegister, kAborted };

struct MasterState {
    std::atomic<uint32_t> busyLoads;  // loads of register 90 that still read busy
    std::atomic<uint32_t> error;      // result of the last transfer
    std::atomic<uint32_t> stuck;      // fault: busy until the go bit drops
    std::atomic<uint32_t> held;       // a transfer held by the stuck master: 1 + Kind
};

struct LogEntry {
    std::atomic<uint64_t> seq;  // 1 + index in the whole log; 0 while being written
    uint8_t master, kind, device, reg, data, result;
};

struct I2CState {
    uint32_t magic;
    MasterState master[kMasters];
    std::atomic<uint32_t> busyPolls;          // fault: every transfer reads busy on this many loads (0: one)
    std::atomic<uint32_t> absent[4];          // fault: bitmap of the 128 addresses that do not answer
    uint8_t expander[3][kExpanderRegisters];  // 0x20, 0x21, 0x22
    std::atomic<uint32_t> contacts;           // bit 0: GPI 1 closed, bit 1: GPI 2 closed
    uint8_t monitor[kMonitorRegisters];
    std::atomic<uint32_t> transfers[128];
    std::atomic<uint32_t> failures[128];
    std::atomic<uint64_t> logNext;
    LogEntry log[kLogEntries];
};

// The model's state inside the card's control block.
I2CState& State(card::CardShared& shared);
// Power-up state: run when the card is created.
void PowerUp(card::CardShared& shared);
// Installs the register-90 hooks; run by the card model once per process.
void InstallHooks();

// Which master's bus a device sits on; -1 for no device of the unit.
int BusOf(uint8_t device);
bool IsExpander(uint8_t device);
// The expander's input register 0 or 1 as the pins read now.
uint8_t ExpanderPins(const I2CState& s, uint8_t device, unsigned half);
// The lit level 0-15 of one expander port as the chip drives it.
unsigned PortLevel(const I2CState& s, uint8_t device, unsigned port);

// Faults.
void SetAbsent(I2CState& s, uint8_t device, bool absent);
bool IsAbsent(const I2CState& s, uint8_t device);
void ClearFaults(I2CState& s);
bool AnyFault(const I2CState& s);

struct Transfer {
    uint64_t seq;
    unsigned master, kind, device, reg, data, result;
};
std::vector<Transfer> LogSnapshot(const I2CState& s);
const char* ResultName(unsigned result);

}  // namespace plat::sim::i2c
