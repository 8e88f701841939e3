// The FPGA's one-field settings and the notices to the caption converter on a real CaptioningQ.
#include "child/kx9/features/feature_kx9_external.h"
#include "child/kx9/features/feature_kx9_xilinx.h"
#include "pantry/queue/cfgmgr_messages.h"
#include "tests/features_output/output_fixture.h"

#include <sys/msg.h>
#include <filesystem>
#include <fstream>

namespace {

using Xilinx = CFeature_KX9_Xilinx;
using External = CFeature_KX9_External;

class SignalFeatures : public kx9test::OutputTest {};

TEST_F(SignalFeatures, EachSettingWritesItsFieldAndNothingElse)
{
    Xilinx xilinx;
    const struct {
        const char* what;
        bool (*set)(int32_t);
        int32_t value;
        unsigned reg;
        uint32_t mask, field;  // the field's bits and what it must hold
    } cases[] = {
        {"Test Signals OFF", Xilinx::SetBarsAndTone, 0, 24, 0x2, 0},
        {"Test Signals Test Pattern: no tone", Xilinx::SetBarsAndTone, 1, 24, 0x2, 0},
        {"Test Signals Patt & Tone", Xilinx::SetBarsAndTone, 2, 24, 0x2, 0x2},
        {"Test Signals Tone only", Xilinx::SetBarsAndTone, 3, 24, 0x2, 0x2},
        {"Audio Tone 400 Hz", Xilinx::SetToneSelect, 0, 24, 0x80, 0},
        {"Audio Tone 1 kHz", Xilinx::SetToneSelect, 1, 24, 0x80, 0x80},
        {"+24 dBu", Xilinx::SetAudioGain, 0, 24, 0x60000000, 0},
        {"+18 dBu", Xilinx::SetAudioGain, 1, 24, 0x60000000, 1u << 29},
        {"+15 dBu", Xilinx::SetAudioGain, 2, 24, 0x60000000, 3u << 29},
        {"+12 dBu", Xilinx::SetAudioGain, 3, 24, 0x60000000, 2u << 29},
        {"level out of range", Xilinx::SetAudioGain, 7, 24, 0x60000000, 0},
        {"UC Line 21 Blank", Xilinx::SetPassVITCAndCC, 0, 131, 0x30000, 0},
        {"UC Line 21 Pass", Xilinx::SetPassVITCAndCC, 1, 131, 0x30000, 1u << 16},
        {"UC Line 21 Auto blank", Xilinx::SetPassVITCAndCC, 2, 131, 0x30000, 2u << 16},
        {"UC Line 21 other", Xilinx::SetPassVITCAndCC, 3, 131, 0x30000, 1u << 16},
        {"Freeze On", Xilinx::SetFreezeOutput, 1, 95, 0x8000, 0x8000},
        {"Freeze Off", Xilinx::SetFreezeOutput, 0, 95, 0x8000, 0},
        {"Freeze other", Xilinx::SetFreezeOutput, 2, 95, 0x8000, 0},
        {"Embed Audio On", Xilinx::SetEmbeddedAudioOut, 0, 24, 0x2B000, 0},
        {"Embed Audio Mute", Xilinx::SetEmbeddedAudioOut, 1, 24, 0x2B000, 0x21000},
        {"Embed Audio Off", Xilinx::SetEmbeddedAudioOut, 2, 24, 0x2B000, 0x2B000},
        {"Embed Audio other", Xilinx::SetEmbeddedAudioOut, 5, 24, 0x2B000, 0},
        {"freeze companion on", Xilinx::SetRegister24Bit11, 1, 24, 0x800, 0x800},
        {"freeze companion off", Xilinx::SetRegister24Bit11, 0, 24, 0x800, 0},
        {"Test Pattern: nothing", Xilinx::SetTestPatternSelect, 3, 24, 0, 0},
    };
    for (uint32_t pattern : {0xFFFFFFFFu, 0x00000000u, 0xA5A5A5A5u}) {
        for (const auto& c : cases) {
            SetReg(c.reg, pattern);
            EXPECT_TRUE(c.set(c.value)) << c.what;
            EXPECT_EQ(Reg(c.reg), (pattern & ~c.mask) | c.field) << c.what << " over " << std::hex << pattern;
        }
    }
}

TEST_F(SignalFeatures, GenlockSourceFollowsTheModeAndTheVideoInput)
{
    Xilinx xilinx;
    const struct {
        int mode, videoInput;
        uint32_t source;
    } cases[] = {{1, 1, 0}, {3, 1, 3}, {2, 1, 2}, {2, 0, 1}, {2, 4, 1}, {0, 1, 2}, {7, 0, 1}};
    for (const auto& c : cases) {
        SetReg(0, 0xFFFFFFFF);
        EXPECT_TRUE(Xilinx::SetOutputTimingMode(c.mode, c.videoInput));
        EXPECT_EQ(Reg(0), 0xFFFFE3FFu | c.source << 10) << c.mode << " " << c.videoInput;
        EXPECT_EQ(Xilinx::GetOutputTimingMode(), c.mode);
    }
}

TEST_F(SignalFeatures, WithoutAnInstanceNothingIsWritten)
{
    SetReg(24, 0);
    EXPECT_FALSE(Xilinx::SetBarsAndTone(2));
    EXPECT_EQ(Reg(24), 0u);
}

class CaptionNotices : public kx9test::OutputTest {
protected:
    CaptionNotices()
    {
        // Keys are ftok of the key file, and a queue outlives its test: one left behind under the
        // same key by an earlier run is replaced by an empty one.
        msgctl(cfgmsg::OpenQueue(cfgmsg::Queue::Captioning), IPC_RMID, nullptr);
        msqid = cfgmsg::OpenQueue(cfgmsg::Queue::Captioning);
        EXPECT_GE(msqid, 0);
    }
    ~CaptionNotices() override { msgctl(msqid, IPC_RMID, nullptr); }

    // The next broadcast of the type, with its body size.
    struct Received {
        ssize_t bytes = -1;
        cfgmsg::CaptionBroadcast body;
    };
    Received Next(long type)
    {
        Received r;
        uint8_t bytes[64] = {};
        r.bytes = cfgmsg::ReceiveBody(msqid, type, bytes, sizeof bytes);
        if (r.bytes == 28)
            r.body = cfgmsg::CaptionBroadcast::Decode(bytes);
        return r;
    }
    int msqid = -1;
};

TEST_F(CaptionNotices, BroadcastsCarryTheirParameterAndValue)
{
    External external(0);
    ASSERT_TRUE(External::SetCaptionXlator(1));
    Received r = Next(16);
    ASSERT_EQ(r.bytes, 28);
    EXPECT_EQ(r.body.configID, 0u);
    EXPECT_EQ(r.body.paramID, 0x1E010000u);
    EXPECT_EQ(r.body.value, 1u);
    for (uint32_t w : r.body.reserved)
        EXPECT_EQ(w, 0u);

    ASSERT_TRUE(External::SendConversionType(4));
    r = Next(15);
    ASSERT_EQ(r.bytes, 28);
    EXPECT_EQ(r.body.paramID, 0xFE010000u);
    EXPECT_EQ(r.body.value, 4u);
    EXPECT_EQ(External::GetCaptionXlator(), 1u);  // the conversion type is not remembered

    // The queue is created 0660: only the unit's own programs may speak to the caption converter.
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(msqid, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.msg_perm.mode & 0777, 0660u);
}

TEST_F(CaptionNotices, AFullQueueDropsTheNoticeAndTheRefreshResendsTheLastOneSent)
{
    External first(0);
    ASSERT_TRUE(External::SetCaptionXlator(0));
    ASSERT_EQ(Next(16).body.value, 0u);
    // Room for one message: the conversion type fills it.
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(msqid, IPC_STAT, &ds), 0);
    ds.msg_qbytes = 28;
    ASSERT_EQ(msgctl(msqid, IPC_SET, &ds), 0);
    ASSERT_TRUE(External::SendConversionType(2));
    EXPECT_FALSE(External::SetCaptionXlator(1));  // never waits for room
    EXPECT_EQ(External::GetCaptionXlator(), 0u);
    ASSERT_EQ(Next(15).body.value, 2u);
    ASSERT_TRUE(External::RefreshCaptionXlator());
    EXPECT_EQ(Next(16).body.value, 0u);
    EXPECT_EQ(Next(16).bytes, -1);  // the dropped notice never arrives
    ASSERT_TRUE(External::SetCaptionXlator(1));
    EXPECT_EQ(Next(16).body.value, 1u);

    // A later instance keeps the remembered value while one lives.
    External second(0);
    EXPECT_EQ(External::GetCaptionXlator(), 1u);
}

TEST_F(CaptionNotices, TheFirstInstanceAfterTheLastOneSetsTheValue)
{
    {
        External a(1);
        External b(0);
        EXPECT_EQ(External::GetCaptionXlator(), 1u);
    }
    External c(0);
    EXPECT_EQ(External::GetCaptionXlator(), 0u);
}

TEST_F(CaptionNotices, NoKeyFileFolderMeansNoNotice)
{
    // The key file's folder cannot be made: the key, and so the notice, fails with its message.
    std::filesystem::remove_all(root.Host("/usr/local/bin"));
    std::ofstream(root.Host("/usr/local/bin")) << "not a folder";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(External::SetCaptionXlator(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CConfigAccess_KX9::Init(): ftok (CaptioningQ_string, 0):-1 failed\n");
}

}  // namespace
