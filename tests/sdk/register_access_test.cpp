// Register reads and writes of the unit's card: window, synthesised registers and driver requests.
#include "platform/netcfg.h"
#include "tests/sdk/card_probe.h"
#include "tests/sdk/sim_unit.h"

namespace card = plat::sim::card;

namespace {

// Checks register reads and writes of the card on the simulated unit. Some registers come from the
// mapped window; the board ID and serial registers are synthesised by the card; register 17 and
// the virtual registers go through driver requests. Masks and shifts select fields within them.
// SetUp sets the MAC address that the serial registers come from and opens the card with the error
// display off. Log returns a copy of the request log, and its growth between two points shows
// whether an access cost a request.
class RegisterAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        const uint8_t mac[6] = {0x00, 0x0C, 0x17, 0x80, 0x00, 0x07};  // serial number -7: "ENG0007 "
        ASSERT_TRUE(plat::SetMacAddress(mac));
        ASSERT_TRUE(c.Open(0, false, 0, nullptr));
    }
    std::vector<card::LogRecord> Log() { return unit.card->LogSnapshot(); }

    kx9test::SimUnit unit;
    CardProbe c;
};

}  // namespace

TEST_F(RegisterAccess, Reads)
{
    unit.SetReg(21, 0x7F);
    // Byte 1 of the BCSR window feeds the low bits of register 21.
    unit.card->Store(card::kBCSR)[1] = 0xA3;
    // 180 is the highest register accepted; 181 is refused.
    unit.SetReg(180, 0xCAFE);
    unit.SetReg(50, 0);  // the board ID never comes from the window
    const struct {
        ULWord reg, mask, shift, expected;
    } rows[] = {
        {50, 0xFFFFFFFF, 0, 0x10207701}, {50, 0xFF000000, 24, 0x10},
        {21, 0xFFFFFFFF, 0, 0x74},        // (0xA3 - 0x9F) in bits 0-3
        {54, 0xFFFFFFFF, 0, 0x30474E45},  // "ENG0"
        {55, 0xFFFFFFFF, 0, 0x20373030},  // "007 "
        {180, 0xFFFFFFFF, 0, 0xCAFE},    {180, 0xFF00, 8, 0xCA},
    };
    const size_t requests = Log().size();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reg);
        ULWord v = 0;
        EXPECT_TRUE(c.ReadRegister(r.reg, &v, r.mask, r.shift));
        EXPECT_EQ(v, r.expected);
    }
    EXPECT_EQ(Log().size(), requests);  // window registers cost no request

    ULWord v = 5;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.ReadRegister(181, &v));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ReadRegister failed due to out of bounds regnum: 181\n");
    // A shift of 32 is refused and leaves v at 5.
    EXPECT_FALSE(c.ReadRegister(0, &v, 0xFFFFFFFF, 32));
    EXPECT_EQ(v, 5u);
}

TEST_F(RegisterAccess, Register17AndVirtualRegistersGoThroughTheDriver)
{
    // The FPGA program model behind register 17 decides its values; what matters here is the path.
    ULWord v = 0;
    const size_t before = Log().size();
    EXPECT_TRUE(c.ReadRegister(17, &v));
    EXPECT_TRUE(c.WriteRegister(17, 0x800));
    EXPECT_TRUE(c.ReadRegister(10001, &v));
    EXPECT_EQ(v, 0x100000u);
    const auto log = Log();
    ASSERT_EQ(log.size(), before + 3);
    EXPECT_EQ(log[before].request, card::kReqReadRegister);
    EXPECT_EQ(log[before + 1].request, card::kReqWriteRegister);
    // The virtual register request carries its register number in its first word.
    EXPECT_EQ(log[before + 2].words[0], 10001u);
    EXPECT_EQ(log[before + 2].words[1], 0xDEADBEEFu);
}

TEST_F(RegisterAccess, Writes)
{
    const struct {
        uint32_t before;
        ULWord value, mask, shift;
        bool ok;
        uint32_t after;
    } rows[] = {
        {0x12345678, 1, 0x10000, 16, true, 0x12355678},  // bit 16 only
        {0xFFFFFFFF, 0, 0x10000, 16, true, 0xFFFEFFFF}, {0x12345678, 0x1234, 0xFFFFFFFF, 0, true, 0x1234},
        {0x12345678, 5, 0xFFFFFFFF, 4, true, 5},      // a whole-word write ignores the shift
        {0, 0xFFFFFFFF, 0x10000, 16, true, 0x10000},  // clipped to the field
        {0, uint32_t(-1), 0x30, 4, true, 0x30},         {0xAA, 1, 0x1, 32, false, 0xAA},  // shift out of range: refused
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.after);
        // Register 0 is reset before every row, so rows do not build on each other.
        unit.SetReg(0, r.before);
        EXPECT_EQ(c.WriteRegister(0, r.value, r.mask, r.shift), r.ok);
        EXPECT_EQ(unit.Reg(0), r.after);
    }
    unit.SetReg(50, 0);
    EXPECT_TRUE(c.WriteRegister(50, 0x99));  // synthesised only on reads
    EXPECT_EQ(unit.Reg(50), 0x99u);
    EXPECT_TRUE(c.WriteRegister(180, 3));
    EXPECT_EQ(unit.Reg(180), 3u);

    const size_t before = Log().size();
    // An out-of-range virtual register is refused before any request and leaves the simulated
    // value at 0.
    EXPECT_FALSE(c.WriteRegister(10003, 1));
    EXPECT_EQ(Log().size(), before);
    EXPECT_EQ(unit.Shared().vreg[3].load(), 0u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.WriteRegister(181, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WriteRegister failed due to out of bounds regnum: 181\n");
}

TEST_F(RegisterAccess, FailedRequestsReportThroughTheErrorDisplay)
{
    // The driver's read-register request now fails with EIO, so register 17, which goes through
    // the driver, fails for every card on this unit.
    card::ArmFault(unit.Shared().requestFault[card::kReqReadRegister], EIO, 0, 0xFFFFFFFF);
    ULWord v = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.ReadRegister(17, &v));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // error display off
    // A second card with the error display on reports the same failure on stderr.
    CardProbe loud;
    ASSERT_TRUE(loud.Open(0, true, 0, nullptr));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loud.ReadRegister(17, &v));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CQRB6Card: IOCTL_QRB6_READ_REGISTER failed\n");
}
