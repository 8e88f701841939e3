/*
 * Tests the parameter objects over a configuration access: reading from the configuration with
 * range checks, the class that NewParamObject picks for each parameter kind, the integer value
 * each class exposes, and writing back through the access with its dirty and save-pending state.
 * Most tests use the ParamObjects fixture, whose Store puts a raw value into the configuration;
 * one uses a bare manager with nothing stored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "objects_fixture.h"
#include "params/param_descriptor.h"
#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"
#include "params/param_string.h"
#include "qrb6projects/classes/serial_number.h"

namespace {

using BaseObjects = ParamObjects;

TEST_F(BaseObjects, OutOfRangeReadsTakeTheDefaultWithOneMessage)
{
    const struct {
        eParam_t id;
        int stored;
        int expected;
        const char* message;
    } cases[] = {
        {0x02010000, 9, 0, "SetValue failed in CParam_Enum::ReadValueFromConfig.\n"},
        {0x06010000, 0, 1, "SetValue failed in CParam_Enum::ReadValueFromConfig.\n"},
        {0x46020000, 0, 6, "SetValue failed in CParam_Signed::ReadValueFromConfig.\n"},
        {0x08020000, 101, 100, "SetValue failed in CParam_Signed::ReadValueFromConfig.\n"},
        {0x0A020000, 151, 100, "SetValue failed in CParam_Signed_Double::ReadValueFromConfig.\n"},
        {0x32040000, 0, static_cast<int>(0xC0A80001), "SetValue failed in CParam_Octets::ReadValueFromConfig.\n"},
        {0x32030100, -1, static_cast<int>(0xFF000000), "SetValue failed in CParam_Octets::ReadValueFromConfig.\n"},
    };
    // Each stored value lies outside its parameter's range, so the read returns 0, prints one
    // message naming the class, and the object falls back to its descriptor default.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id);
        Store(c.id, c.stored);
        std::unique_ptr<CParam_KX9> param(NewParamObject(c.id, &access, 0));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(param->ReadValueFromConfig(), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(param->GetIntValue(), c.expected);
        EXPECT_EQ(access.GetConfigParam(c.id), c.stored);  // the configuration keeps its value
    }

    // In range: no message.
    Store(0x46020000, 3);
    CParam_Signed intensity(0x46020000, &access);
    ::testing::internal::CaptureStderr();
    // 3 lies in range, so the read returns 1 with no message.
    EXPECT_EQ(intensity.ReadValueFromConfig(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(intensity.GetValue(), 3);

    CStatusModeParam status(0x00000000, &access);
    // 6 is refused with 0, and the status keeps its value 0.
    EXPECT_EQ(status.SetValue(6), 0);
    EXPECT_EQ(status.GetValue(), 0);
}

TEST(ParamObjectsWithoutConfiguration, ReadZeroOrTheDefault)
{
    BareManager manager;
    CConfigAccess_KX9 access(&manager);
    CParam_Enum videoInput(0x02010000, &access);
    ::testing::internal::CaptureStderr();
    // With nothing stored the read sees 0, which the video input accepts.
    EXPECT_EQ(videoInput.ReadValueFromConfig(), 1);  // 0 is in range
    CParam_Enum genlock(0x06010000, &access);
    // 0 is outside genlock's range, so it reports once and takes the default 1.
    EXPECT_EQ(genlock.ReadValueFromConfig(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "SetValue failed in CParam_Enum::ReadValueFromConfig.\n");
    EXPECT_EQ(genlock.GetValue(), 1);
    // A successful read leaves the object clean.
    EXPECT_FALSE(videoInput.IsDirty());
}

TEST_F(BaseObjects, TheKindChoosesTheClass)
{
    const struct {
        eParam_t id;
        int kind;
        bool (*isClass)(CParam_KX9*);
    } cases[] = {
        {0x00000000, 1, [](CParam_KX9* p) { return dynamic_cast<CStatusModeParam*>(p) != nullptr; }},
        {0x02010000, 2, [](CParam_KX9* p) { return dynamic_cast<CParam_Enum*>(p) != nullptr; }},
        {0x46020000, 3,
         [](CParam_KX9* p) { return dynamic_cast<CParam_Signed*>(p) && !dynamic_cast<CParam_Percentage*>(p); }},
        {0x09010000, 4, [](CParam_KX9* p) { return dynamic_cast<CParam_Percentage*>(p) != nullptr; }},
        {0x50010000, 5, [](CParam_KX9* p) { return dynamic_cast<CParam_Signed_Readonly*>(p) != nullptr; }},
        {0x32020000, 6,
         [](CParam_KX9* p) { return dynamic_cast<CParam_Octets*>(p) && !dynamic_cast<CParam_Octets_Mask*>(p); }},
        {0x32030000, 7, [](CParam_KX9* p) { return dynamic_cast<CParam_Octets_Mask*>(p) != nullptr; }},
        {0x50020000, 9, [](CParam_KX9* p) { return dynamic_cast<CParam_Octets_Readonly*>(p) != nullptr; }},
        {0x0A030100, 10, [](CParam_KX9* p) { return dynamic_cast<CParam_Signed_Double*>(p) != nullptr; }},
        {0x32050000, 11, [](CParam_KX9* p) { return dynamic_cast<CParam_String*>(p) != nullptr; }},
    };
    for (const auto& c : cases) {
        // User data 5 is passed to every object; only kind 11 keeps it, and the others report 0.
        std::unique_ptr<CParam_KX9> param(NewParamObject(c.id, &access, 5));
        SCOPED_TRACE(::testing::Message() << std::hex << c.id);
        EXPECT_TRUE(c.isClass(param.get()));
        EXPECT_EQ(param->GetParamType(), c.kind);
        // For these objects the configuration ID equals the parameter ID.
        EXPECT_EQ(param->GetConfigParamID(), param->GetParamID());
        EXPECT_EQ(param->GetParamID(), c.id);
        EXPECT_EQ(param->GetUserData(), c.kind == 11 ? 5 : 0);
    }
    std::unique_ptr<CParam_KX9> blackLevel(NewParamObject(0x0A030100, &access, 0));
    // The kind 10 object carries divisor 10 and step 5.
    EXPECT_EQ(dynamic_cast<CParam_Signed_Double&>(*blackLevel).GetDivisor(), 10);
    EXPECT_EQ(dynamic_cast<CParam_Signed_Double&>(*blackLevel).GetStep(), 5);
}

TEST_F(BaseObjects, IntegerValueOnlyForTheEditableKindsAndAnUnknownIDGetsRowZero)
{
    CStatusModeParam status(0x00000000, &access);
    status.SetValue(4);
    CParam_Signed_Readonly serial(0x50010000, &access);
    serial.ResetToDefault();
    CParam_32CharString wrapping(0x02010000, &access);
    wrapping.SetValue(3);
    CParam_String name(0x32050000, &access, 0);
    name.ReadValueFromConfig();
    for (CParam_KX9* p : std::initializer_list<CParam_KX9*>{&status, &serial, &wrapping, &name})
        EXPECT_EQ(p->GetIntValue(), 0);
    EXPECT_EQ(status.GetValue(), 4);
    EXPECT_EQ(wrapping.GetValue(), 3u);

    // 0x0A060000 has no descriptor row, so the object takes row 0's range 0 to 5 and default 0.
    CParam_Enum unknown(0x0A060000, &access);
    EXPECT_EQ(unknown.GetMinimum(), 0);
    EXPECT_EQ(unknown.GetMaximum(), 5);
    EXPECT_EQ(unknown.GetDefault(), 0);

    EXPECT_EQ(GetParamDescriptorCount(), 360);
    EXPECT_EQ(GetSerialNumberMinimum(), -9999);
    EXPECT_EQ(GetSerialNumberMaximum(), 9999);
}

TEST_F(BaseObjects, WritesGoThroughTheAccessAndShowAsDirty)
{
    CParam_Enum keyer(0x08010000, &access);
    keyer.ReadValueFromConfig();
    EXPECT_FALSE(keyer.IsDirty());
    // Increment changes only the object; the configuration still holds 0 until WriteValueToConfig.
    keyer.Increment();
    EXPECT_EQ(access.GetConfigParam(0x08010000), 0);  // nothing reaches the configuration yet
    EXPECT_EQ(keyer.WriteValueToConfig(), 1);
    EXPECT_EQ(access.GetConfigParam(0x08010000), 1);
    // Writing marks the object dirty and leaves a save pending on the manager.
    EXPECT_TRUE(keyer.IsDirty());
    EXPECT_EQ(manager.IsSavePending(), 1);

    CParam_String name(0x32050000, &access, 0);
    std::string text = "kept";
    access.SetConfigParam(0x32050000, std::string("DESK"));
    // The text is read from the configuration at call time, replacing "kept", with no
    // ReadValueFromConfig before it.
    name.GetStringValue(text);
    EXPECT_EQ(text, "DESK");
}

}  // namespace
