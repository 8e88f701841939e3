// The simulated I2C masters behind card registers 90-94 and their devices, driven the way the
// software drives them (field stores and loads of the card registers), and the front-panel byte.
#include "platform/sim/i2c_model.h"
#include "platform/physmem.h"
#include "platform/sim/panel_model.h"
#include "platform/window.h"
#include "tests/sdk/sim_unit.h"
#include "tests/support/run_tool.h"

#include <gtest/gtest.h>
#include <cerrno>

namespace {

namespace i2c = plat::sim::i2c;

// Runs the kx9sim tool with the given argument string and returns its output.
std::string Kx9sim(const std::string& args) { return kx9test::RunTool(KX9SIM_PATH, args); }

// The busy bit at the first and second load after go, the error bit after go is dropped, and bits
// 8-15 of the data register.
struct Outcome {
    bool firstBusy, secondBusy, error;
    uint8_t byte;
};

class I2CModel : public testing::Test {
protected:
    // Returns 0 if the driver read fails, after the EXPECT has already recorded the failure.
    uint32_t Load(unsigned reg)
    {
        uint32_t v = 0;
        int err = 0;
        EXPECT_TRUE(unit.card->DriverRead(reg, &v, &err));
        return v;
    }
    void Store(unsigned reg, uint32_t v)
    {
        int err = 0;
        EXPECT_TRUE(unit.card->DriverWrite(reg, v, &err));
    }
    // One transfer as the software runs it: address, register number, data, go, busy polls.
    Outcome Transfer(unsigned master, bool read, uint8_t device, uint8_t reg, uint8_t data = 0)
    {
        const unsigned addressReg = master ? 93 : 91;
        const unsigned shift = master ? 4 : 0;
        Store(addressReg, uint32_t(device) | uint32_t(reg) << 8);
        Store(addressReg + 1, data);
        Store(90, Load(90) | ((read ? 2u : 1u) << shift));
        Outcome o;
        o.firstBusy = (Load(90) >> (shift + 2)) & 1;
        o.secondBusy = (Load(90) >> (shift + 2)) & 1;
        // Clearing only this master's two go bits by read-modify-write leaves the other master's
        // bits as they were.
        Store(90, Load(90) & ~(3u << shift));
        o.error = (Load(90) >> (shift + 3)) & 1;
        o.byte = uint8_t(Load(addressReg + 1) >> 8);
        return o;
    }
    i2c::I2CState& State() { return i2c::State(unit.Shared()); }

    kx9test::SimUnit unit;
};

// Every case sees busy exactly once and then idle. Three cases fail at device 0x20 (wrong bus,
// register 24, register 4), so its failure count is 3. Failed transfers are logged too: entry 5 is
// the wrong-bus case and entry 8 is register 24.
TEST_F(I2CModel, EachDeviceAnswersOnItsOwnBusAndOnlyForItsRegisters)
{
    struct Case {
        unsigned master;
        bool read;
        uint8_t device, reg;
        bool error;
        uint8_t byte;  // for reads
    };
    const Case cases[] = {
        {0, true, 0x20, 6, false, 0xFF},  // configuration: every port an input at power-up
        {0, true, 0x20, 7, false, 0xFF},    {1, true, 0x21, 2, false, 0xFF},   {1, true, 0x22, 23, false, 0x0F},
        {0, true, 0x28, 0x3F, false, 0x00}, {1, true, 0x20, 6, true, 0xFF},  // the rear panel is not on master 1's bus
        {0, true, 0x21, 2, true, 0xFF},                                      // nor the LED expanders on master 0's
        {0, true, 0x30, 0, true, 0xFF},                                      // nobody at 0x30
        {0, true, 0x20, 24, true, 0xFF},                                     // beyond the expander's registers
        {0, false, 0x20, 4, true, 0},                                        // 4, 5, 8, 9, 12, 13 do not exist
        {1, false, 0x22, 13, true, 0},      {0, true, 0x28, 0x40, true, 0xFF},  // the monitor has 64 registers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "master " << c.master << " device " << int(c.device) << " reg "
                                        << int(c.reg));
        const Outcome o = Transfer(c.master, c.read, c.device, c.reg, 0x5A);
        EXPECT_TRUE(o.firstBusy);
        EXPECT_FALSE(o.secondBusy);
        EXPECT_EQ(o.error, c.error);
        if (c.read) {
            EXPECT_EQ(o.byte, c.byte);
        }
    }
    EXPECT_EQ(State().failures[0x20].load(), 3u);
    const auto log = i2c::LogSnapshot(State());
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[5].master, 1u);
    EXPECT_EQ(log[5].result, unsigned(i2c::kAbsent));
    EXPECT_EQ(log[8].result, unsigned(i2c::kNoRegister));
}

// Output register 3 reads back what was written, and with P12 made an output its low level shows
// in input register 1. Writes to input register 1 and to monitor status register 1 are accepted
// without error but change nothing; monitor register 0x3A does take a write.
TEST_F(I2CModel, WritesLandAndReadOnlyRegistersKeepTheirValue)
{
    EXPECT_FALSE(Transfer(0, false, 0x20, 3, 0xEF).error);
    EXPECT_EQ(Transfer(0, true, 0x20, 3).byte, 0xEF);
    EXPECT_FALSE(Transfer(0, false, 0x20, 7, 0x0F).error);  // P12-P15 outputs
    EXPECT_EQ(Transfer(0, true, 0x20, 1).byte, 0xEF);       // P12 driven low reads low
    EXPECT_FALSE(Transfer(0, false, 0x20, 1, 0x00).error);  // input registers ignore writes
    EXPECT_EQ(Transfer(0, true, 0x20, 1).byte, 0xEF);
    State().monitor[1] = 0x05;
    EXPECT_FALSE(Transfer(0, false, 0x28, 1, 0x00).error);  // status is the chip's
    EXPECT_EQ(Transfer(0, true, 0x28, 1).byte, 0x05);
    EXPECT_FALSE(Transfer(0, false, 0x28, 0x3A, 0x49).error);
    EXPECT_EQ(State().monitor[0x3A], 0x49);
}

// Master 0's error bit (0x08) survives a store of 0 and a store of 0x44, whose bits 2 and 6 are
// the two busy bits. Master 1's transfer leaves it too; only master 0's next go clears it.
TEST_F(I2CModel, BusyAndErrorSurviveTheSoftwaresReadModifyWrites)
{
    EXPECT_TRUE(Transfer(0, true, 0x30, 0).error);
    Store(90, 0);                // a store that clears every bit
    EXPECT_EQ(Load(90), 0x08u);  // error stays until the next go
    Store(90, 0x44);             // software cannot make a master busy
    EXPECT_EQ(Load(90), 0x08u);
    EXPECT_FALSE(Transfer(1, true, 0x21, 2).error);
    EXPECT_EQ(Load(90), 0x08u);  // master 1's go leaves master 0's error alone
    EXPECT_FALSE(Transfer(0, true, 0x20, 2).error);
    EXPECT_EQ(Load(90), 0x00u);
}

// 0x0220 addresses device 0x20, register 2, and 0x5 is busy plus go. Master 1's transfer finishes
// first, so the aborted transfer is log entry 1. With busyPolls at 3, busy shows for three loads
// and clears at the fourth.
TEST_F(I2CModel, StuckMasterHoldsUntilTheGoBitDropsAndBusyFaultLengthensThePoll)
{
    State().master[0].stuck.store(1);
    Store(91, 0x0220);
    Store(90, 1);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Load(90) & 0x5, 0x5u);                  // busy, go still up
    EXPECT_EQ(Transfer(1, true, 0x22, 16).error, false);  // the other master goes on
    Store(90, 0);                                         // the software gives up
    EXPECT_EQ(Load(90), 0x08u);
    EXPECT_EQ(i2c::LogSnapshot(State()).at(1).result, unsigned(i2c::kAborted));
    i2c::ClearFaults(State());
    EXPECT_FALSE(Transfer(0, true, 0x20, 2).error);

    State().busyPolls.store(3);
    Store(91, 0x0220);
    Store(90, 2);
    EXPECT_EQ(Load(90) & 4, 4u);
    EXPECT_EQ(Load(90) & 4, 4u);
    EXPECT_EQ(Load(90) & 4, 4u);
    EXPECT_EQ(Load(90) & 4, 0u);
}

// Register 91 = 0x0120 selects device 0x20, register 1, and 90 = 2 is master 0's read go. The byte
// comes back in bits 8-15 of register 92: closing contact 1 gives 0xFE, closing contact 2 gives
// 0xFD, and an absent device gives 0xFF. Master 2, contact 3 and a status above a byte are
// rejected with usage text.
TEST(I2CModelTool, GpiContactsReadThroughRegisterOneOfTheRearPanel)
{
    kx9test::TempRoot root;
    ASSERT_NE(Kx9sim("create").find("unit created"), std::string::npos);
    EXPECT_EQ(Kx9sim("gpi 1 closed"), "");
    EXPECT_EQ(Kx9sim("reg set 91 0x0120"), "");
    EXPECT_EQ(Kx9sim("reg set 90 2"), "");
    EXPECT_EQ(Kx9sim("reg get 92"), "0x0000FE00\n");
    EXPECT_EQ(Kx9sim("gpi 1 open"), "");
    EXPECT_EQ(Kx9sim("gpi 2 closed"), "");
    EXPECT_EQ(Kx9sim("reg set 90 2"), "");
    EXPECT_EQ(Kx9sim("reg get 92"), "0x0000FD00\n");
    EXPECT_EQ(Kx9sim("gpi"), "gpi1 open\ngpi2 closed\n");
    EXPECT_EQ(Kx9sim("psu 0x05 1"), "");
    EXPECT_EQ(Kx9sim("psu"), "status1 0x05\nstatus2 0x01\n");
    EXPECT_NE(Kx9sim("i2c").find("device 0x20 rear-panel bus 0 transfers 2 failures 0\n"), std::string::npos);
    EXPECT_EQ(Kx9sim("i2c log"),
              "#1 master 0 read  0x20 reg 0x01 data 0xFE ok\n"
              "#2 master 0 read  0x20 reg 0x01 data 0xFD ok\n");

    EXPECT_EQ(Kx9sim("fault i2c absent 0x20"), "");
    EXPECT_EQ(Kx9sim("fault i2c stuck 1"), "");
    EXPECT_EQ(Kx9sim("fault i2c busy 4"), "");
    EXPECT_EQ(Kx9sim("fault list"), "i2c absent 0x20\ni2c stuck 1\ni2c busy 4\n");
    EXPECT_EQ(Kx9sim("reg set 90 0"), "");
    EXPECT_EQ(Kx9sim("reg set 90 2"), "");
    EXPECT_EQ(Kx9sim("reg get 92"), "0x0000FF00\n");
    EXPECT_EQ(Kx9sim("fault clear"), "");
    EXPECT_EQ(Kx9sim("fault list"), "");
    EXPECT_NE(Kx9sim("fault i2c stuck 2").find("usage"), std::string::npos);
    EXPECT_NE(Kx9sim("gpi 3 closed").find("usage"), std::string::npos);
    EXPECT_NE(Kx9sim("psu 0x100 0").find("usage"), std::string::npos);
}

// Before the unit exists, mapping fails with ENODEV. Reads always answer 0xFF, while writes are
// latched and recorded, with repeated equal writes grouped into one range (#1-#2).
TEST(PanelByte, ReadsAnswerTheButtonsAndWritesAreLatchedWithHistory)
{
    kx9test::TempRoot root;
    errno = 0;
    EXPECT_EQ(plat::PhysMap(plat::kPhysPanel, 1), nullptr);  // no unit, no byte
    EXPECT_EQ(errno, ENODEV);
    ASSERT_NE(Kx9sim("create").find("unit created"), std::string::npos);
    EXPECT_EQ(Kx9sim("alarm"), "byte never written\n");
    auto* byte = static_cast<volatile uint8_t*>(plat::PhysMap(plat::kPhysPanel, 1));
    ASSERT_NE(byte, nullptr);
    EXPECT_EQ(plat::Load8(byte), 0xFF);
    plat::Store8(byte, 0x09);
    plat::Store8(byte, 0x09);
    plat::Store8(byte, 0x08);
    EXPECT_EQ(plat::Load8(byte), 0xFF);  // writes never show on the read side
    EXPECT_EQ(Kx9sim("alarm"),
              "byte 0x08 alarm 0 brightness 0x08 writes 3\n"
              "#1-#2 0x09 alarm 1 brightness 0x08\n"
              "#3-#3 0x08 alarm 0 brightness 0x08\n");
    // const_cast drops the volatile qualifier that PhysUnmap's parameter does not take.
    EXPECT_EQ(plat::PhysUnmap(const_cast<uint8_t*>(byte), 1), 0);
}

}  // namespace
