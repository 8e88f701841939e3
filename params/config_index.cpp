/*
 * Builds the configuration-index table at compile time from the parameter catalogue and answers
 * lookups between parameter IDs, configuration indexes, persistence classes and the reset flag.
 * Static asserts stop the build when catalogue indexes collide, overflow the table or carry a
 * class outside 0 to 2. Each lookup scans the 327 rows. Lookups by ID go up from row 0, and
 * lookups by index or for the last row go down from row 326. Unused rows hold ID 0 and index 0, so
 * lookups of 0 meet them as well as row 0.
 */
#include "params/config_index.h"

#include <array>

#include "params/param_catalogue.h"

// Ties the header's index and row counts to the catalogue's, so the table below has a row for each
// index the catalogue can use.
static_assert(eLastConfigIndex == kLastConfigIndex && kConfigIndexRows == kConfigIndexTableRows);

namespace {

using IndexTable = std::array<ConfigIndexEntry, kConfigIndexRows>;

// Row r holds index r; the rows of indexes that store no parameter stay all zero.
consteval IndexTable BuildIndexTable()
{
    IndexTable table{};
    for (const ParamCatalogueEntry& e : kParamCatalogue) {
        if (e.configIndex < 0)
            continue;
        table[static_cast<size_t>(e.configIndex)] =
            ConfigIndexEntry{e.configIndex, e.paramID, e.category, e.persistenceClass, e.flag};
    }
    return table;
}

// The catalogue binds every index to at most one row and every ID other than 0x00000000 to at
// most one index; each row's index fits the table.
consteval bool CatalogueIsConsistent()
{
    constexpr size_t n = std::size(kParamCatalogue);
    for (size_t i = 0; i < n; ++i) {
        const ParamCatalogueEntry& a = kParamCatalogue[i];
        if (a.configIndex < 0)
            continue;
        // An index above 326 would land outside the table that BuildIndexTable fills.
        if (a.configIndex > lastParamIndex)
            return false;
        if (a.persistenceClass < 0 || a.persistenceClass > 2)
            return false;
        for (size_t j = i + 1; j < n; ++j) {
            const ParamCatalogueEntry& b = kParamCatalogue[j];
            if (b.configIndex < 0)
                continue;
            if (a.configIndex == b.configIndex)
                return false;
            // ID 0 may sit at several indexes, so only nonzero IDs must be unique.
            if (a.paramID == b.paramID && a.paramID != 0)
                return false;
        }
    }
    return true;
}
static_assert(CatalogueIsConsistent(), "configuration-index rows of the catalogue collide");

constexpr IndexTable kConfigIndexTable = BuildIndexTable();
static_assert(kConfigIndexTable[0].paramID == 0 && kConfigIndexTable[0].persistenceClass == 1,
              "index 0 belongs to the status mode, never stored");

}  // namespace

const ConfigIndexEntry* GetConfigIndexTable() { return kConfigIndexTable.data(); }

namespace {

const ConfigIndexEntry* FirstRowOf(eParam_t paramID)
{
    for (const ConfigIndexEntry& row : kConfigIndexTable)
        if (row.paramID == paramID)
            return &row;
    return nullptr;
}

}  // namespace

int ParamIDToConfigIndex(eParam_t paramID)
{
    const ConfigIndexEntry* row = FirstRowOf(paramID);
    // Answers 0 both for the status mode at index 0 and for an ID that no row holds.
    return row != nullptr ? row->configIndex : 0;
}

eParam_t ConfigIndexToParamID(int configIndex)
{
    // For index 0, row 0 and every unused row match, and all of them hold ID 0, so the answer is 0
    // whichever row comes last.
    for (int r = lastParamIndex; r >= 0; --r)
        if (kConfigIndexTable[static_cast<size_t>(r)].configIndex == configIndex)
            return kConfigIndexTable[static_cast<size_t>(r)].paramID;
    return 0;
}

int GetParamPersistenceClass(eParam_t paramID)
{
    const ConfigIndexEntry* row = FirstRowOf(paramID);
    // An unknown ID counts as never stored, so a write to it schedules no save.
    return row != nullptr ? row->persistenceClass : kPersistNever;
}

bool GetConfigIndexFlag(eParam_t paramID)
{
    const ConfigIndexEntry* row = FirstRowOf(paramID);
    return row != nullptr && row->flag == 1;
}

bool IsParamFlagged(eParam_t paramID) { return GetConfigIndexFlag(paramID); }

int ConfigIndexOfLastRow(eParam_t paramID)
{
    for (int r = lastParamIndex; r >= 0; --r)
        if (kConfigIndexTable[static_cast<size_t>(r)].paramID == paramID)
            return kConfigIndexTable[static_cast<size_t>(r)].configIndex;
    // Unlike ParamIDToConfigIndex, a missing ID gives -1 here, which is distinct from the valid
    // index 0.
    return -1;
}
