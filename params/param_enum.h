// Enumeration parameters (kind 2): one of a small set of values whose texts the menu text table
// holds. Stepping wraps around the values, except where the parameter ID asks otherwise: the three
// per-family Output Format copies skip the formats the family cannot produce, Genlock source never
// lands on 0, and Factory Settings neither wraps nor steps down. The class also carries the
// actions of the Factory Settings and AFV Memory items.
#pragma once

#include "params/param.h"

class CParam_Enum : public CIntegerParam {
public:
    CParam_Enum(eParam_t paramID, CConfigAccess_KX9* access);
    ~CParam_Enum() override;

    int Increment() override;
    int Decrement() override;

    // Unsigned range check: stores v and answers 1, or stores the default and answers 0.
    int SetValue(int v) override;
    int AddWithWrap(int n);

    // Factory Settings: 1 when the configuration is at factory settings.
    int ReadFactoryState();
    // Recalls the factory settings unless the unit is already there and keepNetwork is 1, then
    // shows "same as FAC".
    int RecallFactorySettings(int keepNetwork);
    // AFV Memory: the working audio settings become the selected input's stored copies.
    int SaveAFVMemory();
};
