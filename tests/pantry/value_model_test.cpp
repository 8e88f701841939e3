// The configuration values with the model their program sets, and with none: this test links
// pantry_config alone, nothing of the parameter model above it.
#include "pantry/config/config_value.h"

#include <gtest/gtest.h>

#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

constexpr eParam_t kLevel = 0x09010000;
constexpr eParam_t kName = 0x09020000;
constexpr eParam_t kNoText = 0x09030000;

// A model of two parameters: an integer with default 42 and a text with a factory value.
class TwoParamModel final : public ConfigValueModel {
public:
    int32_t FactoryDefault(eParam_t paramID) const override { return paramID == kLevel ? 42 : -1; }
    const ConfigValue* FactoryValue(eParam_t paramID) const override { return paramID == kName ? &_name : nullptr; }
    std::string TraceName(eParam_t paramID) const override { return paramID == kLevel ? "9.1.0: Level" : "9.x"; }

private:
    StringValue _name{0, kName, 11, "factory name"};
};

int32_t IntOf(const IntegerValue& v)
{
    int32_t value = 0;
    v.GetValue(value);
    return value;
}

std::string TextOf(const StringValue& v)
{
    std::string value;
    v.GetValue(value);
    return value;
}

// A text reset that finds no factory value: the message, and the text and flag as they were.
void ExpectTextKept(StringValue& v, const std::string& text)
{
    CaptureStderr();
    v.ResetToFactory();
    EXPECT_EQ(GetCapturedStderr(), "StringValue::ResetToFactory() - factoryValue == NULL\n");
    EXPECT_EQ(TextOf(v), text);
    EXPECT_FALSE(v.IsModified());
}

// Each test leaves the values with no model, as a program starts.
class ValueModelTest : public testing::Test {
protected:
    ~ValueModelTest() override { SetConfigValueModel(nullptr); }
};

TEST_F(ValueModelTest, WithNoneSetAnIntegerResetsToZeroATextKeepsItselfAndTheTraceNamesNoParameter)
{
    IntegerValue level(1, kLevel, 3, 17);
    EXPECT_EQ(level.ToString(), "configID = 1, paramID = 0x9010000 (: ), paramType = 3, value = 17");
    level.ResetToFactory();
    EXPECT_EQ(IntOf(level), 0);
    EXPECT_TRUE(level.IsModified());

    StringValue name(2, kName, 11, "Studio3");
    ExpectTextKept(name, "Studio3");
    EXPECT_EQ(name.ToString(), "configID = 2, paramID = 0x9020000 (: ), paramType = 11, value = Studio3");
}

TEST_F(ValueModelTest, ValuesTakeDefaultsTextsAndTraceNamesFromTheModelSetUntilItIsTakenAway)
{
    TwoParamModel model;
    SetConfigValueModel(&model);

    IntegerValue level(1, kLevel, 3, 17);
    level.ResetToFactory();
    EXPECT_EQ(IntOf(level), 42);
    EXPECT_EQ(level.GetConfigID(), 1);
    EXPECT_EQ(level.ToString(), "configID = 1, paramID = 0x9010000 (9.1.0: Level), paramType = 3, value = 42");

    StringValue name(2, kName, 11, "Studio3");
    name.ResetToFactory();
    EXPECT_EQ(TextOf(name), "factory name");
    EXPECT_TRUE(name.IsModified());
    EXPECT_EQ(name.GetConfigID(), 2);  // not the factory value's 0
    StringValue other(0, kNoText, 11, "own");
    ExpectTextKept(other, "own");

    SetConfigValueModel(nullptr);
    level.ResetToFactory();
    EXPECT_EQ(IntOf(level), 0);
    EXPECT_EQ(level.ToString(), "configID = 1, paramID = 0x9010000 (: ), paramType = 3, value = 0");
}

}  // namespace
