// The vertical switcher frame by frame on a unit made by the control tool: the test plays the
// configuration manager (one frame period on the stepped clock, one Update, the full refresh after
// an FPGA reload) while the control tool changes the input signals.
#include "tests/features_active/active_fixture.h"

#include "child/kx9/features/convert_mode.h"
#include "child/kx9/features/feature_kx9_xilinx_bitfile.h"
#include "child/kx9/features/output_format.h"
#include "child/kx9/features/switcher_vertical.h"

#include <gmock/gmock.h>
#include <cstdio>
#include <functional>

namespace {

using Bitfile = CFeature_KX9_Xilinx_Bitfile;
using Output = CFeature_KX9_Switcher_OutputFormat;
using testing::HasSubstr;

constexpr uint64_t kFrameNs = 33366667;  // one 1080i 59.94 frame

class Switcher : public kx9test::ActiveUnit {
protected:
    // One frame as the manager runs it; true when the FPGA was reloaded.
    bool Frame()
    {
        clock.Advance(kFrameNs);
        ++frame;
        int reloaded = 0;
        kx9test::QuietOutput quiet;
        switcher().Update(Get(eParamID_VideoInputSelect), Get(eParamID_OutputTimingMode), 0, 0, &reloaded);
        if (reloaded)
            config->RefreshAllXilinxFeatures();
        return reloaded != 0;
    }
    // Runs frames until done() holds (at most limit frames); the frame it held on, or -1.
    int RunUntil(const std::function<bool()>& done, int limit = 600)
    {
        for (int i = 0; i < limit; ++i) {
            Frame();
            if (done())
                return frame;
        }
        return -1;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    static CFeature_KX9_Switcher_Vertical& switcher() { return *CConfig_KX9_Active::Features().vertical; }

    uint32_t Sdi1Select() { return (Reg(138) >> 8) & 0xFF; }
    uint32_t Sdi2Select() { return (Reg(138) >> 16) & 0xFF; }
    uint32_t AnalogSelect() { return Reg(138) & 0xFF; }
    uint32_t CompositeSelect() { return Reg(95) >> 24; }
    bool AudioMuted() { return (Reg(24) & 0x300) == 0x300; }

    // Output Format 1080i 59.94 with SDI 1 settled at 1080i 59.94 on image 0.
    void SettleOn1080i()
    {
        ASSERT_EQ(Kx9sim("input sdi1 1080i5994"), "");
        Set(eParamID_OutputFormat, 3);
        ASSERT_NE(RunUntil([&] {
                      return !Output::IsMuted() && !CFeature_KX9_Switcher_Vertical::IsFormatPending() &&
                             !CFeature_KX9_Switcher_Vertical::IsRoutePending();
                  }),
                  -1);
        ASSERT_EQ(Bitfile::GetCurrentBitfile(), 0);
        ASSERT_EQ(Output::GetHWOutputFormat(), 1);
    }

    int frame = 0;
};

TEST_F(Switcher, A525InputUnderAFixed1080iOutputSwapsToTheUpConverterImage)
{
    SettleOn1080i();
    EXPECT_EQ(Sdi1Select(), 8u);  // same family: the input itself
    EXPECT_EQ(switcher().GetConversionType(), 1);

    ASSERT_EQ(Kx9sim("input sdi1 525i5994"), "");
    const int start = frame;
    // The detector disagrees with itself at once: the video selects go to 0.
    Frame();
    EXPECT_EQ(Sdi1Select(), 0u);
    EXPECT_EQ(Sdi2Select(), 0u);
    EXPECT_EQ(AnalogSelect(), 0u);
    EXPECT_EQ(CompositeSelect(), 0u);
    const int mute = frame;

    // Ten equal samples settle 525: the swap to image 1 is scheduled and the audio muted.
    const int schedule = RunUntil([] { return Bitfile::IsSwapScheduled(); }, 30);
    ASSERT_NE(schedule, -1);
    EXPECT_EQ(schedule - start, 10);
    EXPECT_TRUE(AudioMuted());
    EXPECT_EQ(Sdi1Select(), 0u);  // the video stays muted on the pass that schedules
    EXPECT_FALSE(Bitfile::IsSwapDue());

    // One second later (a format change, not an input change) slot 1 is loaded.
    int reload = -1;
    for (int i = 0; i < 60 && reload < 0; ++i)
        if (Frame())
            reload = frame;
    ASSERT_NE(reload, -1);
    EXPECT_EQ(reload - schedule, 30);  // 30 frames of 33.37 ms: the first pass at or after 1 s
    EXPECT_EQ(Bitfile::GetCurrentBitfile(), 1);
    const std::string fpga = Kx9sim("fpga");
    EXPECT_THAT(fpga, HasSubstr("design kx9sim_uc\n"));
    EXPECT_THAT(fpga, HasSubstr("source cpld slot 1\n"));

    // When the input settles again the outputs come back: up-conversion, SDI out 1 on the converter.
    const int unmute = RunUntil([&] { return Sdi1Select() != 0; }, 120);
    ASSERT_NE(unmute, -1);
    Frames(90);  // past the format deadline
    EXPECT_EQ(switcher().GetConversionType(), 3);
    EXPECT_EQ(Sdi1Select(), 6u);
    EXPECT_FALSE(AudioMuted());
    EXPECT_FALSE(Output::IsMuted());
    EXPECT_EQ(Bitfile::GetCurrentBitfile(), 1);
    std::printf("frames: input change %d, mute %d, swap scheduled %d, reload %d, unmute %d\n", start, mute, schedule,
                reload, unmute);
}

TEST_F(Switcher, AVideoInputChangeNeedingAnotherImageSwapsTwoSecondsLater)
{
    SettleOn1080i();
    ASSERT_EQ(Kx9sim("input sdi2 525i5994"), "");
    Frames(12);  // SDI 2's detector settles while SDI 1 stays selected
    EXPECT_FALSE(Bitfile::IsSwapScheduled());
    Set(eParamID_VideoInputSelect, 1);
    Frame();
    ASSERT_TRUE(Bitfile::IsSwapScheduled());
    EXPECT_EQ(Sdi1Select(), 0u);
    EXPECT_TRUE(AudioMuted());
    const int schedule = frame;
    int reload = -1;
    for (int i = 0; i < 90 && reload < 0; ++i)
        if (Frame())
            reload = frame;
    EXPECT_EQ(reload - schedule, 60);  // the first pass at or after 2 s
    EXPECT_EQ(Bitfile::GetCurrentBitfile(), 1);

    // Follow INPUT wants image 0 for every input: the swap back is due 2 s after the change.
    ASSERT_NE(RunUntil([&] { return Sdi1Select() != 0; }, 60), -1);
    Set(eParamID_OutputFormat, 0);
    Frame();
    ASSERT_TRUE(Bitfile::IsSwapScheduled());
    const int back = frame;
    reload = -1;
    for (int i = 0; i < 90 && reload < 0; ++i)
        if (Frame())
            reload = frame;
    EXPECT_EQ(reload - back, 60);
    EXPECT_EQ(Bitfile::GetCurrentBitfile(), 0);
}

TEST_F(Switcher, TheInputReturningBeforeTheDeadlineCancelsTheSwap)
{
    SettleOn1080i();
    ASSERT_EQ(Kx9sim("input sdi1 525i5994"), "");
    ASSERT_NE(RunUntil([] { return Bitfile::IsSwapScheduled(); }, 30), -1);
    ASSERT_EQ(Kx9sim("input sdi1 1080i5994"), "");
    for (int i = 0; i < 90; ++i)
        ASSERT_FALSE(Frame()) << "reloaded at frame " << frame;
    EXPECT_FALSE(Bitfile::IsSwapScheduled());
    EXPECT_EQ(Bitfile::GetCurrentBitfile(), 0);
    EXPECT_EQ(Sdi1Select(), 8u);
    EXPECT_FALSE(AudioMuted());
}

TEST_F(Switcher, FreezeKeepsTheOutputsAndItsEndAcquiresAgain)
{
    SettleOn1080i();
    Set(eParamID_FreezeOutput, 1);
    ASSERT_EQ(Kx9sim("input sdi1 none"), "");
    Frames(30);
    EXPECT_EQ(Sdi1Select(), 8u);
    EXPECT_FALSE(Output::IsMuted());
    Set(eParamID_FreezeOutput, 0);
    Frame();  // the end of the freeze counts as a format change: no signal, muted
    EXPECT_EQ(Sdi1Select(), 0u);
    EXPECT_TRUE(Output::IsMuted());
    ASSERT_EQ(Kx9sim("input sdi1 1080i5994"), "");
    EXPECT_NE(RunUntil([&] { return Sdi1Select() == 8; }, 30), -1);
}

TEST_F(Switcher, WithoutAnOutputFormatNothingIsRoutedAndBothStayPending)
{
    ASSERT_EQ(Kx9sim("input sdi1 1080i5994"), "");
    Set(eParamID_OutputFormat, 1);  // Follow REF, and no reference
    Frames(90);
    EXPECT_EQ(Output::GetHWOutputFormat(), 10);
    EXPECT_TRUE(CFeature_KX9_Switcher_Vertical::IsRoutePending());
    EXPECT_TRUE(CFeature_KX9_Switcher_Vertical::IsFormatPending());
    EXPECT_EQ(switcher().GetConversionType(), 0);
}

TEST_F(Switcher, AChangedSDI2OutRoutesAgainWithoutAnInputChange)
{
    SettleOn1080i();
    EXPECT_EQ(Reg(130) & 7u, 0u);    // 1080
    Set(eParamID_SDI2OutBypass, 2);  // Standard Def
    Frame();
    EXPECT_EQ(Reg(130) & 7u, 2u);  // 525 of the 59.94 family
    EXPECT_EQ(Sdi2Select(), 24u);  // the SD converter
    EXPECT_FALSE(Output::IsSDI2OutBypassChanged());
}

TEST_F(Switcher, OnlyTheTimingCopyOfTheFormatInForceReachesTheCard)
{
    SettleOn1080i();  // index 1: the copies _2 are in use
    CQRB6Card reader(0, false, 0xCF, nullptr);
    int before = 0;
    ASSERT_TRUE(reader.GetOutputHorizontalTiming(before));
    Set(ParamCopy(eParamID_OutputTimingHorizontal, 5), before + 12);  // another format's copy
    int offset = 0;
    ASSERT_TRUE(reader.GetOutputHorizontalTiming(offset));
    EXPECT_EQ(offset, before);
    EXPECT_EQ(Get(ParamCopy(eParamID_OutputTimingHorizontal, 5)), before + 12);
    Set(ParamCopy(eParamID_OutputTimingHorizontal, 2), 12);
    ASSERT_TRUE(reader.GetOutputHorizontalTiming(offset));
    EXPECT_EQ(offset, 12);
    Set(eParamID_OutputTimingHorizontal, 14);  // the generic ID writes the copy in use
    EXPECT_EQ(Get(ParamCopy(eParamID_OutputTimingHorizontal, 2)), 14);
    ASSERT_TRUE(reader.GetOutputHorizontalTiming(offset));
    EXPECT_EQ(offset, 14);
}

uint32_t g_afdStores = 0;
void CountStore(plat::sim::card::CCard&, unsigned, uint32_t, uint32_t) { ++g_afdStores; }

TEST_F(Switcher, AnIncomingAFDChangeReinsertsOnTheSamePass)
{
    SettleOn1080i();
    plat::sim::card::SetRegisterHooks(171, nullptr, CountStore);
    plat::sim::card::SetRegisterHooks(172, nullptr, CountStore);
    g_afdStores = 0;
    Frame();
    EXPECT_EQ(g_afdStores, 0u);  // a quiet pass writes no AFD
    ASSERT_EQ(Kx9sim("input afd 9 1"), "");
    Frame();
    EXPECT_EQ(CFeature_KX9_Switcher_ConvertMode::GetIncomingAFDCode(), 9);
    EXPECT_TRUE(CFeature_KX9_Switcher_ConvertMode::IsIncomingAFDPresent());
    EXPECT_GT(g_afdStores, 0u);
    plat::sim::card::SetRegisterHooks(171, nullptr, nullptr);
    plat::sim::card::SetRegisterHooks(172, nullptr, nullptr);
}

}  // namespace
