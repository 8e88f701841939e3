/*
 * Tests the menu text tables: the label for each parameter ID, the dotted number string and
 * display name built from an ID, and the option lists in each menu text row.
 */
#include "params/menu_text.h"
#include "pantry/config/config_value.h"

#include <gtest/gtest.h>

TEST(MenuText, Labels)
{
    struct Case {
        eParam_t id;
        const char* label;
    } cases[] = {
        {0x63000000, "Factory Settings"},
        {0xFE020000, "ParamID invalid"},
        {0x80000000, "ParamID invalid"},
        {0xFF010000, "ParamID invalid"},
        {0x08040000, ""},
        {0x020BFF00, ""},
        {0x01010200, "Output Format"},
        {0x32020100, "Default IP"},
        {0x12340000, ""},
    };
    // IDs with no label give an empty string, while some give "ParamID invalid".
    for (const auto& k : cases)
        EXPECT_EQ(GetParamLabel(k.id), k.label) << std::hex << k.id;
}

TEST(MenuText, NumbersAndDisplayNames)
{
    EXPECT_EQ(GetParamNumberString(0x01010100), "1.1.1");
    EXPECT_EQ(GetParamNumberString(0x020BFF00), "2.11.255");
    // The first byte is read as signed, so 0xFE gives -2 and 0x80 gives -128; the later bytes stay
    // unsigned, as 255 shows.
    EXPECT_EQ(GetParamNumberString(0xFE020000), "-2.2.0");
    EXPECT_EQ(GetParamNumberString(0x80000000), "-128.0.0");
    // Without a label, the display name shows the ID in decimal: 0x08040000 is 134479872.
    EXPECT_EQ(GetParamDisplayName(0x08040000), "8.4.0: (134479872)");
    EXPECT_EQ(GetParamDisplayName(0x020BFF00), "2.11.255: Audio Map Ch1");
    EXPECT_EQ(GetParamDisplayName(0x80000000), "-128.0.0: ParamID invalid");
}

TEST(MenuText, RowsAndExactTexts)
{
    const MenuTextRow* row = FindMenuTextRow(0x01010000);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(GetMenuOptionCount(row), 12);
    EXPECT_STREQ(row->options[5], "1080pSF 24 ");
    EXPECT_STREQ(row->options[10], "SD 525   59.94");
    EXPECT_EQ(GetMenuOptionCount(FindMenuTextRow(0x02120000)), 33);
    EXPECT_STREQ(FindMenuTextRow(0x02120000)->options[32], "SDI 2 Ch8");
    EXPECT_EQ(GetMenuOptionCount(FindMenuTextRow(0x02180000)), 17);
    EXPECT_EQ(GetMenuOptionCount(FindMenuTextRow(0x06020000)), 0);
    EXPECT_EQ(GetMenuTextRow(42)->label, nullptr);
    EXPECT_EQ(GetMenuTextRow(111)->paramID, 0x63000000u);
    // Index 112 is past the last row, 111, and gives null, while a row in range may still have a
    // null label.
    EXPECT_EQ(GetMenuTextRow(112), nullptr);
    EXPECT_STREQ(FindMenuTextRow(0x06010000)->options[0], "invalid");
}
