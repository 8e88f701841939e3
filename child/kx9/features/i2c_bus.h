// The one access path to the unit's I2C devices: the FPGA's two I2C masters, driven through card
// registers 90-94 (go, busy and error bits in 90; device address and register number in 91/93;
// the byte written and read in 92/94). Master 1 serves 0x21 and 0x22 (the front-panel LED
// expanders), master 0 every other address (the rear panel at 0x20, the monitor at 0x28).
//
// CI2CBus reads and writes one register of one device at a time; CI2CHardware is the
// reference-counted holder through which every device class reaches the bus, so the bus and its
// card handle live while any I2C device object lives. Everything runs on frontd's one thread.
#pragma once

#include "child/kx9/features/feature_shared.h"

#include <cstdint>

// One row of a device's initialisation table; a table lists the device's registers from 0 up, so a
// row's position is its register number.
struct I2CRegisterTableRow {
    uint8_t reg;
    uint8_t value;
    uint32_t mode;  // 0 read only, 1 written at initialisation, 2 absent or unused, 3 set later
};

class CI2CBus {
public:
    CI2CBus() = default;
    virtual ~CI2CBus() = default;

    // Writes the low 8 bits of value into one register of one device.
    bool SetI2CTargetRegister(ULWord device, ULWord reg, ULWord value);
    // Reads one register; the byte is stored only when the transfer succeeds.
    bool GetI2CTargetRegister(ULWord device, ULWord reg, uint8_t& byte);
    // A write with a short fixed wait, to learn whether a device answers at all; prints nothing.
    bool ProbeI2CTargetRegister(ULWord device, ULWord reg, ULWord value);

    static int SelectMaster(ULWord device);
    static void SleepNanoseconds(uint64_t n);
    // Spins (without giving up the processor) until n / 1000 microseconds have passed.
    static void BusyWait(uint64_t n);

    // How long a transfer polls a busy master before it gives up (monotonic clock).
    static constexpr uint64_t kBusyLimitNs = 10000000;

private:
    enum Transfer { kWrite, kRead, kProbe };
    bool Run(Transfer kind, ULWord device, ULWord reg, ULWord value, uint8_t* byte);
    CFeatureShared<FeatureCardOnly, CI2CBus> _shared;
};

class CI2CHardware {
public:
    CI2CHardware() = default;
    virtual ~CI2CHardware() = default;

    // Writes the rows of mode 1, in row order, each to the register of its position. The single
    // results are not gathered: a failed write has printed its message.
    void WriteRegisterTable(ULWord device, const I2CRegisterTableRow* table, unsigned rowCount);

    static CI2CBus& Bus() { return CFeatureShared<Shared, CI2CHardware>::Objects()->bus; }

private:
    struct Shared {
        CI2CBus bus;
    };
    CFeatureShared<Shared, CI2CHardware> _shared;
};
