// The parameter descriptor table: every parameter of the unit with its kind, limits, factory
// default and factory value object. Built once before main (on first use at the latest) and
// read-only afterwards, so any thread may read it without a lock.
//
// Every lookup by parameter ID compares the whole 32-bit ID (a copy never falls back to its
// generic row); an ID that no row holds is answered from row 0 (kind 1, range 0..5, default 0).
#pragma once

#include "pantry/config/config_value.h"
#include "params/param_ids.h"

#include <cstdint>

struct ParamDescriptor {
    eParam_t paramID;
    int32_t paramType;
    int32_t minimum;  // for kinds 6, 7, 9 an unsigned value in the same 32 bits
    int32_t maximum;
    int32_t defaultValue;
    ConfigValue* factoryValue;  // owned by the table; never changed or freed
};

inline constexpr int kParamDescriptorCount = 360;

// The unit's factory IP address (192.168.0.2): minimum, maximum and default of the Default IP
// copy (0x32020100), so that parameter cannot be edited.
inline constexpr uint32_t kFactoryIPAddress = 0xC0A80002;

// Fills the table and its factory values (idempotent; run before main).
void InitParamDescriptorTable();
// The table itself: kParamDescriptorCount rows, row 0 the row of 0x00000000.
const ParamDescriptor* GetParamDescriptorTable();
int GetParamDescriptorCount();

// Row index 0..359 of the ID; 0 when no row holds it.
int FindParamDescriptor(eParam_t paramID);
// By row index (0 for an index outside the table).
eParam_t GetDescriptorParamID(int row);
int32_t GetDescriptorParamType(int row);

int32_t GetParamType(eParam_t paramID);
int32_t GetParamMinimum(eParam_t paramID);
int32_t GetParamMaximum(eParam_t paramID);
int32_t GetParamFactoryDefault(eParam_t paramID);
// The shared factory value: callers clone it and never change or free it.
const ConfigValue* GetParamFactoryValue(eParam_t paramID);

// Class ID of a kind: 0 for kinds 0 to 10, 1 for kind 11; -1 with a message for any other.
int32_t GetClassIDForParamType(int32_t paramType);
int32_t GetParamClassID(eParam_t paramID);
