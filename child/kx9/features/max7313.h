// The three MAX7313 16-port I/O expanders on the I2C buses and the small classes through which
// frontd uses them:
//   0x22  PWM LED expander: the backlight LED pairs of the six front-panel buttons (intensity
//         registers 16-21, 21 the Remote button's pair)
//   0x21  static LED expander: the eight status LEDs on P0-P7 (intensity registers 16-19) and the
//         front identify LED on P10 (register 21)
//   0x20  rear panel: GPI 1/2 on P8/P9 (inputs, active low), GPO 1/2 on P12/P13 (on when driven
//         low), the rear identify LED on P7 (lit when driven low)
// An LED level is 0 (dark) to 15 (brightest); an intensity register holds the complement of the
// odd port's level in its high nibble and of the even port's in its low nibble.
#pragma once

#include "child/kx9/features/i2c_bus.h"

#include <cstdint>

constexpr ULWord kRearPanelDevice = 0x20;
constexpr ULWord kStaticLEDsDevice = 0x21;
constexpr ULWord kPWMLEDsDevice = 0x22;

// The register-level driver of the expanders (state shared by every instance).
class CMAX7313Driver : public CI2CHardware {
public:
    using CI2CHardware::WriteRegisterTable;
    // The 24-row table of a kind: 2 the rear panel, 1 the PWM LEDs, anything else the static LEDs.
    void WriteRegisterTable(ULWord device, int kind);

    bool PWM_LEDs_SetIntensity(ULWord reg, uint8_t oddLevel, uint8_t evenLevel);
    bool Static_LEDs_SetIntensity(ULWord reg, uint8_t oddLevel, uint8_t evenLevel);
    void PWMLEDsAllDim();

    bool ReadRearInput(uint8_t mask, bool& active);
    bool SetRearOutput(unsigned bit, int on);
    bool ProbeRearPanel();

    bool GetIdentifyLed(int& on);
    bool SetIdentifyLed(int on);
    bool DriveIdentifyLed(int on);
    bool ToggleIdentifyLed();

    static uint8_t IntensityByte(uint8_t oddLevel, uint8_t evenLevel);
    static const I2CRegisterTableRow* Table(int kind);  // 24 rows

private:
    static inline uint8_t s_lastNonZeroIntensity = 0;
    static inline int s_identify = 0;
    // The rear identify LED was left lit by the blinker: switching identify off releases it once.
    static inline bool s_rearIdentifyLit = false;
};

class CPWMLEDs {
public:
    CPWMLEDs() = default;
    virtual ~CPWMLEDs() = default;
    void SetAllDim();
    bool SetIntensity(ULWord reg, uint8_t oddLevel, uint8_t evenLevel);
    // The Remote button's pair: Local Only (1) (15, 0), Remote Only (2) (0, 7), else (3, 3).
    bool ShowRemoteControlMode(int32_t remote);

private:
    struct Shared {
        Shared() { driver.WriteRegisterTable(kPWMLEDsDevice, 1); }
        CMAX7313Driver driver;
    };
    CFeatureShared<Shared, CPWMLEDs> _shared;
};

class CStaticLEDs {
public:
    CStaticLEDs() = default;
    virtual ~CStaticLEDs() = default;
    void SetDisplayIntensity(int32_t value) { s_displayIntensity = value; }
    // The status LEDs of one output frame; false when nothing changed and nothing was written.
    bool UpdateStatusLEDs(int32_t inputCode, int32_t outputIndex, int32_t referenceCode, int32_t genlock,
                          bool remoteChange, bool gpiActive, bool procAmpActive);
    static uint8_t LevelForIntensity(int32_t displayIntensity);

private:
    struct Shared {
        Shared() { driver.WriteRegisterTable(kStaticLEDsDevice, 0); }
        CMAX7313Driver driver;
    };
    CFeatureShared<Shared, CStaticLEDs> _shared;
    static inline uint8_t s_lastMask = 0x00;
    static inline uint8_t s_lastLevel = 3;
    static inline int32_t s_displayIntensity = 3;
};

// The rear panel: GPIs, GPOs and the identify LEDs.
class CMAX7313 {
public:
    CMAX7313();
    virtual ~CMAX7313() = default;

    // gpiActive and active: an input whose response is Freeze (1) reads active. Inputs set to No
    // Action are never read. The freeze argument is not used here.
    void ReadGPIs(int32_t gpi1Response, int32_t gpi2Response, bool freeze, bool& active, bool& gpiActive);
    // Per output by its mode: 1 on while alarm, 2 on while the input has no signal, 3 on while the
    // reference has none; 0 and anything else leave it as it is.
    void SetGPOs(int32_t gpo1Mode, int32_t gpo2Mode, int32_t inputCode, int32_t referenceCode, bool alarm);
    bool ReadGPI1();
    bool ReadGPI2();
    bool SetGPO1(int on);
    bool SetGPO2(int on);
    bool GetIdentifyLed(int& on) { return Driver().GetIdentifyLed(on); }
    bool SetIdentifyLed(int on) { return Driver().SetIdentifyLed(on); }
    bool ToggleIdentifyLed() { return Driver().ToggleIdentifyLed(); }

private:
    struct Shared {
        CMAX7313Driver driver;
    };
    static CMAX7313Driver& Driver() { return CFeatureShared<Shared, CMAX7313>::Objects()->driver; }
    void SetGPO(int32_t mode, unsigned bit, int32_t inputCode, int32_t referenceCode, bool alarm);
    CFeatureShared<Shared, CMAX7313> _shared;
    static inline bool s_initialised = false;  // outlives the driver: the table is written once
};

// Blinks the identify LEDs while Identify is on: the rear and the front LED change state at most
// every 100 ms (monotonic clock), at output-frame boundaries.
class CIdentifyLedBlinker {
public:
    explicit CIdentifyLedBlinker(CMAX7313* rearPanel) : _rearPanel(rearPanel) {}
    void Update(int32_t identify);

private:
    CMAX7313* _rearPanel;
    uint64_t _lastToggleNs = 0;
};
