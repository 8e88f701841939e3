// The menu text table: the label of each parameter a user sees and, for enumerations, the text
// of each value; and the label, menu-number and display-name texts of a parameter ID.
// Texts are kept exactly as the unit shows them, repeated and trailing spaces included.
#pragma once

#include "pantry/config/config_value.h"  // eParam_t
#include "params/program_choices.h"      // GetParamLabel

#include <string>

inline constexpr int kMenuTextRowCount = 112;
// At most this many option texts per row (34 slots, the first empty one ends the list).
inline constexpr int kMenuTextMaxOptions = 33;

struct MenuTextRow {
    eParam_t paramID;
    const char* label;           // null: the row has no label
    const char* const* options;  // option texts of values 0, 1, 2 ...; ends with null
};

// Rows 0 to kMenuTextRowCount - 1; null outside.
const MenuTextRow* GetMenuTextRow(int row);
// The first row whose paramID equals the ID exactly; null when none.
const MenuTextRow* FindMenuTextRow(eParam_t paramID);
// Number of option texts of a row.
int GetMenuOptionCount(const MenuTextRow* row);

// The label as the table gives it: "ParamID invalid" for an ID with bit 31 set, the row's label,
// or an empty text (no row, or a row without a label). frontd's GetParamLabel answers this.
std::string LookUpMenuLabel(eParam_t paramID);
// "%d.%d.%d" of byte 3 (signed), byte 2 and byte 1: 0xFE020000 gives -2.2.0.
std::string GetParamNumberString(eParam_t paramID);
// The number, ": " and the label; an empty label falls back to the generic ID's label, then to
// "(%d)" of the ID as a signed number.
std::string GetParamDisplayName(eParam_t paramID);
