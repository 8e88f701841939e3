/*
 * Tests the configuration value classes: ClassFactory creating objects by class ID, the modified
 * flag as set by setters, CopyFrom, Clone and IsEqual, the trace text with its parameter names,
 * and ResetToFactory taking defaults from the descriptor table. Messages on standard error are
 * captured wherever a call is expected to refuse.
 */
#include "pantry/config/config_value.h"
#include "params/param_ids.h"

#include <gtest/gtest.h>

#include <memory>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(ClassFactory, CreatesTheThreeKnownClassesEmptyAndUnmodified)
{
    // A freshly created object holds empty data and is not marked modified.
    std::unique_ptr<Serializable> s(ClassFactory::Create(kClassID_StringValue));
    auto* sv = dynamic_cast<StringValue*>(s.get());
    ASSERT_NE(sv, nullptr);
    EXPECT_EQ(sv->GetClassID(), 1);
    EXPECT_FALSE(sv->IsModified());
    std::string text = "x";
    sv->GetValue(text);
    EXPECT_EQ(text, "");

    std::unique_ptr<Serializable> i(ClassFactory::Create(kClassID_IntegerValue));
    EXPECT_NE(dynamic_cast<IntegerValue*>(i.get()), nullptr);
    std::unique_ptr<Serializable> h(ClassFactory::Create(kClassID_SectorHeader));
    EXPECT_NE(dynamic_cast<SectorHeader*>(h.get()), nullptr);
    EXPECT_EQ(h->GetClassID(), 6);
}

TEST(ClassFactory, UnknownClassIDsGiveNullWithAMessageEveryTime)
{
    // Running two rounds shows that an unknown ID is reported every time, not only on first use.
    for (int round = 0; round < 2; ++round)
        for (int32_t id : {2, 3, 4, 5, 7, -1}) {
            CaptureStderr();
            EXPECT_EQ(ClassFactory::Create(id), nullptr) << id;
            EXPECT_EQ(GetCapturedStderr(), "Unable to find class factory for classID = " + std::to_string(id) + "\n");
        }
}

TEST(ConfigValue, SettersMarkModifiedOnlyOnChange)
{
    IntegerValue v(0, 0x01010000, 2, 3);
    // Setting each field to the value it already holds leaves the flag clear.
    v.SetParamID(0x01010000);
    v.SetConfigID(0);
    v.SetParamType(2);
    v.SetValue(3);
    EXPECT_FALSE(v.IsModified());
    v.SetParamID(0x01020000);
    EXPECT_TRUE(v.IsModified());
    v.SetParamID(0x01010000);  // back to the old value: still modified
    EXPECT_TRUE(v.IsModified());
    v.SetModified(false);
    EXPECT_FALSE(v.IsModified());
}

TEST(ConfigValue, CopyFromTakesConfigIDAndValueButNotIDOrKind)
{
    IntegerValue target(0, 0x01010100, 2, 3);
    IntegerValue same(0, 0x02010000, 3, 3);
    // Config ID and value of same already equal target's, so nothing changes and the flag stays
    // clear; param ID and type are never taken from the source.
    target.CopyFrom(&same);
    EXPECT_FALSE(target.IsModified());
    EXPECT_EQ(target.GetParamID(), 0x01010100u);
    EXPECT_EQ(target.GetParamType(), 2);

    IntegerValue other(4, 0x02010000, 3, 9);
    // other differs in config ID and value, so both are taken and the flag is set.
    target.CopyFrom(&other);
    EXPECT_TRUE(target.IsModified());
    int32_t value = 0;
    target.GetValue(value);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(target.GetConfigID(), 4);
    EXPECT_EQ(target.GetParamID(), 0x01010100u);

    // A value of another class changes nothing and is reported.
    StringValue text(0, 0x32050000, 11, "abc");
    CaptureStderr();
    // target is an IntegerValue, so the string refuses it, reports it and keeps "abc".
    text.CopyValue(&target);
    EXPECT_NE(GetCapturedStderr().find("not a StringValue"), std::string::npos);
    std::string s;
    text.GetValue(s);
    EXPECT_EQ(s, "abc");
}

TEST(ConfigValue, CloneIsUnmodifiedAndEqualityComparesFlags)
{
    StringValue v(2, 0x32050000, 11, "abc");
    v.SetModified(true);
    std::unique_ptr<ConfigValue> c(v.Clone());
    // A clone starts unmodified even when its source is modified.
    EXPECT_FALSE(c->IsModified());
    EXPECT_EQ(c->GetClassID(), 1);
    EXPECT_FALSE(v.IsEqual(c.get()));  // differ only in the modified flag
    c->SetModified(true);
    EXPECT_TRUE(v.IsEqual(c.get()));
    EXPECT_FALSE(v.IsEqual(nullptr));

    SectorHeader a(1, 2, 3), b(1, 2, 3);
    a.SetModified(true);
    // SectorHeader equality ignores the modified flag, unlike StringValue's, but compares fields
    // and class, so a StringValue never equals it.
    EXPECT_TRUE(a.IsEqual(&b));
    b.SetLength(4);
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(&v));
}

TEST(ConfigValue, TraceTextNamesTheParameter)
{
    IntegerValue v(0, 0x01010000, 2, 3);
    EXPECT_EQ(v.ToString(), "configID = 0, paramID = 0x1010000 (1.1.0: Output Format), paramType = 2, value = 3");
    // A copy without a label of its own takes the generic label.
    IntegerValue copy(1, 0x020BFF00, 2, 5);
    EXPECT_EQ(copy.ToString(), "configID = 1, paramID = 0x20BFF00 (2.11.255: Audio Map Ch1), paramType = 2, value = 5");
    StringValue s(0, 0x32050000, 11, "kx9");
    EXPECT_EQ(s.ToString(), "configID = 0, paramID = 0x32050000 (50.5.0: System Name), paramType = 11, value = kx9");
}

TEST(ConfigValue, ResetToFactoryTakesTheDescriptorDefault)
{
    IntegerValue map(3, 0x020B0100, 2, 17);
    // 17 is already this copy's factory default, so the reset changes nothing and sets no flag.
    map.ResetToFactory();
    EXPECT_FALSE(map.IsModified());
    map.SetValue(4);
    map.SetModified(false);
    // The reset restores 17 and marks the value modified, keeping config ID 3 rather than the
    // factory value's 0.
    map.ResetToFactory();
    int32_t value = 0;
    map.GetValue(value);
    EXPECT_EQ(value, 17);
    EXPECT_TRUE(map.IsModified());
    EXPECT_EQ(map.GetConfigID(), 3);

    StringValue groups(5, eParamID_KX9Groups, 11, "KX9");
    groups.ResetToFactory();
    EXPECT_FALSE(groups.IsModified());
    groups.SetValue("other");
    groups.SetModified(false);
    groups.ResetToFactory();
    std::string text;
    groups.GetValue(text);
    EXPECT_EQ(text, "KX9");
    EXPECT_TRUE(groups.IsModified());
    EXPECT_EQ(groups.GetConfigID(), 5);
}

TEST(ConfigValue, StringWhoseFactoryValueIsNotAStringKeepsItsValue)
{
    StringValue v(0, 0x0A060000, 11, "keep");  // no descriptor row: row 0 answers, an integer
    CaptureStderr();
    v.ResetToFactory();
    // Only the message appears; text and flag stay as they were.
    EXPECT_NE(GetCapturedStderr().find("StringValue::ResetToFactory()"), std::string::npos);
    std::string text;
    v.GetValue(text);
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(v.IsModified());
}
