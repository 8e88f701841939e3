// Parameter objects: the front panel's editable copy of one parameter. A menu item creates one
// object for its parameter ID, fills it from the active configuration, lets the buttons change the
// value held inside the object, writes the value back and deletes the object when it is left.
//
// Every object takes its limits and default from the descriptor table when it is built and reaches
// the configuration only through the configuration access object it is given (borrowed).
#pragma once

#include <cstdint>
#include <string>

#include "params/param_ids.h"

class CConfigAccess_KX9;

class CParam {
public:
    CParam(eParam_t paramID, int paramType, int userData);
    virtual ~CParam();

    virtual int ReadValueFromConfig() = 0;
    virtual int GetIntValue() = 0;
    virtual void GetStringValue(std::string& out) = 0;
    virtual bool IsDirty() = 0;
    virtual eParam_t GetParamID();
    virtual int GetParamType();
    // The ID handed to the configuration access object; the same as GetParamID.
    virtual eParam_t GetConfigParamID();
    virtual int GetUserData();

protected:
    eParam_t _paramID;
    int _paramType;
    int _userData;
};

class CParam_KX9 : public CParam {
public:
    CParam_KX9(eParam_t paramID, int paramType, CConfigAccess_KX9* access, int userData);
    ~CParam_KX9() override;

    int ReadValueFromConfig() override = 0;
    int GetIntValue() override;
    // The configuration's text of the parameter; out stays as it was without an active
    // configuration. Meaningful for text parameters only.
    void GetStringValue(std::string& out) override;
    // The modified flag of the parameter's value in the active configuration.
    bool IsDirty() override;
    virtual int WriteValueToConfig() = 0;

protected:
    CConfigAccess_KX9* _configAccess;
};

// Minimum, maximum, default and current value; each kind chooses whether they compare signed or
// unsigned.
class CEditableParam : public CParam_KX9 {
public:
    CEditableParam(eParam_t paramID, int paramType, CConfigAccess_KX9* access);
    ~CEditableParam() override;

    virtual int Increment() = 0;
    virtual int Decrement() = 0;

    int32_t GetMinimum() const { return _minimum; }
    int32_t GetMaximum() const { return _maximum; }
    int32_t GetDefault() const { return _default; }

protected:
    int32_t _minimum;
    int32_t _maximum;
    int32_t _default;
    int32_t _value;
};

// What the integer kinds (signed, fixed-point, enumeration) share: the value read from the
// configuration through the class's SetValue (one out of range is reported with the class's name),
// written back, answered, range-checked and stepped.
class CIntegerParam : public CEditableParam {
public:
    CIntegerParam(eParam_t paramID, int paramType, CConfigAccess_KX9* access, const char* className);
    ~CIntegerParam() override;

    int ReadValueFromConfig() override;
    int GetIntValue() override;
    int WriteValueToConfig() override;
    virtual int GetValue();
    // Stores v and answers 1 when it lies within the limits; otherwise stores the default and
    // answers 0.
    virtual int SetValue(int v);
    int ResetToDefault();

protected:
    // The range check of SetValue, the limits compared as signed or as unsigned numbers.
    int StoreInRange(int v, bool asUnsigned);
    // A single step by delta: a result beyond the limit in the direction of travel becomes that
    // limit, or the other one when wrap is set.
    int StepClamped(int delta, bool wrap);
    // Accelerated step by n, raised to leastStep when smaller: the result snaps to the multiple of
    // the step next to it on the side of zero and is clamped to the limits. A step of 0 does
    // nothing and answers 0.
    int SnapBy(int n, int leastStep);

private:
    const char* _className;
};

// Limits and default of the descriptor row of a parameter (row 0 for an ID without a row).
struct ParamLimits {
    int32_t minimum;
    int32_t maximum;
    int32_t defaultValue;
};
ParamLimits GetParamLimits(eParam_t paramID);

// Builds the parameter object of the class that the descriptor table's kind of paramID asks for.
// Kind 0 or above 11 gets a signed parameter; kind 10 takes its divisor and step from the proc-amp
// scaling; only a text parameter keeps userData. The caller owns the object.
CParam_KX9* NewParamObject(eParam_t paramID, CConfigAccess_KX9* access, int userData);
