// Numeric parameter objects: signed numbers (kind 3), percentages (kind 4), signed read-only
// numbers (kind 5, the serial number), fixed-point numbers (kind 10, the proc amp) and the
// status-screen mode (kind 1), plus the proc-amp scaling by parameter ID.
#pragma once

#include <cstdint>

#include "params/param.h"

// Signed integers with limits. Single steps clamp at the limits, except the Output Timing offsets,
// which wrap; accelerated steps snap to multiples of the step.
class CParam_Signed : public CIntegerParam {
public:
    CParam_Signed(eParam_t paramID, CConfigAccess_KX9* access);
    CParam_Signed(eParam_t paramID, int paramType, CConfigAccess_KX9* access);
    ~CParam_Signed() override;

    int Increment() override;
    int Decrement() override;
    // Accelerated step by n (+-1, +-10, +-100): the result snaps to the multiple of n next to it on
    // the side of zero and is clamped to the limits. A step of 0 does nothing.
    int StepBy(int n);
};

// A percentage: a signed parameter that the front panel draws as a percentage.
class CParam_Percentage : public CParam_Signed {
public:
    CParam_Percentage(eParam_t paramID, CConfigAccess_KX9* access);
    ~CParam_Percentage() override;
};

// An integer shown as value / divisor with a unit and a step size of its own.
class CParam_Signed_Double : public CIntegerParam {
public:
    CParam_Signed_Double(eParam_t paramID, int paramType, CConfigAccess_KX9* access, int divisor, int step);
    CParam_Signed_Double(eParam_t paramID, CConfigAccess_KX9* access, int divisor, int step);
    ~CParam_Signed_Double() override;

    int Increment() override;
    int Decrement() override;
    virtual double GetValueAsDouble();
    // value = divisor x d, truncated toward zero without a range check; a product beyond the
    // 32-bit range is clamped to it and NaN gives 0. Answers 1.
    virtual int SetValueFromDouble(double d);
    virtual int GetDivisor();

    // As CParam_Signed::StepBy, with a step smaller than the object's own step raised to it.
    int StepBy(int n);
    int GetStep() const { return _step; }

private:
    int _divisor;
    int _step;
};

// A signed value that can be read and shown but not changed (the serial number).
class CParam_Signed_Readonly : public CParam_KX9 {
public:
    CParam_Signed_Readonly(eParam_t paramID, CConfigAccess_KX9* access);
    ~CParam_Signed_Readonly() override;

    int ReadValueFromConfig() override;
    // Writes nothing.
    int WriteValueToConfig() override;
    virtual int GetValue();

    int SetValue(int v);
    int ResetToDefault();

private:
    int32_t _minimum;
    int32_t _maximum;
    int32_t _default;
    int32_t _value;
};

// The status-screen mode (0 to 5), stepped by the status button; the same object answers the
// status screens' questions about the unit's state (each 0 without an active configuration).
class CStatusModeParam : public CParam_KX9 {
public:
    CStatusModeParam(eParam_t paramID, CConfigAccess_KX9* access);
    ~CStatusModeParam() override;

    int ReadValueFromConfig() override;
    int WriteValueToConfig() override;
    virtual int GetValue();

    int SetValue(int v);
    int ResetToDefault();
    int Increment();
    int Decrement();

    int GetOutputFormat();
    int GetHWOutputFormat();
    int DetectInputFormat();
    int DetectReferenceFormat();
    int GetVideoInput();
    int GetAudioInput();
    int GetGenlockSource();
    int GetAlarm();
    int GetCaptioningPresent();

private:
    uint32_t _minimum;
    uint32_t _maximum;
    uint32_t _default;
    uint32_t _value;
};

// Proc-amp scaling: gain, black, hue and saturation of the generic parameter and its copies 01 to
// 06; every other ID has divisor 1, step 1 and no unit.
int GetParamDivisor(eParam_t paramID);
int GetParamStep(eParam_t paramID);
const char* GetParamUnit(eParam_t paramID);
double GetScaledParamValue(eParam_t paramID, int value);
