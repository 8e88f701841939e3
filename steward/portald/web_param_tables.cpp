/*
 * Builds the parameter name table from the catalogue's named entries at compile time, flagging the
 * IDs that are found only by name. Builds the options table once, at startup, from the menu-text
 * rows plus a closing status row. Every lookup scans these arrays in order. The static_asserts pin
 * the counts (20 one-way IDs, 123 names) and require each one-way ID to have a name, so a
 * catalogue change that breaks any of them stops the build.
 */
#include "steward/portald/web_param_tables.h"

#include "params/menu_text.h"
#include "params/param_catalogue.h"

#include <array>
#include <cstring>

namespace {

// IDs whose name the ID-to-name direction does not give, marked in the catalogue.
constexpr eParam_t kOneWayIDs[] = {
#define KX9_NAME_ONE_WAY(id) id,
#include "params/param_catalogue.def"
};
static_assert(std::size(kOneWayIDs) == 20);

struct NameRow {
    eParam_t id;
    const char* name;
    bool idToName;
};

constexpr bool IsOneWay(eParam_t id)
{
    for (eParam_t w : kOneWayIDs)
        if (w == id)
            return true;
    return false;
}

// Every catalogue entry with a name, in catalogue order (names and their IDs are unique, so the
// search order changes no answer).
constexpr auto kNameTable = [] {
    std::array<NameRow, kParamNameCount> rows{};
    size_t n = 0;
    for (const auto& e : kParamCatalogue)
        if (e.name != nullptr)
            rows[n++] = NameRow{e.paramID, e.name, !IsOneWay(e.paramID)};
    return rows;
}();
static_assert(kNameTable.size() == 123);

constexpr bool EveryOneWayIDHasAName()
{
    for (eParam_t w : kOneWayIDs) {
        bool found = false;
        for (const auto& r : kNameTable)
            found = found || r.id == w;
        if (!found)
            return false;
    }
    return true;
}
static_assert(EveryOneWayIDHasAName());

const char* const kInputFormatOptions[] = {"No Input",   "Error",         "1080i 60", "1080i 59.94", "1080i 50",
                                           "1080pSF 24", "1080pSF 23.98", "720p 60",  "720p 59.94",  "720p 50",
                                           "525i 59.94", "625i 50",       nullptr};

// The 112 menu-text rows, then the status row.
const std::array<WebOptionsRow, kWebOptionsRows> kOptionsTable = [] {
    std::array<WebOptionsRow, kWebOptionsRows> rows{};
    static_assert(kMenuTextRowCount + 1 == kWebOptionsRows);
    for (int i = 0; i < kMenuTextRowCount; ++i) {
        const MenuTextRow* m = GetMenuTextRow(i);
        // A null label becomes "", so callers can print any row's label without a null check.
        rows[size_t(i)] = WebOptionsRow{m->paramID, m->label ? m->label : "", m->options};
    }
    // ID 0 makes this row the stopping point of WebOptionCount's scan.
    rows[kMenuTextRowCount] = WebOptionsRow{0x00000000, "Input Format", kInputFormatOptions};
    return rows;
}();

}  // namespace

eParam_t ParamIDFromName(const char* name)
{
    if (name == nullptr)
        return kNoSuchParamID;
    for (const auto& r : kNameTable)
        if (std::strncmp(r.name, name, kParamNameMaxChars) == 0)
            return r.id;
    return kNoSuchParamID;
}

const char* ParamNameFromID(eParam_t paramID)
{
    for (const auto& r : kNameTable)
        if (r.idToName && r.id == paramID)
            return r.name;
    // One-way IDs and IDs absent from the table both give this text.
    return "noSuchParam";
}

const WebOptionsRow* FindWebOptionsRow(eParam_t paramID)
{
    for (const auto& r : kOptionsTable)
        if (r.paramID == paramID)
            return &r;
    return nullptr;
}

int WebOptionCount()
{
    int n = 0;
    // Counts rows up to the first one whose ID is 0, or all 113 rows when none has ID 0.
    while (n < kWebOptionsRows && kOptionsTable[size_t(n)].paramID != 0)
        ++n;
    return n;
}

eParam_t WebOptionsRowID(int index)
{
    // An index outside 0..112 gives 0, which is also the status row's ID.
    return index >= 0 && index < kWebOptionsRows ? kOptionsTable[size_t(index)].paramID : 0;
}
