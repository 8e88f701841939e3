/*
 * Runs single-register I2C transfers on the card's two I2C masters. Run picks a master's row of
 * card accessors by device address, writes the address, the register and (for a write) the data
 * byte, and raises the go bit. It then polls busy, drops go, checks the error bit and, for a read,
 * fetches the byte. The set and get wrappers add a printed message on failure, the probe waits a
 * short fixed time instead of polling, and WriteRegisterTable sends a table's rows through the
 * shared bus.
 */
#include "child/kx9/features/i2c_bus.h"

#include "platform/clock.h"

#include <cstdio>

namespace {

using Setter = bool (CQRB6Card::*)(ULWord);
using Getter = bool (CQRB6Card::*)(ULWord*);

// The register fields of one master.
struct MasterFields {
    // Setters in the order Run uses them; the two go setters are alternatives chosen by the
    // transfer kind.
    Setter address, reg, data, writeGo, readGo;
    Getter busy, error, readData;
    // Spin length between busy polls of a write on this master: 450 µs on master 0, 350 µs on
    // master 1.
    uint64_t writePollNs;
};

// Indexed by SelectMaster: row 0 is master 0, row 1 is master 1.
const MasterFields kMasters[2] = {
    {&CQRB6Card::SetI2CMaster0DeviceAddress, &CQRB6Card::SetI2CMaster0RegisterNumber,
     &CQRB6Card::SetI2CMaster0WriteData, &CQRB6Card::SetI2CMaster0WriteGo, &CQRB6Card::SetI2CMaster0ReadGo,
     static_cast<Getter>(&CQRB6Card::GetI2CMaster0Busy), static_cast<Getter>(&CQRB6Card::GetI2CMaster0Error),
     static_cast<Getter>(&CQRB6Card::GetI2CMaster0ReadData), 450000},
    {&CQRB6Card::SetI2CMaster1DeviceAddress, &CQRB6Card::SetI2CMaster1RegisterNumber,
     &CQRB6Card::SetI2CMaster1WriteData, &CQRB6Card::SetI2CMaster1WriteGo, &CQRB6Card::SetI2CMaster1ReadGo,
     static_cast<Getter>(&CQRB6Card::GetI2CMaster1Busy), static_cast<Getter>(&CQRB6Card::GetI2CMaster1Error),
     static_cast<Getter>(&CQRB6Card::GetI2CMaster1ReadData), 350000},
};
constexpr uint64_t kReadPollNs = 350000;
constexpr uint64_t kProbeSleepNs = 350000;

}  // namespace

// Only 33 and 34 (0x21, 0x22) give 1; for example 32 (0x20) and 40 (0x28) give 0.
int CI2CBus::SelectMaster(ULWord device) { return (device >= 33 && device < 35) ? 1 : 0; }

void CI2CBus::SleepNanoseconds(uint64_t n) { plat::SleepNs(n); }

// Rounds n down to whole microseconds, so 1500 ns spins 1000 ns and anything under 1000 spins 0.
void CI2CBus::BusyWait(uint64_t n) { plat::SpinNs(n / 1000 * 1000); }

// One transfer on the device's master. Every field is written on its own (a read-modify-write of
// its register). A field the card handle cannot read or write fails the transfer, and so does a
// master still busy after kBusyLimitNs: its go bit is dropped so the master is idle for the next.
bool CI2CBus::Run(Transfer kind, ULWord device, ULWord reg, ULWord value, uint8_t* byte)
{
    // Dereferences the shared objects without a null check, so the bus's shared card object must
    // exist whenever a transfer runs.
    CQRB6Card& card = *CFeatureShared<FeatureCardOnly, CI2CBus>::Objects()->card;
    const MasterFields& m = kMasters[SelectMaster(device)];
    const Setter go = kind == kRead ? m.readGo : m.writeGo;
    // Short-circuits: after a failed field write, the later fields and the go bit are never
    // written.
    bool ok = (card.*m.address)(device) && (card.*m.reg)(reg);
    if (ok && kind != kRead)
        ok = (card.*m.data)(value & 0xFF);
    ok = ok && (card.*go)(1);

    // Starts at 1 so that a busy read that never happens or fails counts as still busy and fails
    // the transfer.
    ULWord busy = 1;
    bool busyRead = ok && (card.*m.busy)(&busy);
    // A probe reads busy right after go, sleeps 350 µs, and only rereads after a second 350 µs
    // sleep if that first read saw busy, so it waits 350 or 700 µs in all.
    if (kind == kProbe) {
        SleepNanoseconds(kProbeSleepNs);
        if (busyRead && busy) {
            SleepNanoseconds(kProbeSleepNs);
            busyRead = (card.*m.busy)(&busy);
        }
    } else {
        const uint64_t pollNs = kind == kRead ? kReadPollNs : m.writePollNs;
        const uint64_t start = plat::MonotonicNs();
        // Stops on a failed busy read, on idle, or once 10 ms have passed; since each pass spins
        // pollNs first, the last poll can land up to one interval past the limit.
        while (busyRead && busy && plat::MonotonicNs() - start < kBusyLimitNs) {
            BusyWait(pollNs);
            busyRead = (card.*m.busy)(&busy);
        }
    }
    ok = ok && busyRead && !busy;
    // Go is dropped on every path, even when setup or polling failed, so the master is left idle.
    const bool dropped = (card.*go)(0);
    // Starts at 1 so a failed error read fails the transfer.
    ULWord error = 1;
    ok = ok && dropped && (card.*m.error)(&error) && error == 0;
    ULWord data = 0;
    // The byte is fetched and stored only after every earlier step succeeded; on failure *byte
    // keeps its old value.
    if (ok && kind == kRead) {
        ok = (card.*m.readData)(&data);
        if (ok)
            *byte = uint8_t(data);
    }
    return ok;
}

bool CI2CBus::SetI2CTargetRegister(ULWord device, ULWord reg, ULWord value)
{
    if (Run(kWrite, device, reg, value, nullptr))
        return true;
    // Prints the numbers in hex without a 0x prefix; the read message below adds one.
    std::printf("I2C Error setting register %0X on target device %0X\n", unsigned(reg), unsigned(device));
    return false;
}

bool CI2CBus::GetI2CTargetRegister(ULWord device, ULWord reg, uint8_t& byte)
{
    if (Run(kRead, device, reg, 0, &byte))
        return true;
    std::printf("I2C Error getting register 0x%0X on target device 0x%0X\n", unsigned(reg), unsigned(device));
    return false;
}

bool CI2CBus::ProbeI2CTargetRegister(ULWord device, ULWord reg, ULWord value)
{
    // Probe failures print nothing, so the caller decides what a silent device means.
    return Run(kProbe, device, reg, value, nullptr);
}

void CI2CHardware::WriteRegisterTable(ULWord device, const I2CRegisterTableRow* table, unsigned rowCount)
{
    for (unsigned i = 0; i < rowCount; ++i) {
        // Only mode 1 rows are written, and the register number is the row index i; the row's reg
        // field is not used.
        if (table[i].mode == 1)
            Bus().SetI2CTargetRegister(device, i, table[i].value);
    }
}
