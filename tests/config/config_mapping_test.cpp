#include <gtest/gtest.h>

#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9v2.h"
#include "config_fixture.h"
#include "params/config_index.h"
#include "params/param_descriptor.h"

namespace {

struct MappingCase {
    int videoInput;
    int frameRates;
    eParam_t paramID;
    eParam_t mapped;    // MapParamID
    eParam_t forInput;  // MapParamIDForInput
};

// The copy in use and the stored copy of the selected input, for the video-input and
// frame-rate selectors.
const MappingCase kMappingCases[] = {
    // Proc amp: per video input 01 to 06 for both mappings.
    {0, 0, 0x0A030000, 0x0A030100, 0x0A030100},
    {3, 0, 0x0A030000, 0x0A030400, 0x0A030400},
    {5, 0, 0x0A010000, 0x0A010600, 0x0A010600},
    {6, 0, 0x0A050000, 0x0A050100, 0x0A050100},
    {-1, 0, 0x0A020000, 0x0A020100, 0x0A020100},
    // Audio: the working copy in use; the stored copy per input 01 to 05.
    {0, 0, 0x020B0000, 0x020BFF00, 0x020B0100},
    {3, 0, 0x020B0000, 0x020BFF00, 0x020B0400},
    {4, 0, 0x02020000, 0x0202FF00, 0x02020500},
    {5, 0, 0x020B0000, 0x020BFF00, 0x020B0100},
    {2, 0, 0x02180000, 0x0218FF00, 0x02180300},
    {1, 0, 0x04020000, 0x0402FF00, 0x04020200},
    {1, 0, 0x04040000, 0x0404FF00, 0x04040200},
    {1, 0, 0x14000000, 0x1400FF00, 0x14000200},
    {1, 0, 0x15080000, 0x1508FF00, 0x15080200},
    // Output format: per frame-rate family for the copy in use only.
    {0, 0, 0x01010000, 0x01010100, 0x01010000},
    {0, 1, 0x01010000, 0x01010300, 0x01010000},
    {0, 2, 0x01010000, 0x01010200, 0x01010000},
    // Unchanged: output timing (refined by the active configuration), copies, everything else.
    {3, 1, 0x06020000, 0x06020000, 0x06020000},
    {3, 1, 0x06030000, 0x06030000, 0x06030000},
    {3, 1, 0x020B0300, 0x020B0300, 0x020B0300},
    {3, 1, 0x0A060000, 0x0A060000, 0x0A060000},  // ProcAmp Bright has no copies
    {3, 1, 0x02010000, 0x02010000, 0x02010000},
};

class ConfigMapping : public ::testing::Test {
protected:
    CConfig_KX9V2 config{new ConfigData(1)};
};

TEST_F(ConfigMapping, CopyInUseAndStoredCopyOfTheSelectedInput)
{
    for (const MappingCase& c : kMappingCases) {
        config.SetParam(0x02010000, c.videoInput);
        config.SetParam(0x03030000, c.frameRates);
        SCOPED_TRACE(::testing::Message()
                     << "input " << c.videoInput << " rates " << c.frameRates << " id 0x" << std::hex << c.paramID);
        EXPECT_EQ(config.MapParamID(c.paramID), c.mapped);
        EXPECT_EQ(config.MapParamIDForInput(c.paramID), c.forInput);
    }
}

TEST_F(ConfigMapping, ReadsAndWritesGoToTheMappedCopy)
{
    config.SetParam(0x03030000, 1);
    config.SetParam(0x01010000, 9);
    EXPECT_EQ(config.GetConfigValue(ParamIDToConfigIndex(0x01010300)), 9);
    EXPECT_EQ(config.GetParam(0x01010000), 9);

    config.SetParam(0x02010000, 2);
    config.SetParamForInput(0x020B0000, 30);
    EXPECT_EQ(config.GetConfigValue(ParamIDToConfigIndex(0x020B0300)), 30);
    EXPECT_EQ(config.GetParamForInput(0x020B0000), 30);
    EXPECT_EQ(config.GetParam(0x020B0000), 1);  // the working copy is untouched
}

TEST_F(ConfigMapping, SerialNumberAndVersionAlwaysAnswerTheirDefaults)
{
    config.SetConfigValue(88, 0x01020304);
    EXPECT_EQ(config.GetConfigValue(88), 0x01020304);
    EXPECT_EQ(config.GetParam(0x50020000), GetParamFactoryDefault(0x50020000));
    EXPECT_EQ(config.GetParamMin(0x50020000), GetParamFactoryDefault(0x50020000));
    EXPECT_EQ(config.GetParamMax(0x50010000), GetParamFactoryDefault(0x50010000));
    EXPECT_EQ(config.GetParamMax(0x06030000), 562);
}

TEST_F(ConfigMapping, KindOfTheStoredValueByParamID)
{
    EXPECT_EQ(config.GetConfigParamTypeByParamID(0x32050000), 11);
    EXPECT_EQ(config.GetConfigParamTypeByParamID(0x0A020300), 10);
    EXPECT_EQ(config.GetConfigParamTypeByParamID(0x02020000), 0);  // no row, no mapping
}

TEST(ActiveConfigMapping, OutputTimingFollowsTheOutputFormatInForce)
{
    const struct {
        int format;
        eParam_t h;
        eParam_t v;
    } cases[] = {
        {0, 0x06020100, 0x06030100},  {1, 0x06020200, 0x06030200},  {9, 0x06020A00, 0x06030A00},
        {10, 0x06020100, 0x06030100}, {-3, 0x06020100, 0x06030100},
    };
    RecordingActive active;
    for (const auto& c : cases) {
        active.hwOutputFormat = c.format;
        EXPECT_EQ(active.MapParamID(0x06020000), c.h) << c.format;
        EXPECT_EQ(active.MapParamID(0x06030000), c.v) << c.format;
    }
    active.SetParam(0x02010000, 3);
    EXPECT_EQ(active.MapParamID(0x0A030000), 0x0A030400u);  // the rest is CConfig_KX9's
}

}  // namespace
