/*
 * Checks the parameter descriptor table and the catalogue beside it: table size and row contents,
 * lookup by ID, what an unknown ID gets, per-row limits and defaults, the class ID of each
 * parameter kind, and the catalogue's configuration index column. Each row's factory value must
 * agree with its row on ID and type and must hold config ID 0.
 */
#include "params/param_catalogue.h"
#include "params/param_descriptor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(DescriptorTable, CountsAndUniqueness)
{
    // 360 descriptor rows, and 123 names in the name table.
    EXPECT_EQ(GetParamDescriptorCount(), 360);
    EXPECT_EQ(kParamNameCount, 123);
    const ParamDescriptor* t = GetParamDescriptorTable();
    EXPECT_EQ(t[0].paramID, 0u);
    std::set<eParam_t> ids;
    for (int i = 0; i < 360; ++i) {
        // IDs are unique, and FindParamDescriptor returning i shows that each ID is found at its
        // own row.
        EXPECT_TRUE(ids.insert(t[i].paramID).second) << std::hex << t[i].paramID;
        ASSERT_NE(t[i].factoryValue, nullptr);
        EXPECT_EQ(t[i].factoryValue->GetParamID(), t[i].paramID);
        EXPECT_EQ(t[i].factoryValue->GetParamType(), t[i].paramType);
        EXPECT_EQ(t[i].factoryValue->GetConfigID(), 0);
        // Kind 11 rows hold a StringValue (class 1); every other kind holds an IntegerValue (class
        // 0).
        EXPECT_EQ(t[i].factoryValue->GetClassID(), t[i].paramType == 11 ? 1 : 0);
        EXPECT_EQ(FindParamDescriptor(t[i].paramID), i);
    }
    // Names and configuration indexes are unique too (index 0 is bound twice to 0x00000000).
    std::set<std::string> names;
    std::set<int32_t> indexes;
    for (const auto& e : ParamCatalogue()) {
        // Entries without a name are skipped. Only positive indexes count for uniqueness, so 0 and
        // -1 may repeat.
        if (e.name != nullptr) {
            EXPECT_TRUE(names.insert(e.name).second) << e.name;
        }
        if (e.configIndex > 0) {
            EXPECT_TRUE(indexes.insert(e.configIndex).second) << e.configIndex;
            EXPECT_LT(e.configIndex, kLastConfigIndex);
        }
    }
    EXPECT_EQ(indexes.size(), 312u);  // 1 to 326 without the 14 unused ones
}

TEST(DescriptorTable, UnknownIDsAreAnsweredFromRowZero)
{
    // IDs with no descriptor row all resolve to row 0 and share its type 1, range 0 to 5 and
    // default 0.
    for (eParam_t id : {0x0A060000u, 0x29030000u, 0x78000000u, 0xFE020000u, 0x12345600u}) {
        EXPECT_EQ(FindParamDescriptor(id), 0);
        EXPECT_EQ(GetParamType(id), 1);
        EXPECT_EQ(GetParamMinimum(id), 0);
        EXPECT_EQ(GetParamMaximum(id), 5);
        EXPECT_EQ(GetParamFactoryDefault(id), 0);
        EXPECT_EQ(GetParamFactoryValue(id)->GetParamID(), 0u);
    }
    // Row lookups with an index out of range, above or below, give zero.
    EXPECT_EQ(GetDescriptorParamID(400), 0u);
    EXPECT_EQ(GetDescriptorParamType(-1), 0);
}

TEST(DescriptorTable, RowValues)
{
    struct Case {
        eParam_t id;
        int32_t kind, min, max, dflt;
    } cases[] = {
        {eParamID_AudioMapChannel1, 2, 0, 32, 1},
        {0x020B0100, 2, 0, 32, 17},  // a copy never falls back to its generic row
        {0x020B0200, 2, 0, 32, 25},
        {0x020BFF00, 2, 0, 32, 1},
        {eParamID_AudioDelay, 3, -16, 256, 0},
        {eParamID_OutputTimingHorizontal_3, 3, 0, 2640, 0},
        {0x06030A00, 3, -312, 312, 0},
        {eParamID_IPAddress, 6, 0x01000000, int32_t(0xDFFFFFFF), int32_t(0xC0A80002)},
        {eParamID_IPAddress_2, 6, 0, int32_t(0xDFFFFFFF), 0},
        {eParamID_SubnetMask_3, 7, 0, int32_t(0xFFFFFFFC), int32_t(0xFFFFFF00)},
        {eParamID_SNMPPort2, 3, 0, 65535, 162},
        {eParamID_KX9Groups, 11, 0, 256, 0},
        {0xFF010000, 3, 0xDEAD, 0xDEAD, 0xDEAD},
        {eParamID_LastSelectedParam, 2, 0, 512, 1},
        {eParamID_SWVersion, 9, 0, int32_t(0xFFFFFFFF), 0x0200021D},
    };
    // Each ID is checked on kind, minimum, maximum and factory default. Addresses and masks are
    // compared as their 32-bit patterns in int32_t.
    for (const auto& k : cases) {
        EXPECT_EQ(GetParamType(k.id), k.kind) << std::hex << k.id;
        EXPECT_EQ(GetParamMinimum(k.id), k.min) << std::hex << k.id;
        EXPECT_EQ(GetParamMaximum(k.id), k.max) << std::hex << k.id;
        EXPECT_EQ(GetParamFactoryDefault(k.id), k.dflt) << std::hex << k.id;
    }
    // The Default IP cannot be edited: its limits and default are one address.
    EXPECT_EQ(GetParamMinimum(eParamID_IPAddress_1), int32_t(kFactoryIPAddress));
    EXPECT_EQ(GetParamMaximum(eParamID_IPAddress_1), int32_t(kFactoryIPAddress));
    EXPECT_EQ(GetParamFactoryDefault(eParamID_IPAddress_1), int32_t(kFactoryIPAddress));

    std::string text;
    // The kind 11 row's factory value is a StringValue holding the default text.
    dynamic_cast<const StringValue*>(GetParamFactoryValue(eParamID_KX9Groups))->GetValue(text);
    EXPECT_EQ(text, "KX9");
}

TEST(DescriptorTable, ClassIDOfAKind)
{
    // Kinds 0 to 10 all map to class 0.
    for (int32_t kind = 0; kind <= 10; ++kind)
        EXPECT_EQ(GetClassIDForParamType(kind), 0);
    EXPECT_EQ(GetClassIDForParamType(11), 1);
    CaptureStderr();
    // 12 is past the known kinds, so the answer is -1 with a message.
    EXPECT_EQ(GetClassIDForParamType(12), -1);
    EXPECT_EQ(GetCapturedStderr(), "Unable to find classID for paramType 12\n");
    EXPECT_EQ(GetParamClassID(eParamID_SysName), 1);
    EXPECT_EQ(GetParamClassID(eParamID_Remote), 0);
}

TEST(ParamCatalogue, ConfigurationIndexColumn)
{
    // Matches on both ID and descriptor flag, because ID 0 appears once with a descriptor and once
    // without, with different indexes.
    auto find = [](eParam_t id, bool descriptor) {
        for (const auto& e : ParamCatalogue())
            if (e.paramID == id && e.hasDescriptor == descriptor)
                return &e;
        return static_cast<const ParamCatalogueEntry*>(nullptr);
    };
    struct Case {
        eParam_t id;
        bool descriptor;
        int32_t index, category, persistence, flag;
    } cases[] = {
        {0x00000000, true, 0, 2, 1, 0},   {0x01010000, true, -1, 0, 0, 0},  {0x01010300, true, 5, 0, 0, 0},
        {0x0202FF00, true, 7, 0, 0, 0},   {0x02020100, true, 128, 0, 0, 0}, {0x04020500, true, 317, 0, 0, 0},
        {0x1400FF00, true, 205, 2, 0, 0}, {0x14000500, true, 210, 2, 0, 0}, {0x0A050600, true, 126, 0, 0, 0},
        {0x23010000, true, 69, 1, 0, 1},  {0x28010000, true, 65, 0, 1, 1},  {0x32020100, true, 71, 0, 0, 1},
        {0x32060000, true, 84, 2, 1, 1},  {0x80000000, true, 92, 2, 2, 1},  {0x50030000, true, 323, 3, 0, 0},
        {0x78000000, false, 89, 2, 1, 1}, {0xFE020000, false, 90, 2, 1, 1}, {0x00000000, false, 58, 0, 0, 0},
        {0x0A060000, false, -1, 0, 0, 0},
    };
    // Each case checks index, category, persistence class and flag.
    for (const auto& k : cases) {
        const ParamCatalogueEntry* e = find(k.id, k.descriptor);
        ASSERT_NE(e, nullptr) << std::hex << k.id;
        EXPECT_EQ(e->configIndex, k.index) << std::hex << k.id;
        EXPECT_EQ(e->category, k.category) << std::hex << k.id;
        EXPECT_EQ(e->persistenceClass, k.persistence) << std::hex << k.id;
        EXPECT_EQ(e->flag, k.flag) << std::hex << k.id;
    }
}
