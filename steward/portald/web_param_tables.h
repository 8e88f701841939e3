// The web server's vocabulary of parameters: the eParamID name table (the names the pages use in
// queries and form fields) and the web options table (label and value texts of each parameter,
// from which the pages build their option lists). Both are constant; any thread may read them.
#pragma once

#include "pantry/config/config_value.h"  // eParam_t

// The ID of a name the table does not hold.
inline constexpr eParam_t kNoSuchParamID = 0xFFFFFFFF;
// Names are compared over at most this many characters.
inline constexpr int kParamNameMaxChars = 64;

// Exact, case-sensitive; kNoSuchParamID for a name that is not in the table (or null).
eParam_t ParamIDFromName(const char* name);
// The name of the ID, or "noSuchParam" for an ID this direction does not know (20 of the 123
// names are found only by name).
const char* ParamNameFromID(eParam_t paramID);

struct WebOptionsRow {
    eParam_t paramID;
    const char* label;           // "" for a row without a label
    const char* const* options;  // texts of values 0, 1, 2 ...; ends with null
};

// Rows 0 to 111 are the front panel's menu texts; row 112 (ID 0) is the status row
// "Input Format", which also ends the table for counting.
inline constexpr int kWebOptionsRows = 113;

// The row with that ID (row 112 for ID 0); null when none has it.
const WebOptionsRow* FindWebOptionsRow(eParam_t paramID);
// Rows before the first row whose ID is 0: 112.
int WebOptionCount();
// ID of row 0..112; 0 outside.
eParam_t WebOptionsRowID(int index);
