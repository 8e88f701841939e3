// Address parameters: a 32-bit word shown as four dotted decimal octets, octet 1 the most
// significant. IPv4 addresses (kind 6) are edited one octet at a time, each octet wrapping inside
// its own limits (the octets of the parameter's minimum and maximum); masks (kind 7) are edited as
// a prefix length one bit at a time; the software version (kind 9) is shown but never changed.
#pragma once

#include <cstdint>

#include "params/param.h"

class CParam_Octets : public CEditableParam {
public:
    CParam_Octets(eParam_t paramID, CConfigAccess_KX9* access);
    CParam_Octets(eParam_t paramID, int paramType, CConfigAccess_KX9* access);
    ~CParam_Octets() override;

    int ReadValueFromConfig() override;
    int GetIntValue() override;
    int WriteValueToConfig() override;
    // Whole-word steps: above the maximum becomes the minimum and below the minimum the maximum.
    int Increment() override;
    int Decrement() override;

    virtual uint32_t GetValue();
    virtual int SetValue(uint32_t v);
    virtual int ResetToDefault();
    virtual int AddWithWrap(int n);
    // Whole-word steps: mode 2 by 100, mode 1 by 10, any other mode by 1.
    virtual int StepUp(int mode);
    virtual int StepDown(int mode);

    // Mask and shift of octet 1 to 4; any other number answers octet 4.
    static void GetOctetMask(int octet, uint32_t& mask, int& shift);
    // Adds delta (already shifted to the octet's position, may be negative) to one octet, which
    // wraps inside its own limits; the other octets stay.
    virtual int AddToOctet(int octet, int32_t delta);
    virtual int IncrementOctet(int octet);
    virtual int DecrementOctet(int octet);
    // With tens 0 a single step; otherwise to the next (previous) multiple of ten.
    virtual int StepOctetUp(int octet, int tens);
    virtual int StepOctetDown(int octet, int tens);

protected:
    void Store(uint32_t v) { _value = static_cast<int32_t>(v); }
    uint32_t Minimum() const { return static_cast<uint32_t>(_minimum); }
    uint32_t Maximum() const { return static_cast<uint32_t>(_maximum); }
};

class CParam_Octets_Mask : public CParam_Octets {
public:
    CParam_Octets_Mask(eParam_t paramID, CConfigAccess_KX9* access);
    ~CParam_Octets_Mask() override;

    // n > 0 lengthens the mask by n bits, n <= 0 shortens it by -n bits; 0xFFFFFFFF lengthens to
    // 0 and 0 shortens to 0xFFFFFFFF. No range check.
    int ShiftMask(int n);
};

// The software version: its value is always the factory default, and nothing changes it.
class CParam_Octets_Readonly : public CParam_Octets {
public:
    CParam_Octets_Readonly(eParam_t paramID, CConfigAccess_KX9* access);
    ~CParam_Octets_Readonly() override;

    int ReadValueFromConfig() override;
    int WriteValueToConfig() override;
    int Increment() override;
    int Decrement() override;
    int SetValue(uint32_t v) override;
    int AddWithWrap(int n) override;
    int StepUp(int mode) override;
    int StepDown(int mode) override;
    int AddToOctet(int octet, int32_t delta) override;
    int IncrementOctet(int octet) override;
    int DecrementOctet(int octet) override;
    int StepOctetUp(int octet, int tens) override;
    int StepOctetDown(int octet, int tens) override;
};
