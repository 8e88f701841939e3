// The I2C access path: master choice, transfers, the busy bound, the probe, register tables and
// the shared bus's lifetime, checked against the simulated masters and devices.
#include "child/kx9/features/i2c_bus.h"
#include "tests/features_i2c/i2c_fixture.h"

namespace {

using kx9test::I2CTest;
namespace i2c = plat::sim::i2c;

// Members initialise in declaration order, so `hardware` already holds the bus open when `bus`
// binds to CI2CHardware::Bus().
class I2CBusTest : public I2CTest {
protected:
    CI2CHardware hardware;
    CI2CBus& bus = CI2CHardware::Bus();
};

// Devices 0x21 and 0x22 go to master 1; every other address, including 0x00 and 0x1F, goes to
// master 0. The model reports busy on the first poll, so each transfer spins one interval: 450000
// ns for master 0 writes and 350000 ns for reads and for master 1's writes.
TEST_F(I2CBusTest, MasterAndPollIntervalFollowTheAddressAndTheKind)
{
    struct Case {
        uint8_t device;
        bool read;
        unsigned master;
        uint64_t spunNs;  // one busy poll
    };
    const Case cases[] = {
        {0x20, false, 0, 450000}, {0x20, true, 0, 350000}, {0x28, false, 0, 450000}, {0x21, false, 1, 350000},
        {0x22, true, 1, 350000},  {0x23, true, 0, 350000}, {0x1F, false, 0, 450000}, {0x00, false, 0, 450000},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << int(c.device) << (c.read ? " read" : " write"));
        const size_t before = LogSize();
        const uint64_t spun = clock.SpunNs();
        uint8_t byte = 0;
        if (c.read)
            bus.GetI2CTargetRegister(c.device, 2, byte);
        else
            bus.SetI2CTargetRegister(c.device, 2, 0xFF);
        // Exactly one transfer per call: a successful transfer is never repeated.
        const auto log = LogSince(before);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].master, c.master);
        EXPECT_EQ(log[0].device, c.device);
        EXPECT_EQ(log[0].kind, c.read ? unsigned(i2c::kRead) : unsigned(i2c::kWrite));
        EXPECT_EQ(clock.SpunNs() - spun, c.spunNs);
    }
    testing::internal::GetCapturedStdout();
}

// Only the low byte of 0x1FF is sent. The read error prints the register as hex with "0x"; the
// write error prints register and device as bare hex, so device 0x20 shows as "20". A failed read
// never writes the caller's byte.
TEST_F(I2CBusTest, WritesTheLowByteAndAFailedReadLeavesTheCallersByte)
{
    EXPECT_TRUE(bus.SetI2CTargetRegister(0x28, 0x3A, 0x1FF));
    EXPECT_EQ(Bus().monitor[0x3A], 0xFF);
    uint8_t byte = 0x5A;
    EXPECT_TRUE(bus.GetI2CTargetRegister(0x21, 6, byte));
    EXPECT_EQ(byte, 0xFF);

    byte = 0x5A;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(bus.GetI2CTargetRegister(0x30, 1, byte));
    EXPECT_FALSE(bus.SetI2CTargetRegister(0x20, 4, 0x12));  // a register the chip lacks
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "I2C Error getting register 0x1 on target device 0x30\n"
              "I2C Error setting register 4 on target device 20\n");
    EXPECT_EQ(byte, 0x5A);
}

// The probe writes the value and then checks that the master is idle. With busyPolls at 2, the
// master is still busy at the second look, so the probe fails. It prints nothing and sleeps
// instead of spinning.
TEST_F(I2CBusTest, ProbeIsQuietAndNeedsTheMasterIdleAtItsSecondLook)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(bus.ProbeI2CTargetRegister(0x20, 2, 0x82));
    EXPECT_EQ(Reg(0x20, 2), 0x82);
    i2c::SetAbsent(Bus(), 0x20, true);
    EXPECT_FALSE(bus.ProbeI2CTargetRegister(0x20, 2, 0x82));
    i2c::ClearFaults(Bus());
    Bus().busyPolls.store(2);  // busy at both looks
    EXPECT_FALSE(bus.ProbeI2CTargetRegister(0x20, 2, 0x82));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(clock.SpinCalls(), 0u);  // the probe sleeps, it does not spin
}

// A stuck master is given up no sooner than kBusyLimitNs and within one write poll interval after
// it. Giving up drops go, which the model logs as kAborted. Twenty busy polls fall inside the
// bound and are waited out.
TEST_F(I2CBusTest, StuckMasterFailsWithinTheBoundAndLeavesTheMasterIdle)
{
    Bus().master[0].stuck.store(1);
    const uint64_t start = plat::MonotonicNs();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(bus.SetI2CTargetRegister(0x20, 3, 0x12));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "I2C Error setting register 3 on target device 20\n");
    const uint64_t took = plat::MonotonicNs() - start;
    EXPECT_GE(took, CI2CBus::kBusyLimitNs);
    EXPECT_LT(took, CI2CBus::kBusyLimitNs + 450000);
    EXPECT_EQ(Log().back().result, unsigned(i2c::kAborted));

    // A slow master within the bound is waited for.
    i2c::ClearFaults(Bus());
    Bus().busyPolls.store(20);
    EXPECT_TRUE(bus.SetI2CTargetRegister(0x20, 3, 0x34));
    EXPECT_EQ(Reg(0x20, 3), 0x34);
    Bus().busyPolls.store(0);
    uint8_t byte = 0;
    EXPECT_TRUE(bus.GetI2CTargetRegister(0x20, 3, byte));
    EXPECT_EQ(byte, 0x34);
}

// Only rows whose third field is 1 are written, in table order. Rows 1, 5, 9, ..., 21 give six
// writes; for example, i = 2 is row 9, so register 9 gets 0xA9.
TEST_F(I2CBusTest, TableWritesOnlyItsModeOneRowsInRegisterOrder)
{
    I2CRegisterTableRow table[24];
    for (unsigned r = 0; r < 24; ++r)
        table[r] = {uint8_t(r), uint8_t(0xA0 + r), r % 4};  // modes 0, 1, 2, 3 in turn
    const size_t before = LogSize();
    hardware.WriteRegisterTable(0x28, table, 24);
    const auto log = LogSince(before);
    ASSERT_EQ(log.size(), 6u);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(log[i].kind, unsigned(i2c::kWrite));
        EXPECT_EQ(log[i].reg, 1 + 4 * i);
        EXPECT_EQ(log[i].data, 0xA1 + 4 * i);
    }
}

// The card opens once for any number of live CI2CHardware objects. It closes only when the last
// one goes, and a new object opens it again.
TEST(I2CBusLifetime, TheBusAndItsCardLiveWhileAnyDeviceObjectLives)
{
    kx9test::SimUnit unit;
    auto openCount = [&] { return unit.Shared().openCount.load(); };
    {
        auto first = std::make_unique<CI2CHardware>();
        CI2CHardware second;
        EXPECT_EQ(openCount(), 1u);
        first.reset();
        EXPECT_EQ(openCount(), 1u);
        EXPECT_TRUE(CI2CHardware::Bus().SetI2CTargetRegister(0x28, 0x34, 0x12));
    }
    EXPECT_EQ(openCount(), 0u);
    CI2CHardware again;
    EXPECT_EQ(openCount(), 1u);
    EXPECT_TRUE(CI2CHardware::Bus().SetI2CTargetRegister(0x28, 0x34, 0x13));
    EXPECT_EQ(plat::sim::i2c::State(unit.Shared()).monitor[0x34], 0x13);
}

}  // namespace
