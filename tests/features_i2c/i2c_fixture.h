// A simulated unit (card, I2C buses, front-panel byte) with a stepped clock for the tests of the
// I2C devices, and views of the buses as the model sees them. Feature state is class-wide and
// lives as long as the process: ctest runs every case in a process of its own.
#pragma once

#include "platform/sim/i2c_model.h"
#include "platform/sim/panel_model.h"
#include "tests/features_input/feature_fixture.h"
#include "tests/support/quiet_output.h"

#include <vector>

namespace kx9test {

class I2CTest : public FeatureTest {
protected:
    I2CTest()
    {
        std::string error;
        EXPECT_TRUE(plat::sim::panel::PanelCreate(&error)) << error;
    }
    plat::sim::i2c::I2CState& Bus() { return plat::sim::i2c::State(unit.Shared()); }
    std::vector<plat::sim::i2c::Transfer> Log() { return plat::sim::i2c::LogSnapshot(Bus()); }
    size_t LogSize() { return Bus().logNext.load(); }
    // The transfers since the log held `from` entries.
    std::vector<plat::sim::i2c::Transfer> LogSince(size_t from)
    {
        std::vector<plat::sim::i2c::Transfer> out;
        for (const auto& t : Log())
            if (t.seq > from)
                out.push_back(t);
        return out;
    }
    unsigned Level(uint8_t device, unsigned port) { return plat::sim::i2c::PortLevel(Bus(), device, port); }
    uint8_t Reg(uint8_t device, unsigned reg) { return Bus().expander[device - 0x20][reg]; }
};

}  // namespace kx9test
