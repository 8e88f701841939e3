// The configuration-index table: the number (0 to 327) under which a configuration stores each
// parameter's value, with the value's persistence class. Row r holds index r; index 0 belongs to
// the status mode 0x00000000, index 58 is bound to 0x00000000 as well, and the rows of the
// indexes that store no parameter are all zero. No row holds index 327.
#pragma once

#include <cstdint>

#include "params/param_ids.h"

struct ConfigIndexEntry {
    int32_t configIndex;
    eParam_t paramID;
    int32_t category;          // a grouping of the rows; nothing reads it
    int32_t persistenceClass;  // see below
    int32_t flag;              // 1: the value is reset to factory when a configuration is created
};

// Persistence classes.
enum {
    kPersistStored = 0,       // written to flash; a change schedules a save
    kPersistNever = 1,        // never written to flash; a change schedules nothing
    kPersistStoredQuiet = 2,  // written to flash, but a change alone schedules no save
};

constexpr int eLastConfigIndex = 327;  // the last valid configuration index
constexpr int lastParamIndex = 326;    // the last row of the table
constexpr int kConfigIndexRows = 327;

// The table's rows 0 to 326.
const ConfigIndexEntry* GetConfigIndexTable();

// Index of the first row holding paramID; 0 when none.
int ParamIDToConfigIndex(eParam_t paramID);
// paramID of the last row holding configIndex; 0 when none.
eParam_t ConfigIndexToParamID(int configIndex);
// Persistence class of the first row holding paramID; 1 (never stored) when none.
int GetParamPersistenceClass(eParam_t paramID);
// True when the first row holding paramID has flag 1.
bool GetConfigIndexFlag(eParam_t paramID);
bool IsParamFlagged(eParam_t paramID);
// The configuration index of the last row holding paramID; -1 when none.
int ConfigIndexOfLastRow(eParam_t paramID);
