// The alarm word from the detected formats, the monitor and the safe-boot file; the suppress
// settings; the front-panel byte that carries the alarm state.
#include "child/kx9/features/switcher_alarms.h"
#include "platform/kx9sim/input_signal.h"
#include "tests/features_i2c/i2c_fixture.h"

#include <filesystem>
#include <fstream>

namespace {

using kx9test::I2CTest;
using Alarms = CFeature_KX9_Switcher_Alarms;

// A format code as the name `kx9sim input` knows it.
const char* FormatName(int32_t code)
{
    static const char* const kNames[] = {"none",      "1080p2500",   "1080i6000",   "1080i5994",
                                         "1080i5000", "1080psf2400", "1080psf2398", "720p6000",
                                         "720p5994",  "720p5000",    "525i5994",    "625i5000"};
    return kNames[code];
}

class AlarmsTest : public I2CTest {
protected:
    AlarmsTest()
    {
        testing::internal::CaptureStderr();
        alarms = std::make_unique<Alarms>();
        testing::internal::GetCapturedStderr();
        inputs = std::make_unique<CFeature_KX9_Xilinx_Inputs>();  // shares the alarm feature's detectors
        inputs->SetInputMode(0);                                  // SDI 1
    }
    void Put(kx9sim::InputPort port, int32_t code)
    {
        kx9sim::StatusField f;
        std::string error;
        ASSERT_TRUE(kx9sim::InputStatusField(port, FormatName(code), &f, &error)) << error;
        unit.SetReg(f.reg, (unit.Reg(f.reg) & ~f.mask) | f.bits);
    }
    // SDI 1 and the reference show the codes until the detectors settle on them.
    void Settle(int32_t input, int32_t reference)
    {
        Put(kx9sim::InputPort::kSDI1, input);
        Put(kx9sim::InputPort::kReference, reference);
        int32_t a, b, c, d;
        bool w, x, y, z;
        for (int i = 0; i < 10; ++i)
            inputs->Poll(a, w, b, x, c, y, d, z);
        ASSERT_EQ(inputs->GetSelectedInputFormat(), input);
        ASSERT_EQ(inputs->GetReferenceFormat(), reference);
    }
    void Psu(uint8_t status1, uint8_t status2)
    {
        Bus().monitor[1] = status1;
        Bus().monitor[2] = status2;
        StepMs(2000);  // past the monitor's cache
    }
    std::unique_ptr<Alarms> alarms;
    std::unique_ptr<CFeature_KX9_Xilinx_Inputs> inputs;
};

TEST_F(AlarmsTest, FormatAndReferenceAlarmsByOutputFormatGenlockInputAndReference)
{
    struct Case {
        int32_t output, genlock, input, reference;
        uint32_t format, referenceAlarm;
    };
    const Case cases[] = {
        {2, 3, 5, 0, 0, 0},                                  // 1080i 60 from 1080psF 24: same family
        {2, 3, 3, 0, 0x4, 0},                                // from 1080i 59.94
        {5, 3, 2, 0, 0x4, 0},                                // 1080psF 24 from 1080i 60
        {3, 1, 3, 4, 0x4, 0},                                // genlocked to a 50 Hz reference
        {3, 1, 3, 0, 0, 0x1000},                             // genlocked without reference
        {1, 3, 3, 0, 0, 0x1000},                             // Follow REF without reference, whatever the genlock
        {1, 2, 3, 0, 0, 0x1000}, {4, 3, 0, 0, 0, 0},         // Free Run needs no reference; no input raises nothing
        {0, 3, 1, 0, 0, 0},                                  // unsupported input followed, free running
        {0, 1, 1, 4, 0x4, 0},                                // ... genlocked to a 50 Hz reference
        {1, 3, 1, 4, 0x4, 0},                                // Follow REF with an unsupported input
        {1, 3, 1, 0, 0, 0x1000}, {6, 1, 0, 1, 0x4, 0x1000},  // an unsupported reference
        {10, 1, 8, 6, 0, 0},                                 // 525 from 720p 59.94 locked to 23.98
        {11, 1, 9, 2, 0x4, 0},   {12, 3, 0, 0, 0x4, 0},      // no such output format
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "output " << c.output << " genlock " << c.genlock << " input " << c.input
                                        << " reference " << c.reference);
        Settle(c.input, c.reference);
        EXPECT_EQ(alarms->GetFormatAlarm(c.output, c.genlock), c.format);
        EXPECT_EQ(alarms->GetReferenceAlarm(c.output, c.genlock), c.referenceAlarm);
        EXPECT_EQ(alarms->GetAlarmWord(c.output, c.genlock), c.format | c.referenceAlarm);
        EXPECT_EQ(alarms->IsAlarm(c.output, c.genlock), (c.format | c.referenceAlarm) != 0);
    }
}

TEST_F(AlarmsTest, MonitorBitsAndSuppressSettings)
{
    const struct {
        uint8_t status1, status2;
        uint32_t word;
    } cases[] = {{0x01, 0, 0x0008}, {0x40, 0, 0x0200}, {0x7F, 0, 0x03F8},   {0x80, 0, 0},
                 {0, 0x01, 0x0800}, {0, 0xFE, 0},      {0x0C, 0x01, 0x0860}};
    for (const auto& c : cases) {
        Psu(c.status1, c.status2);
        EXPECT_EQ(alarms->GetPowerSupplyAlarm(), c.word) << int(c.status1) << " " << int(c.status2);
    }

    // Both supplies off, the supply alarm suppressed: no alarm on the byte.
    Psu(0x0C, 0);
    Settle(2, 0);
    EXPECT_EQ(alarms->GetAlarmWord(2, 3), 0x0060u);
    alarms->SetSuppressPSAlarm(1);
    EXPECT_EQ(alarms->MaskAlarmWord(alarms->GetAlarmWord(2, 3)), 0u);
    EXPECT_FALSE(alarms->IsAlarm(2, 3));
    alarms->WriteAlarmOutput(alarms->IsAlarm(2, 3), 0x08);
    EXPECT_EQ(Kx9sim("alarm").substr(0, 25), "byte 0x08 alarm 0 brightn");
    Psu(0x0D, 0);  // a voltage fault is not a supply alarm
    EXPECT_TRUE(alarms->IsAlarm(2, 3));

    EXPECT_EQ(alarms->MaskAlarmWord(0x3FFF), 0x3F9Fu);
    alarms->SetSuppressFormatAlarm(1);
    alarms->SetSuppressReferenceAlarm(1);
    EXPECT_EQ(alarms->MaskAlarmWord(0x3FFF), 0x2F9Bu);
    alarms->SetSuppressPSAlarm(0);
    alarms->SetSuppressFormatAlarm(0);
    alarms->SetSuppressReferenceAlarm(2);  // only 1 suppresses
    EXPECT_EQ(alarms->MaskAlarmWord(0x3FFF), 0x3FFFu);
}

TEST_F(AlarmsTest, AlarmByteCarriesTheBrightnessCodeAndTheAlarmBit)
{
    alarms->WriteAlarmOutput(true, 0x08);
    EXPECT_EQ(Kx9sim("alarm"), "byte 0x09 alarm 1 brightness 0x08 writes 1\n#1-#1 0x09 alarm 1 brightness 0x08\n");
    alarms->WriteAlarmOutput(false, 0x00);
    EXPECT_EQ(Kx9sim("alarm").substr(0, 34), "byte 0x00 alarm 0 brightness 0x00 ");
}

TEST(AlarmsSafeBoot, TheLifeboatFileSeenAtTheFirstConstructionHoldsForTheRun)
{
    kx9test::SimUnit unit;
    const std::string lifeboat = plat::HostPath("/usr/local/bin/lifeboat");
    std::filesystem::create_directories(std::filesystem::path(lifeboat).parent_path());
    testing::internal::CaptureStderr();
    {
        Alarms none;
        EXPECT_EQ(none.GetAlarmWord(0, 3) & Alarms::kSafeBootAlarm, 0u);
    }
    std::ofstream(lifeboat) << "";
    Alarms first;
    std::filesystem::remove(lifeboat);
    Alarms second;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.GetAlarmWord(0, 3), Alarms::kSafeBootAlarm);
    EXPECT_EQ(second.GetAlarmWord(0, 3), Alarms::kSafeBootAlarm);
    EXPECT_TRUE(second.IsAlarm(0, 3));
}

}  // namespace
