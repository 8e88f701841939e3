// The eParamID name table, the web options table, the per-request parameter object and the
// dotted-quad parser.
#include "params/menu_text.h"
#include "params/param_catalogue.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/web_param_tables.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(NameTable, LookupsInBothDirections)
{
    const struct {
        const char* name;
        eParam_t id;
    } byName[] = {
        {"eParamID_OutputFormat", 0x01010000},
        {"eParamID_outputformat", kNoSuchParamID},  // case-sensitive
        {"eParamID_LastSelectedParam", 0x80000000},
        {"eParamID_OutputTimingHorizontal_10", 0x06020A00},
        {"eParamID_AudioLevelChannel1", 0x14010000},
        {"eParamID_OutputFormat&x=1", kNoSuchParamID},  // a whole query string names nothing
        {"", kNoSuchParamID},
    };
    for (const auto& c : byName)
        EXPECT_EQ(ParamIDFromName(c.name), c.id) << c.name;
    EXPECT_EQ(ParamIDFromName(nullptr), kNoSuchParamID);

    EXPECT_STREQ(ParamNameFromID(0x01010300), "eParamID_OutputFormat_3");
    EXPECT_STREQ(ParamNameFromID(0x80000000), "eParamID_LastSelectedParam");
    // Found by name, but the ID-to-name direction does not give the name.
    EXPECT_STREQ(ParamNameFromID(0x14010000), "noSuchParam");
    EXPECT_STREQ(ParamNameFromID(0x33010000), "noSuchParam");
    EXPECT_STREQ(ParamNameFromID(0x12345600), "noSuchParam");
}

TEST(NameTable, EveryCatalogueNameRoundTripsExceptTheTwentyOneWay)
{
    int names = 0, oneWay = 0;
    for (const auto& e : kParamCatalogue) {
        if (e.name == nullptr)
            continue;
        ++names;
        EXPECT_EQ(ParamIDFromName(e.name), e.paramID) << e.name;
        const char* back = ParamNameFromID(e.paramID);
        if (std::strcmp(back, "noSuchParam") == 0)
            ++oneWay;
        else
            EXPECT_STREQ(back, e.name);
    }
    EXPECT_EQ(names, 123);
    EXPECT_EQ(oneWay, 20);
}

TEST(OptionsTable, MenuRowsThenTheStatusRow)
{
    EXPECT_EQ(WebOptionCount(), 112);
    for (int i = 0; i < kMenuTextRowCount; ++i)
        EXPECT_EQ(WebOptionsRowID(i), GetMenuTextRow(i)->paramID) << i;
    const WebOptionsRow* status = FindWebOptionsRow(0);
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status->label, "Input Format");
    EXPECT_STREQ(status->options[11], "625i 50");
    EXPECT_EQ(status->options[12], nullptr);
    EXPECT_EQ(FindWebOptionsRow(0x12345600), nullptr);

    KX9_WebConfigParam outputFormat50(eParam_t(0x01010300));
    EXPECT_EQ(outputFormat50.Label(), "Output Format");
    EXPECT_STREQ(outputFormat50.Options()[2], "invalid");             // HD 1080i 60 is not of the 50 Hz family
    EXPECT_EQ(KX9_WebConfigParam(eParam_t(0x08040000)).Label(), "");  // a row without a label
    EXPECT_EQ(KX9_WebConfigParam(kNoSuchParamID).Label(), "UNKNOWN");
}

TEST(WebConfigParam, ConstructorsAndValueText)
{
    KX9_WebConfigParam empty;
    EXPECT_EQ(empty.ID(), 0u);
    EXPECT_STREQ(empty.Name(), "eParamID_Status");  // Name() looks the ID up

    KX9_WebConfigParam byName("eParamID_noSuchThing");
    EXPECT_EQ(byName.ID(), kNoSuchParamID);
    EXPECT_STREQ(byName.Name(), "noSuchParam");

    KX9_WebConfigParam sysName("eParamID_SysName");
    EXPECT_TRUE(sysName.IsString());
    EXPECT_FALSE(sysName.IsNumeric());
    sysName.SetStringValue("Studio3");
    sysName.SetValue(5);
    EXPECT_EQ(sysName.ValueAsText(), "Studio3");

    KX9_WebConfigParam input(eParam_t(0x02010000));
    EXPECT_TRUE(input.IsEnum());
    EXPECT_EQ(input.SetValue(-3), 0);
    EXPECT_EQ(input.SetValue(4), -3);
    EXPECT_EQ(input.SetNewValue(2), 0);
    EXPECT_EQ(input.ValueAsText(), "4");
}

TEST(ParseDottedQuad, WrittenCasesAndInetPtonAsOracle)
{
    EXPECT_EQ(KX9_Configurator::ParseDottedQuad("255.0.0.0"), 0xFF000000u);
    EXPECT_EQ(KX9_Configurator::ParseDottedQuad("0.0.0.0"), 0u);
    EXPECT_EQ(KX9_Configurator::ParseDottedQuad("10.1.2.3"), 0x0A010203u);
    EXPECT_EQ(KX9_Configurator::ParseDottedQuad("192.168.1.300"), 0xC0A8022Cu);  // 300 carries
    EXPECT_EQ(KX9_Configurator::ParseDottedQuad(""), 0u);
    EXPECT_EQ(KX9_Configurator::ParseDottedQuad(nullptr), 0u);
    // Extra groups fall off the top rather than shifting past the word.
    EXPECT_EQ(KX9_Configurator::ParseDottedQuad("9.1.2.3.4"), 0x01020304u);

    uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t addr = seed ^ (seed >> 13);
        char text[INET_ADDRSTRLEN];
        in_addr in{htonl(addr)};
        ASSERT_NE(inet_ntop(AF_INET, &in, text, sizeof text), nullptr);
        in_addr back{};
        ASSERT_EQ(inet_pton(AF_INET, text, &back), 1);
        EXPECT_EQ(KX9_Configurator::ParseDottedQuad(text), ntohl(back.s_addr)) << text;
    }
}
