/*
 * Builds the monitor's 64-row register table at compile time, writes it to the device once in
 * Init, and answers the two status queries from a cached byte per register that is refreshed at
 * most once per read interval.
 */
#include "child/kx9/features/power_monitor.h"

#include "platform/clock.h"

namespace {

struct MonitorTable {
    I2CRegisterTableRow rows[64];
};

// Every row starts as {register, 0, mode 2}, and the later loops overwrite chosen rows, so their
// order matters: registers 1, 2 and 0x20-0x29 drop to mode 0, while the listed pairs and 0x2A-0x33
// become mode 1 with their values, alternating by register parity.
constexpr MonitorTable MakeMonitorTable()
{
    MonitorTable t{};
    for (unsigned r = 0; r < 64; ++r)
        t.rows[r] = {uint8_t(r), 0, 2};  // 7-0x1F, 0x3E and 0x3F are not written
    for (unsigned r : {1u, 2u})
        t.rows[r].mode = 0;
    for (unsigned r = 0x20; r <= 0x29; ++r)
        t.rows[r].mode = 0;  // read only
    const uint8_t written[][2] = {{0x00, 0x08}, {0x03, 0x80}, {0x04, 0x3E}, {0x05, 0x00}, {0x06, 0x00},
                                  {0x34, 0xFF}, {0x35, 0x00}, {0x36, 0xFF}, {0x37, 0x00}, {0x38, 0x3F},
                                  {0x39, 0x3C}, {0x3A, 0x49}, {0x3B, 0x3D}, {0x3C, 0xFF}, {0x3D, 0xFF}};
    for (const auto& w : written)
        t.rows[w[0]] = {w[0], w[1], 1};
    for (unsigned r = 0x2A; r <= 0x33; ++r)
        t.rows[r] = {uint8_t(r), uint8_t(r % 2 == 0 ? 0xEB : 0x35), 1};
    return t;
}

constexpr MonitorTable kMonitorTable = MakeMonitorTable();

}  // namespace

const I2CRegisterTableRow* CPowerMonitor::Table() { return kMonitorTable.rows; }

void CPowerMonitor::Init(ULWord device)
{
    _device = device;
    WriteRegisterTable(device, kMonitorTable.rows, 64);
    Bus().SetI2CTargetRegister(device, 0, 0x01);
}

bool CPowerMonitor::IsReadDue(uint64_t lastReadNs) const
{
    // A time of 0 means never read, so the first call reads at once; a read at time t is next due
    // at t + 2 s.
    return lastReadNs == 0 || plat::MonotonicNs() >= lastReadNs + kReadIntervalNs;
}

bool CPowerMonitor::Refresh(ULWord reg, uint64_t& lastReadNs, uint8_t& cached)
{
    if (!IsReadDue(lastReadNs))
        return true;
    uint8_t value = 0;
    if (!Bus().GetI2CTargetRegister(_device, reg, value))
        return false;
    cached = value;
    lastReadNs = plat::MonotonicNs();
    return true;
}

bool CPowerMonitor::GetVoltageStatusBit(uint8_t mask, bool& set)
{
    if (!Refresh(1, _status1ReadNs, _status1))
        return false;
    set = (_status1 & mask) != 0;
    return true;
}

bool CPowerMonitor::GetTemperatureStatus(bool& set)
{
    if (!Refresh(2, _status2ReadNs, _status2))
        return false;
    set = (_status2 & 1) != 0;
    return true;
}
