/*
 * Checks the CParam_Octets family, which holds a 32-bit address word with limits for each octet.
 * Single steps and tens steps wrap inside the chosen octet without carrying into the others. Steps
 * on the whole word wrap between its lowest and highest allowed addresses. The tests also cover
 * deltas at both ends of the int range and the prefix shifting of CParam_Octets_Mask.
 * CParam_Octets_Readonly is shown to ignore every mutator and refuse writes to the configuration.
 * Table cases are built through NewParamObject and cast to CParam_Octets, so they also check that
 * the factory picks that class.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "objects_fixture.h"
#include "params/param_descriptor.h"
#include "params/param_octets.h"

namespace {

// Packs four octets with a first: Ip(192, 168, 0, 255) is 0xC0A800FF. Each argument must be at
// most 255, or it spills into the octet to its left.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// Inc and Dec are single steps of one octet. Up and Down are the tens steps, which move by one
// when tens is 0.
enum class OctetOp { Inc, Dec, Up, Down };

// octet counts from 1 at the most significant byte, and the word itself is unsigned.
struct OctetCase {
    eParam_t id;
    uint32_t start;
    OctetOp op;
    int octet;
    int tens;
    uint32_t expected;
};

// IP Address: octet 1 runs 1..223, octets 2-4 0..255. Subnet mask: octet 4 runs 0..252.
const OctetCase kOctetCases[] = {
    {0x32020000, Ip(192, 168, 0, 255), OctetOp::Inc, 4, 0, Ip(192, 168, 0, 0)},
    {0x32020000, Ip(192, 168, 0, 0), OctetOp::Dec, 4, 0, Ip(192, 168, 0, 255)},
    {0x32020000, Ip(223, 1, 2, 3), OctetOp::Inc, 1, 0, Ip(1, 1, 2, 3)},
    {0x32020000, Ip(1, 1, 2, 3), OctetOp::Dec, 1, 0, Ip(223, 1, 2, 3)},
    {0x32020000, Ip(10, 255, 2, 3), OctetOp::Inc, 2, 0, Ip(10, 0, 2, 3)},
    {0x32020000, Ip(10, 0, 0, 253), OctetOp::Up, 4, 1, Ip(10, 0, 0, 0)},  // +7 overshoots
    {0x32020000, Ip(10, 0, 0, 250), OctetOp::Up, 4, 1, Ip(10, 0, 0, 0)},  // +10 wraps to 0
    {0x32020000, Ip(10, 0, 0, 37), OctetOp::Up, 4, 1, Ip(10, 0, 0, 40)},
    {0x32020000, Ip(10, 0, 0, 40), OctetOp::Up, 4, 1, Ip(10, 0, 0, 50)},
    {0x32020000, Ip(10, 0, 0, 0), OctetOp::Down, 4, 1, Ip(10, 0, 0, 250)},
    {0x32020000, Ip(10, 0, 0, 7), OctetOp::Down, 4, 1, Ip(10, 0, 0, 0)},
    {0x32020000, Ip(10, 0, 0, 37), OctetOp::Down, 4, 1, Ip(10, 0, 0, 30)},
    {0x32020000, Ip(10, 0, 0, 37), OctetOp::Up, 4, 0, Ip(10, 0, 0, 38)},   // no tens: one
    {0x32020000, Ip(10, 5, 6, 7), OctetOp::Down, 1, 1, Ip(220, 5, 6, 7)},  // below 1: 220
    {0x32020000, Ip(220, 5, 6, 7), OctetOp::Up, 1, 1, Ip(10, 5, 6, 7)},    // above 223: 10
    {0x32020000, Ip(10, 5, 6, 7), OctetOp::Inc, 9, 0, Ip(10, 5, 6, 8)},    // octet 9 is 4
    {0x32030000, Ip(255, 255, 255, 252), OctetOp::Inc, 4, 0, Ip(255, 255, 255, 0)},
    {0x32030000, Ip(255, 255, 255, 0), OctetOp::Dec, 4, 0, Ip(255, 255, 255, 252)},
    {0x32030000, Ip(255, 255, 255, 0), OctetOp::Down, 4, 1, Ip(255, 255, 255, 250)},
};

// A delta of any size wraps the octet inside its limits and leaves the other octets alone.
TEST_F(ParamObjects, ExtremeOctetDeltasWrapInsideTheOctet)
{
    // Adding INT32_MAX or INT32_MIN to 200 would overflow a plain int sum. Both results stay
    // inside octet 4, and octets 1 to 3 keep 192.168.0.
    CParam_Octets address(0x32020000, &access);
    address.SetValue(Ip(192, 168, 0, 200));
    address.AddToOctet(4, INT32_MAX);
    EXPECT_EQ(address.GetValue(), Ip(192, 168, 0, 0));
    address.SetValue(Ip(192, 168, 0, 200));
    address.AddToOctet(4, INT32_MIN);
    EXPECT_EQ(address.GetValue(), Ip(192, 168, 0, 255));
}

// Tens traces from the table. 37 up goes to the next multiple of 10, which is 40, and 37 down goes
// to 30. 0 down wraps to 250, the highest multiple of 10 in 0..255. Octet 1 below 1 goes to 220,
// the highest multiple of 10 within 1..223.
TEST_F(ParamObjects, OctetStepping)
{
    for (const OctetCase& c : kOctetCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id << " from 0x" << c.start << std::dec << " octet "
                                          << c.octet << " tens " << c.tens);
        std::unique_ptr<CParam_KX9> object(NewParamObject(c.id, &access, 0));
        CParam_Octets& param = dynamic_cast<CParam_Octets&>(*object);
        // Stops the loop if the factory object refuses a start value, since each expected result
        // depends on it.
        ASSERT_EQ(param.SetValue(c.start), 1);
        switch (c.op) {
            case OctetOp::Inc: param.IncrementOctet(c.octet); break;
            case OctetOp::Dec: param.DecrementOctet(c.octet); break;
            case OctetOp::Up: param.StepOctetUp(c.octet, c.tens); break;
            case OctetOp::Down: param.StepOctetDown(c.octet, c.tens); break;
        }
        EXPECT_EQ(param.GetValue(), c.expected);
    }
}

TEST_F(ParamObjects, WholeWordStepsWrapAtTheLimits)
{
    CParam_Octets address(0x32020000, &access);
    address.SetValue(Ip(223, 255, 255, 255));
    address.Increment();
    EXPECT_EQ(address.GetValue(), Ip(1, 0, 0, 0));
    address.Decrement();
    EXPECT_EQ(address.GetValue(), Ip(223, 255, 255, 255));
    address.SetValue(Ip(1, 0, 0, 5));
    address.StepDown(2);  // 100 down leaves the range: the maximum
    EXPECT_EQ(address.GetValue(), Ip(223, 255, 255, 255));
    // From the top, a StepUp of 1 also leaves the range and wraps to 1.0.0.0.
    address.StepUp(1);
    EXPECT_EQ(address.GetValue(), Ip(1, 0, 0, 0));
    // StepUp(0) moves by one, the same as Increment.
    address.StepUp(0);
    EXPECT_EQ(address.GetValue(), Ip(1, 0, 0, 1));
}

TEST_F(ParamObjects, MaskShiftingCyclesThroughEveryPrefixLength)
{
    CParam_Octets_Mask mask(0x32030000, &access);
    mask.SetValue(Ip(255, 255, 255, 0));
    mask.ShiftMask(1);
    EXPECT_EQ(mask.GetValue(), Ip(255, 255, 255, 128));
    mask.ShiftMask(-1);
    EXPECT_EQ(mask.GetValue(), Ip(255, 255, 255, 0));

    mask.SetValue(0);
    uint32_t expected = 0;
    // Starting from 0, shifts 1 to 32 give ~0u << (32 - bits). The 33rd shift wraps back to 0.
    // That case is written out because ~0u << 32 would be undefined in C++.
    for (int bits = 1; bits <= 33; ++bits) {  // 0, 0x80000000, ..., 0xFFFFFFFF, 0
        mask.ShiftMask(1);
        expected = bits == 33 ? 0 : ~0u << (32 - bits);
        EXPECT_EQ(mask.GetValue(), expected) << bits;
    }
    // From 0, a shift down wraps to the full mask. Each further shift down then removes one bit,
    // and bits == 0 is written as 0 to avoid the undefined shift by 32.
    mask.ShiftMask(-1);  // and back down: 0xFFFFFFFF, 0xFFFFFFFE, ..., 0x80000000, 0
    EXPECT_EQ(mask.GetValue(), 0xFFFFFFFFu);
    for (int bits = 31; bits >= 0; --bits) {
        mask.ShiftMask(-1);
        expected = bits == 0 ? 0 : ~0u << (32 - bits);
        EXPECT_EQ(mask.GetValue(), expected) << bits;
    }
    // Shifts of 32 bits or more empty the word instead of being undefined.
    mask.SetValue(Ip(255, 255, 0, 0));
    mask.ShiftMask(-40);
    EXPECT_EQ(mask.GetValue(), 0u);
    mask.SetValue(Ip(255, 255, 0, 0));
    // A shift up of 40 from a /16 mask gives 0x80000000, not a full mask: it is not clamped to 32
    // ones.
    mask.ShiftMask(40);
    EXPECT_EQ(mask.GetValue(), 0x80000000u);
}

TEST_F(ParamObjects, SoftwareVersionNeverChanges)
{
    // Stores 7 in the version's configuration slot. The checks below show that reads, resets and
    // writes ignore it.
    access.SetConfigParam(0x50020000, 7);
    CParam_Octets_Readonly version(0x50020000, &access);
    version.ResetToDefault();
    // The default comes from the descriptor and is then pinned to a fixed constant, so a change to
    // the descriptor also fails here.
    const uint32_t v = static_cast<uint32_t>(GetParamFactoryDefault(0x50020000));
    EXPECT_EQ(version.GetValue(), v);
    EXPECT_EQ(v, 0x0200021Du);
    // Each mutator of the base class is called once. The check after SetValue shows that none of
    // them changed the value.
    version.Increment();
    version.Decrement();
    version.IncrementOctet(4);
    version.DecrementOctet(1);
    version.StepOctetUp(2, 1);
    version.StepOctetDown(3, 1);
    version.StepUp(2);
    version.StepDown(0);
    version.AddWithWrap(5);
    version.AddToOctet(4, 1);
    EXPECT_EQ(version.SetValue(1), 0);
    EXPECT_EQ(version.GetValue(), v);
    // The write is refused, and configuration slot 88 keeps the 7 stored above.
    EXPECT_EQ(version.WriteValueToConfig(), 0);
    EXPECT_EQ(manager.active->GetConfigValue(88), 7);
    // The read reports success but leaves the factory value in place.
    EXPECT_EQ(version.ReadValueFromConfig(), 1);
    EXPECT_EQ(version.GetValue(), v);
}

}  // namespace
