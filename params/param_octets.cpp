/*
 * Keeps a 32-bit word in the base's signed _value and reads it back as unsigned through Store,
 * Minimum and Maximum, so whole-word comparisons against the limits are unsigned. Whole-word steps
 * (Increment, Decrement, and AddWithWrap with the StepUp/StepDown modes built on it) wrap between
 * minimum and maximum. The octet methods all route through AddToOctet, which holds only the edited
 * octet to its own limits. The read-only variant loads the factory default instead of the
 * configuration and answers 0 to every edit.
 */
#include "params/param_octets.h"

#include <cstdint>
#include <cstdio>

#include "params/config_access_kx9.h"
#include "params/param_descriptor.h"

// ---------------------------------------------------------------------------------------------
// CParam_Octets

CParam_Octets::CParam_Octets(eParam_t paramID, CConfigAccess_KX9* access) : CParam_Octets(paramID, 6, access) {}

CParam_Octets::CParam_Octets(eParam_t paramID, int paramType, CConfigAccess_KX9* access)
    : CEditableParam(paramID, paramType, access)
{}

CParam_Octets::~CParam_Octets() = default;

int CParam_Octets::ReadValueFromConfig()
{
    const int v = _configAccess != nullptr ? _configAccess->GetConfigParam(GetConfigParamID()) : 0;
    const int ok = SetValue(static_cast<uint32_t>(v));
    if (ok == 0)
        fprintf(stderr, "SetValue failed in CParam_Octets::ReadValueFromConfig.\n");
    return ok;
}

int CParam_Octets::GetIntValue() { return _value; }
uint32_t CParam_Octets::GetValue() { return static_cast<uint32_t>(_value); }

int CParam_Octets::WriteValueToConfig()
{
    if (_configAccess == nullptr)
        return 0;
    return _configAccess->SetConfigParam(GetConfigParamID(), _value);
}

int CParam_Octets::SetValue(uint32_t v)
{
    if (Minimum() <= v && v <= Maximum()) {
        Store(v);
        return 1;
    }
    // An out-of-range value is replaced by the default, which is not itself checked, and the
    // caller learns of it only from the 0.
    _value = _default;
    return 0;
}

// The qualified call skips any override, so on a CParam_Octets_Readonly, whose SetValue refuses
// everything, ResetToDefault still stores the default.
int CParam_Octets::ResetToDefault() { return CParam_Octets::SetValue(static_cast<uint32_t>(_default)); }

int CParam_Octets::Increment()
{
    uint32_t t = GetValue() + 1u;
    if (t > Maximum())
        t = Minimum();
    Store(t);
    return 1;
}

int CParam_Octets::Decrement()
{
    uint32_t t = GetValue() - 1u;
    if (t < Minimum())
        t = Maximum();
    Store(t);
    return 1;
}

int CParam_Octets::AddWithWrap(int n)
{
    // A negative n is added in modular arithmetic. Example with limits 10 and 200: value 195 and n
    // = 10 give 205, above the maximum, so the word becomes 10.
    uint32_t t = GetValue() + static_cast<uint32_t>(n);
    if (t > Maximum())
        t = Minimum();
    if (t < Minimum())
        t = Maximum();
    Store(t);
    return 1;
}

int CParam_Octets::StepUp(int mode)
{
    AddWithWrap(mode == 2 ? 100 : mode == 1 ? 10 : 1);
    return 1;
}

int CParam_Octets::StepDown(int mode)
{
    AddWithWrap(mode == 2 ? -100 : mode == 1 ? -10 : -1);
    return 1;
}

void CParam_Octets::GetOctetMask(int octet, uint32_t& mask, int& shift)
{
    switch (octet) {
        case 1:
            mask = 0xFF000000u;
            shift = 24;
            break;
        case 2:
            mask = 0x00FF0000u;
            shift = 16;
            break;
        case 3:
            mask = 0x0000FF00u;
            shift = 8;
            break;
        default:
            mask = 0x000000FFu;
            shift = 0;
            break;
    }
}

int CParam_Octets::AddToOctet(int octet, int32_t delta)
{
    const uint32_t value = GetValue();
    // t is the whole-word sum, wrapped as in AddWithWrap; only its octet is used, and only when
    // the edited octet stays inside its limits.
    uint32_t t = value + static_cast<uint32_t>(delta);
    if (t < Minimum())
        t = Maximum();
    else if (t > Maximum())
        t = Minimum();

    uint32_t mask;
    int shift;
    GetOctetMask(octet, mask, shift);
    const int32_t c = static_cast<int32_t>((value & mask) >> shift);
    const int32_t lo = static_cast<int32_t>((Minimum() & mask) >> shift);
    const int32_t hi = static_cast<int32_t>((Maximum() & mask) >> shift);
    // The signed step of the octet (arithmetic shift), in 64 bits so that c + d cannot overflow
    // for any delta a caller passes.
    const int64_t d = delta >> shift;
    // Only a delta of exactly plus or minus ten gets the rounding below, and StepOctetUp/Down send
    // exactly ten only from an octet that is already a multiple of ten.
    const int32_t ten = static_cast<int32_t>(10u << shift);

    uint32_t octetValue;
    // Example for octet 4 with limits 0 and 255: c = 3 with delta -10 gives -7, so the octet
    // becomes 255 - 5 = 250; c = 250 with delta 10 gives 260, so it becomes 9 - 9 = 0; a step of 1
    // past either end lands on hi or lo itself.
    if (d < 0 && c + d < lo) {
        // A step of ten below the limit lands on the largest multiple of ten inside it.
        octetValue = static_cast<uint32_t>(delta == -ten ? hi - hi % 10 : hi);
    } else if (d > 0 && c + d > hi) {
        octetValue = static_cast<uint32_t>(delta == ten ? lo + 9 - (lo + 9) % 10 : lo);
    } else {
        octetValue = (t & mask) >> shift;
    }
    // Only the octet's bits are replaced, and the word is stored without a check against the
    // whole-word minimum and maximum.
    Store((value & ~mask) | ((octetValue << shift) & mask));
    return 1;
}

int CParam_Octets::IncrementOctet(int octet)
{
    uint32_t mask;
    int shift;
    GetOctetMask(octet, mask, shift);
    AddToOctet(octet, static_cast<int32_t>(1u << shift));
    return 1;
}

int CParam_Octets::DecrementOctet(int octet)
{
    uint32_t mask;
    int shift;
    GetOctetMask(octet, mask, shift);
    AddToOctet(octet, -static_cast<int32_t>(1u << shift));
    return 1;
}

int CParam_Octets::StepOctetUp(int octet, int tens)
{
    if (tens == 0)
        return IncrementOctet(octet);
    uint32_t mask;
    int shift;
    GetOctetMask(octet, mask, shift);
    const int32_t c = static_cast<int32_t>((GetValue() & mask) >> shift);
    // The step reaches the next multiple of ten: c = 47 gives 3 (to 50), c = 50 gives a full 10
    // (to 60).
    const int32_t step = (c % 10 != 0) ? 10 - c % 10 : 10;
    AddToOctet(octet, static_cast<int32_t>(static_cast<uint32_t>(step) << shift));
    return 1;
}

int CParam_Octets::StepOctetDown(int octet, int tens)
{
    if (tens == 0)
        return DecrementOctet(octet);
    uint32_t mask;
    int shift;
    GetOctetMask(octet, mask, shift);
    const int32_t c = static_cast<int32_t>((GetValue() & mask) >> shift);
    // The step falls to the previous multiple of ten: c = 47 gives 7 (to 40), c = 40 gives 10 (to
    // 30).
    const int32_t step = (c % 10 != 0) ? c % 10 : 10;
    AddToOctet(octet, -static_cast<int32_t>(static_cast<uint32_t>(step) << shift));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CParam_Octets_Mask

CParam_Octets_Mask::CParam_Octets_Mask(eParam_t paramID, CConfigAccess_KX9* access) : CParam_Octets(paramID, 7, access)
{}

CParam_Octets_Mask::~CParam_Octets_Mask() = default;

int CParam_Octets_Mask::ShiftMask(int n)
{
    const uint32_t value = GetValue();
    uint32_t t;
    // Lengthening shifts right and sets the top bit: 0xFFFFFF00 (/24) with n = 1 becomes
    // 0x7FFFFF80 | 0x80000000 = 0xFFFFFF80 (/25). The n >= 32 and n <= -32 guards keep each shift
    // below 32 bits, where C++ leaves a 32-bit shift undefined.
    if (n > 0) {
        if (value == 0xFFFFFFFFu)
            t = 0;
        else
            t = (n >= 32 ? 0u : value >> n) | 0x80000000u;
    } else {
        // Shortening shifts left: 0xFFFFFF00 with n = -1 becomes 0xFFFFFE00 (/23). An n of 0 also
        // lands here and leaves the value, except that 0 becomes 0xFFFFFFFF.
        if (value == 0)
            t = 0xFFFFFFFFu;
        else
            t = (n <= -32) ? 0u : value << -n;
    }
    Store(t);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CParam_Octets_Readonly

CParam_Octets_Readonly::CParam_Octets_Readonly(eParam_t paramID, CConfigAccess_KX9* access)
    : CParam_Octets(paramID, 9, access)
{}

CParam_Octets_Readonly::~CParam_Octets_Readonly() = default;

int CParam_Octets_Readonly::ReadValueFromConfig()
{
    // The configuration is not consulted: each read puts back the factory default of the
    // parameter's configuration ID, without SetValue's range check.
    _value = static_cast<int32_t>(GetParamFactoryDefault(GetConfigParamID()));
    return 1;
}

int CParam_Octets_Readonly::WriteValueToConfig() { return 0; }
int CParam_Octets_Readonly::Increment() { return 0; }
int CParam_Octets_Readonly::Decrement() { return 0; }
int CParam_Octets_Readonly::SetValue(uint32_t) { return 0; }
int CParam_Octets_Readonly::AddWithWrap(int) { return 0; }
int CParam_Octets_Readonly::StepUp(int) { return 0; }
int CParam_Octets_Readonly::StepDown(int) { return 0; }
int CParam_Octets_Readonly::AddToOctet(int, int32_t) { return 0; }
int CParam_Octets_Readonly::IncrementOctet(int) { return 0; }
int CParam_Octets_Readonly::DecrementOctet(int) { return 0; }
int CParam_Octets_Readonly::StepOctetUp(int, int) { return 0; }
int CParam_Octets_Readonly::StepOctetDown(int, int) { return 0; }
