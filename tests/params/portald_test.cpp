// portald's copy of the tables: one lower SW Version, no labels, and traces without names.
#include "params/menu_text.h"
#include "params/param_descriptor.h"

#include <gtest/gtest.h>

TEST(PortaldChoices, VersionLabelsAndTraces)
{
    EXPECT_EQ(GetParamFactoryDefault(eParamID_SWVersion), 0x0200021C);
    EXPECT_EQ(GetParamLabel(0x01010000), "");
    EXPECT_EQ(GetParamNumberString(0x01010000), "1.1.0");
    EXPECT_EQ(GetParamDisplayName(0x01010000), "1.1.0: (16842752)");
    IntegerValue v(0, 0x01010000, 2, 3);
    EXPECT_EQ(v.ToString(), "configID = 0, paramID = 0x1010000 (: ), paramType = 2, value = 3");
}
