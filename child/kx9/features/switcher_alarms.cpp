/*
 * Builds the alarm word from power-monitor status, the compatibility of the input, reference and
 * output formats, reference presence and a safe-boot marker, and masks it by the suppression
 * settings. It also drives the panel alarm byte, which is mapped once, shared by every
 * CAlarmOutput and unmapped when the last one goes. The format checks use the shared inputs'
 * selected-input and reference codes.
 */
#include "child/kx9/features/switcher_alarms.h"

#include "platform/paths.h"
#include "platform/physmem.h"
#include "platform/window.h"

#include <sys/stat.h>

namespace {

// The three rate families of the format codes: 60 Hz (60 and 24), 59.94 Hz (59.94 and 23.98) and
// 50 Hz; 0 for a code of none of them.
int RateFamily(int32_t code)
{
    switch (code) {
        case 2:
        case 5:
        case 7: return 1;
        case 3:
        case 6:
        case 8:
        case 10: return 2;
        case 4:
        case 9:
        case 11: return 3;
        default: return 0;
    }
}

}  // namespace

bool CFileUtility::FileExists(const std::string& path) const
{
    struct stat st;
    return stat(plat::HostPath(path).c_str(), &st) == 0;
}

// ---- CAlarmOutput ----

CAlarmOutput::CAlarmOutput()
{
    // A map is attempted only while nothing is mapped; a failed map leaves s_mapped false, so
    // Write does nothing and a later constructor tries again.
    if (!s_mapped) {
        s_byte = static_cast<volatile uint8_t*>(plat::PhysMap(plat::kPhysPanel, 1));
        s_mapped = s_byte != nullptr;
    }
    ++s_count;
}

CAlarmOutput::~CAlarmOutput()
{
    if (s_count > 0 && --s_count == 0 && s_mapped) {
        plat::PhysUnmap(const_cast<uint8_t*>(s_byte), 1);
        s_byte = nullptr;
        s_mapped = false;
    }
}

void CAlarmOutput::Write(bool alarm, uint8_t brightnessCode)
{
    // An alarm adds 1 to the brightness code: code 4 with an alarm stores 5.
    if (s_mapped)
        plat::Store8(s_byte, uint8_t(brightnessCode + (alarm ? 1 : 0)));
}

// ---- CFeature_KX9_Switcher_Alarms ----

CFeature_KX9_Switcher_Alarms::Shared::Shared() { s_safeBoot = CFileUtility().FileExists("/usr/local/bin/lifeboat"); }

bool CFeature_KX9_Switcher_Alarms::IsSameRateFamily(int32_t input, int32_t reference)
{
    // No input, or a reference outside the three families, counts as a match; input 3 with
    // reference 8 matches because both are in family 2.
    if (input == 0 || RateFamily(reference) == 0)
        return true;
    return RateFamily(input) == RateFamily(reference);
}

bool CFeature_KX9_Switcher_Alarms::IsInputCompatible(int32_t in, int32_t ref, int32_t out)
{
    // Output 0 accepts any input and output 1 only needs matching rate families; the other outputs
    // accept just the listed input codes, always including 0.
    switch (out) {
        case 0: return true;
        case 1: return IsSameRateFamily(in, ref);
        case 2: return in == 0 || in == 2 || in == 5 || in == 7;
        case 3:
        case 10: return in == 0 || in == 3 || in == 6 || in == 8 || in == 10;
        case 4:
        case 9:
        case 11: return in == 0 || in == 4 || in == 9 || in == 11;
        case 5: return in == 0 || in == 5;
        case 6: return in == 0 || in == 6;
        case 7: return in == 0 || in == 2 || in == 7;
        case 8: return in == 0 || in == 3 || in == 8 || in == 10;
        default: return false;
    }
}

bool CFeature_KX9_Switcher_Alarms::IsReferenceCompatible(int32_t in, int32_t ref, int32_t out)
{
    switch (out) {
        // Outputs 0 and 1 swap roles from the input check: 0 needs matching rate families and 1
        // accepts any reference, while fixed outputs need a reference from their own family.
        case 0: return IsSameRateFamily(in, ref);
        case 1: return true;
        case 2:
        case 5:
        case 7: return RateFamily(ref) == 1;
        case 3:
        case 6:
        case 8:
        case 10: return RateFamily(ref) == 2;
        case 4:
        case 9:
        case 11: return RateFamily(ref) == 3;
        default: return false;
    }
}

uint32_t CFeature_KX9_Switcher_Alarms::GetFormatAlarm(int32_t outputFormat, int32_t genlock)
{
    const int32_t in = _shared->inputs.GetSelectedInputFormat();
    const int32_t ref = _shared->inputs.GetReferenceFormat();
    if (!IsInputCompatible(in, ref, outputFormat))
        return kFormatAlarm;
    // The reference check counts only under genlock 1 and with a reference code other than 0.
    if (genlock == 1 && !IsReferenceCompatible(in, ref, outputFormat) && ref != 0)
        return kFormatAlarm;
    return 0;
}

uint32_t CFeature_KX9_Switcher_Alarms::GetReferenceAlarm(int32_t outputFormat, int32_t genlock)
{
    const int32_t ref = _shared->inputs.GetReferenceFormat();
    // Reference code 0 or 1 raises the alarm when genlock is 1 or the output format is 1.
    return (ref == 0 || ref == 1) && (genlock == 1 || outputFormat == 1) ? kReferenceAlarm : 0;
}

uint32_t CFeature_KX9_Switcher_Alarms::GetPowerSupplyAlarm()
{
    uint32_t word = 0;
    // Voltage status bits 0-6 map to word bits 3-9, so status bit 2 sets 0x0020; a failed read
    // counts as clear.
    for (unsigned bit = 0; bit < 7; ++bit) {
        bool set = false;
        if (_shared->power.GetVoltageStatusBit(uint8_t(1u << bit), set) && set)
            word |= 0x0008u << bit;
    }
    bool hot = false;
    if (_shared->power.GetTemperatureStatus(hot) && hot)
        word |= kOverTempAlarm;
    return word;
}

uint32_t CFeature_KX9_Switcher_Alarms::GetAlarmWord(int32_t outputFormat, int32_t genlock)
{
    return GetPowerSupplyAlarm() | GetFormatAlarm(outputFormat, genlock) | GetReferenceAlarm(outputFormat, genlock) |
           (s_safeBoot ? kSafeBootAlarm : 0);
}

uint32_t CFeature_KX9_Switcher_Alarms::MaskAlarmWord(uint32_t word) const
{
    // Each suppression applies only when its setting is exactly 1.
    if (s_suppressPS == 1)
        word &= ~kPowerSupplyBits;
    if (s_suppressFormat == 1)
        word &= ~kFormatAlarm;
    if (s_suppressReference == 1)
        word &= ~kReferenceAlarm;
    return word;
}

bool CFeature_KX9_Switcher_Alarms::IsAlarm(int32_t outputFormat, int32_t genlock)
{
    return MaskAlarmWord(GetAlarmWord(outputFormat, genlock)) != 0;
}
