// The alarm word (eParamID_Alarm), one bit per alarm source, its three suppress settings, and the
// front-panel byte of the CPLD that carries the alarm state and the display's brightness code.
//
//   0x0004  Format Error        the output format cannot be made from the input or the reference
//   0x0008-0x0200               monitor status 1 bits 0-6 (internal voltages, power supplies 1/2)
//   0x0800  Over Temp Fault     monitor status 2 bit 0
//   0x1000  Input Error         a reference is needed and there is none (or an unsupported one)
//   0x2000  Safe Boot Mode      /usr/local/bin/lifeboat existed when the feature was first built
// Bits 0, 1 and 10 are never set.
#pragma once

#include "child/kx9/features/feature_shared.h"
#include "child/kx9/features/input_detection.h"
#include "child/kx9/features/max7313.h"
#include "child/kx9/features/power_monitor.h"

#include <cstdint>
#include <string>

// A file-system test of the unit's paths (through the root prefix).
class CFileUtility {
public:
    // True when the file system has an entry at the path.
    bool FileExists(const std::string& path) const;
};

// The one byte at physical 0xE0000000: written with brightness code + 1 while an alarm is active.
// Mapped once for every instance; when it cannot be mapped, Write does nothing.
class CAlarmOutput {
public:
    CAlarmOutput();
    ~CAlarmOutput();
    CAlarmOutput(const CAlarmOutput&) = delete;
    CAlarmOutput& operator=(const CAlarmOutput&) = delete;
    void Write(bool alarm, uint8_t brightnessCode);

private:
    static inline bool s_mapped = false;
    static inline int s_count = 0;
    static inline volatile uint8_t* s_byte = nullptr;
};

class CFeature_KX9_Switcher_Alarms {
public:
    static constexpr uint32_t kFormatAlarm = 0x0004;
    static constexpr uint32_t kReferenceAlarm = 0x1000;
    static constexpr uint32_t kSafeBootAlarm = 0x2000;
    static constexpr uint32_t kPowerSupplyBits = 0x0060;
    static constexpr uint32_t kOverTempAlarm = 0x0800;

    CFeature_KX9_Switcher_Alarms() = default;
    virtual ~CFeature_KX9_Switcher_Alarms() = default;

    // outputFormat: the Output Format value (0 Follow INPUT, 1 Follow REF, 2-11 a format code);
    // genlock: Genlock source (1 Reference, 2 Input, 3 Free Run).
    uint32_t GetAlarmWord(int32_t outputFormat, int32_t genlock);
    uint32_t MaskAlarmWord(uint32_t word) const;
    bool IsAlarm(int32_t outputFormat, int32_t genlock);
    uint32_t GetFormatAlarm(int32_t outputFormat, int32_t genlock);
    uint32_t GetReferenceAlarm(int32_t outputFormat, int32_t genlock);
    uint32_t GetPowerSupplyAlarm();

    void SetSuppressPSAlarm(int32_t value) { s_suppressPS = value; }
    void SetSuppressFormatAlarm(int32_t value) { s_suppressFormat = value; }
    void SetSuppressReferenceAlarm(int32_t value) { s_suppressReference = value; }

    void WriteAlarmOutput(bool alarm, uint8_t brightnessCode) { _shared->output.Write(alarm, brightnessCode); }

    static bool IsInputCompatible(int32_t input, int32_t reference, int32_t output);
    static bool IsReferenceCompatible(int32_t input, int32_t reference, int32_t output);
    static bool IsSameRateFamily(int32_t input, int32_t reference);

private:
    struct Shared {
        Shared();
        CPowerMonitorAccess power;
        CFeature_KX9_Xilinx_Inputs inputs;
        CAlarmOutput output;
        CMAX7313 rearPanel;
    };
    CFeatureShared<Shared, CFeature_KX9_Switcher_Alarms> _shared;
    static inline bool s_safeBoot = false;
    static inline int32_t s_suppressPS = 0;
    static inline int32_t s_suppressFormat = 0;
    static inline int32_t s_suppressReference = 0;
};
