// The power-supply and temperature monitor at I2C 0x28: initialised once from its 64-row table,
// then only its two status registers are read, each at most once every 2 seconds (monotonic
// clock); between reads the cached byte answers. Status 1 carries the voltage and supply bits,
// status 2 bit 0 the over-temperature bit.
#pragma once

#include "child/kx9/features/i2c_bus.h"

#include <cstdint>

constexpr ULWord kPowerMonitorDevice = 0x28;

class CPowerMonitor : public CI2CHardware {
public:
    CPowerMonitor() = default;
    // Writes the table's rows, then register 0 = 0x01 (start monitoring).
    void Init(ULWord device);
    // True when the last read is at least the read interval ago (or there was none).
    bool IsReadDue(uint64_t lastReadNs) const;
    bool GetVoltageStatusBit(uint8_t mask, bool& set);
    bool GetTemperatureStatus(bool& set);

    static const I2CRegisterTableRow* Table();  // 64 rows
    static constexpr uint64_t kReadIntervalNs = 2000000000;

private:
    // Reads a status register when due; false (cache and time untouched) when that read fails.
    bool Refresh(ULWord reg, uint64_t& lastReadNs, uint8_t& cached);
    ULWord _device = kPowerMonitorDevice;
    uint64_t _status1ReadNs = 0;  // 0: never read
    uint64_t _status2ReadNs = 0;
    uint8_t _status1 = 0;
    uint8_t _status2 = 0;
};

class CPowerMonitorAccess {
public:
    CPowerMonitorAccess() = default;
    virtual ~CPowerMonitorAccess() = default;
    bool GetVoltageStatusBit(uint8_t mask, bool& set) { return _shared->monitor.GetVoltageStatusBit(mask, set); }
    bool GetTemperatureStatus(bool& set) { return _shared->monitor.GetTemperatureStatus(set); }

private:
    struct Shared {
        Shared() { monitor.Init(kPowerMonitorDevice); }
        CPowerMonitor monitor;
    };
    CFeatureShared<Shared, CPowerMonitorAccess> _shared;
};
