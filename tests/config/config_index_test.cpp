/*
 * Checks the static config index table and its lookups. In every row except the listed unused
 * ones, which are all-zero, row r holds index r. Each non-zero parameter ID appears in only one
 * row, and only rows 0 and 58 bind ID 0. The tests also pin the persistence classes and flags, and
 * they check that ID-to-index and index-to-ID lookups agree for every filled row, with 0 for IDs
 * and indexes that have no row.
 */
#include <gtest/gtest.h>

#include <set>

#include "params/config_index.h"

namespace {

// The table is indexed directly, so callers keep r within 0..lastParamIndex.
const ConfigIndexEntry& Row(int r) { return GetConfigIndexTable()[r]; }

bool IsZeroRow(const ConfigIndexEntry& e)
{
    // A row counts as unused only when all five of its fields are zero.
    return e.configIndex == 0 && e.paramID == 0 && e.category == 0 && e.persistenceClass == 0 && e.flag == 0;
}

TEST(ConfigIndexTable, RowRHoldsIndexRAndTheUnusedRowsAreZero)
{
    const std::set<int> unused = {1, 2, 42, 43, 44, 45, 46, 61, 62, 63, 68, 82, 87, 91};
    int zeroRows = 0;
    std::set<eParam_t> ids;
    for (int r = 0; r <= lastParamIndex; ++r) {
        const ConfigIndexEntry& e = Row(r);
        if (unused.count(r)) {
            EXPECT_TRUE(IsZeroRow(e)) << "row " << r;
            ++zeroRows;
            continue;
        }
        EXPECT_EQ(e.configIndex, r);
        if (e.paramID != 0) {
            // insert returns false for an ID already seen, so a duplicated ID fails here and the
            // hex value shows which one.
            EXPECT_TRUE(ids.insert(e.paramID).second) << std::hex << e.paramID;
        }
    }
    EXPECT_EQ(kConfigIndexRows, 327);
    EXPECT_EQ(eLastConfigIndex, 327);
    EXPECT_EQ(zeroRows, 14);
    // 327 rows, less the 14 zero rows, less rows 0 and 58 (both bound to ID 0), leaves 311
    // distinct IDs.
    EXPECT_EQ(ids.size(), 327u - 14u - 2u);  // index 0 and 58 bind 0x00000000

    // Index 0 belongs to 0x00000000, never stored; index 58 is bound to it as well.
    EXPECT_EQ(Row(0).paramID, 0u);
    EXPECT_EQ(Row(0).category, 2);
    EXPECT_EQ(Row(0).persistenceClass, 1);
    EXPECT_EQ(Row(0).flag, 0);
    EXPECT_EQ(Row(58).configIndex, 58);
    EXPECT_EQ(Row(58).paramID, 0u);
    EXPECT_EQ(Row(58).persistenceClass, 0);
}

TEST(ConfigIndexTable, PersistenceClassesAndFlags)
{
    const std::set<eParam_t> neverStored = {0x00000000, 0x28010000, 0x32060000, 0x50010000, 0x50020000,
                                            0x78000000, 0xFE020000, 0x63000000, 0xFF010000};
    const std::set<eParam_t> flagged = {0x23010000, 0x28010000, 0x32010000, 0x32020100, 0x32020200, 0x32020300,
                                        0x32030100, 0x32030200, 0x32030300, 0x32040000, 0x32060000, 0x50010000,
                                        0x50020000, 0x78000000, 0xFE020000, 0x63000000, 0xFF010000, 0x80000000};
    std::set<eParam_t> seenNever, seenFlagged;
    for (int r = 0; r <= lastParamIndex; ++r) {
        const ConfigIndexEntry& e = Row(r);
        if (IsZeroRow(e))
            continue;
        if (e.persistenceClass == 1)
            seenNever.insert(e.paramID);
        if (e.persistenceClass == 2) {
            EXPECT_EQ(e.paramID, 0x80000000u);
        }
        if (e.flag == 1)
            seenFlagged.insert(e.paramID);
        // The lookup answers from the first row holding the ID. For ID 0 that is row 0, whose
        // class is 1, so row 58's class 0 is never returned.
        EXPECT_EQ(GetParamPersistenceClass(e.paramID), e.persistenceClass == 0 && e.paramID == 0
                                                           ? 1  // the first row of 0 is index 0
                                                           : e.persistenceClass);
        // ID 0 is never flagged, whatever its rows hold.
        EXPECT_EQ(IsParamFlagged(e.paramID), e.paramID == 0 ? false : e.flag == 1);
    }
    EXPECT_EQ(seenNever, neverStored);
    EXPECT_EQ(seenFlagged, flagged);
    EXPECT_EQ(GetParamPersistenceClass(0x80000000), 2);
    // A per-input proc-amp copy has class 0, so it is stored.
    EXPECT_EQ(GetParamPersistenceClass(0x0A020100), 0);
}

TEST(ConfigIndexTable, LookupsOfIdsAndIndexesWithoutARow)
{
    EXPECT_EQ(ParamIDToConfigIndex(0x02020000), 0);  // generic IDs are mapped first
    EXPECT_EQ(ParamIDToConfigIndex(0x5A000000), 0);
    EXPECT_EQ(ParamIDToConfigIndex(0x00000000), 0);
    EXPECT_EQ(ParamIDToConfigIndex(0x020BFF00), 133);
    EXPECT_EQ(ParamIDToConfigIndex(0x50030000), 323);
    EXPECT_EQ(ParamIDToConfigIndex(0x05070000), 326);
    EXPECT_EQ(ConfigIndexToParamID(58), 0u);
    EXPECT_EQ(ConfigIndexToParamID(1), 0u);
    EXPECT_EQ(ConfigIndexToParamID(0), 0u);
    EXPECT_EQ(ConfigIndexToParamID(327), 0u);  // no row holds the last index
    EXPECT_EQ(ConfigIndexToParamID(-1), 0u);
    EXPECT_EQ(ConfigIndexToParamID(89), 0x78000000u);
    EXPECT_EQ(ConfigIndexToParamID(90), 0xFE020000u);
    // An ID with no row answers class 1 (never stored) and is not flagged.
    EXPECT_EQ(GetParamPersistenceClass(0x5A000000), 1);
    EXPECT_FALSE(GetConfigIndexFlag(0x5A000000));
    // Every filled row answers its own index both ways.
    for (int r = 3; r <= lastParamIndex; ++r) {
        const ConfigIndexEntry& e = Row(r);
        if (e.paramID == 0)
            continue;
        EXPECT_EQ(ParamIDToConfigIndex(e.paramID), r);
        EXPECT_EQ(ConfigIndexToParamID(r), e.paramID);
    }
}

}  // namespace
