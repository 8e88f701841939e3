/*
 * Drives the I2C LED and port expanders: the rear panel with its GPI, GPO and identify lines, and
 * the front static and PWM LED banks. CMAX7313Driver holds the register tables, turns two 4-bit
 * levels into one intensity byte, and does read-modify-write updates through the shared I2C bus.
 * CStaticLEDs builds a lamp mask from status values and writes it only when it or the level
 * changed. CMAX7313 probes and initialises the rear panel once per process and maps GPO modes onto
 * output bits. The identify state is static, so the blinker, the setter and the toggle all see one
 * value.
 */
#include "child/kx9/features/max7313.h"

#include "platform/clock.h"

#include <cstdio>

namespace {

constexpr uint8_t kGPI1Mask = 0x01;            // P8, register 1 bit 0
constexpr uint8_t kGPI2Mask = 0x02;            // P9
constexpr unsigned kGPO1Bit = 4;               // P12, register 3 bit 4
constexpr unsigned kGPO2Bit = 5;               // P13
constexpr unsigned kRearIdentifyBit = 7;       // P7, register 2 bit 7
constexpr ULWord kFrontIdentifyRegister = 21;  // P10 the even port

// One row per register 0 to 23, indexed by register number, as WriteRegisterTable needs.
struct ExpanderTable {
    I2CRegisterTableRow rows[24];
};

// Registers 0 and 1 are read only and 4, 5, 8, 9, 12, 13 do not exist; the rest is written with
// the kind's values, and the intensities 16-23 with `intensity` (mode 3: left to the LED code).
constexpr ExpanderTable MakeTable(uint8_t out2, uint8_t out3, uint8_t cfg6, uint8_t cfg7, uint8_t master,
                                  uint8_t config, uint8_t intensity, uint32_t intensityMode)
{
    // Every row starts as absent (mode 2) with value 0; the steps below promote the registers that
    // are read or written.
    ExpanderTable t{};
    for (unsigned r = 0; r < 24; ++r)
        t.rows[r] = {uint8_t(r), 0, 2};
    t.rows[0].mode = 0;
    t.rows[1].mode = 0;
    // Register and value pairs written at initialisation (mode 1); 10 and 11 are always cleared.
    const uint8_t written[][2] = {{2, out2},  {3, out3},  {6, cfg6},    {7, cfg7},
                                  {10, 0x00}, {11, 0x00}, {14, master}, {15, config}};
    for (const auto& w : written)
        t.rows[w[0]] = {w[0], w[1], 1};
    // Intensity rows 16 to 23 all get the same byte; with mode 3 they are skipped by
    // WriteRegisterTable.
    for (unsigned r = 16; r < 24; ++r)
        t.rows[r] = {uint8_t(r), intensity, intensityMode};
    return t;
}

// The rear table writes its intensities; the static bank gets 0xCC, which by IntensityByte is
// level 3 on both ports; the PWM bank leaves its intensities to the LED code.
constexpr ExpanderTable kRearTable = MakeTable(0x82, 0x00, 0x01, 0x0F, 0xFF, 0x30, 0xFF, 1);
constexpr ExpanderTable kStaticTable = MakeTable(0xFF, 0xFF, 0x00, 0x00, 0xF0, 0x00, 0xCC, 1);
constexpr ExpanderTable kPWMTable = MakeTable(0xFF, 0xFF, 0x00, 0x00, 0xF0, 0x00, 0x00, 3);

}  // namespace

// ---- CMAX7313Driver ----

const I2CRegisterTableRow* CMAX7313Driver::Table(int kind)
{
    // Kind 2 is the rear panel and 1 the PWM bank; every other kind gets the static table.
    return kind == 2 ? kRearTable.rows : kind == 1 ? kPWMTable.rows : kStaticTable.rows;
}

void CMAX7313Driver::WriteRegisterTable(ULWord device, int kind) { WriteRegisterTable(device, Table(kind), 24); }

uint8_t CMAX7313Driver::IntensityByte(uint8_t oddLevel, uint8_t evenLevel)
{
    // Each level is masked to 4 bits and inverted, odd port in the high nibble: (15, 0) gives 0x0F
    // and (3, 3) gives 0xCC.
    return uint8_t(((15 - (oddLevel & 0xF)) << 4) | (15 - (evenLevel & 0xF)));
}

bool CMAX7313Driver::PWM_LEDs_SetIntensity(ULWord reg, uint8_t oddLevel, uint8_t evenLevel)
{
    if (Bus().SetI2CTargetRegister(kPWMLEDsDevice, reg, IntensityByte(oddLevel, evenLevel)))
        return true;
    std::fprintf(stderr, "In PWM_LEDs_SetIntensity(), SetI2CTargetRegister failed.\n");
    return false;
}

bool CMAX7313Driver::Static_LEDs_SetIntensity(ULWord reg, uint8_t oddLevel, uint8_t evenLevel)
{
    // Remembers the last non-zero level, the even port winning when both are set; the identify LED
    // later reuses it.
    if (oddLevel != 0)
        s_lastNonZeroIntensity = oddLevel;
    if (evenLevel != 0)
        s_lastNonZeroIntensity = evenLevel;
    if (Bus().SetI2CTargetRegister(kStaticLEDsDevice, reg, IntensityByte(oddLevel, evenLevel)))
        return true;
    std::fprintf(stderr, "In Static_LEDs_SetIntensity(), SetI2CTargetRegister failed.\n");
    return false;
}

void CMAX7313Driver::PWMLEDsAllDim()
{
    // Writes registers 16 to 20 only, each with level 3 on both ports, and ignores the write
    // results.
    for (ULWord reg = 16; reg <= 20; ++reg)
        Bus().SetI2CTargetRegister(kPWMLEDsDevice, reg, 0xCC);
}

bool CMAX7313Driver::ReadRearInput(uint8_t mask, bool& active)
{
    uint8_t value = 0;
    if (!Bus().GetI2CTargetRegister(kRearPanelDevice, 1, value))
        return false;
    // The inputs are active low: a clear bit means the contact is active.
    active = (value & mask) == 0;
    return true;
}

bool CMAX7313Driver::SetRearOutput(unsigned bit, int on)
{
    uint8_t value = 0;
    if (!Bus().GetI2CTargetRegister(kRearPanelDevice, 3, value))
        return false;
    // Active low as well: on == 1 clears the bit and any other value sets it; an unchanged byte is
    // not written back.
    const uint8_t next = on == 1 ? uint8_t(value & ~(1u << bit)) : uint8_t(value | (1u << bit));
    return next == value || Bus().SetI2CTargetRegister(kRearPanelDevice, 3, next);
}

// Writes register 2 with 0x82, the same value the rear table puts there.
bool CMAX7313Driver::ProbeRearPanel() { return Bus().ProbeI2CTargetRegister(kRearPanelDevice, 2, 0x82); }

bool CMAX7313Driver::GetIdentifyLed(int& on)
{
    on = s_identify;
    return true;
}

// Identify off: the front LED goes dark, and a rear LED that the blinker left lit is released once
// (later calls cost nothing more).
bool CMAX7313Driver::SetIdentifyLed(int on)
{
    s_identify = on;
    // The front identify LED sits on the even port of register 21, lit at the remembered level
    // when on, dark when off.
    Static_LEDs_SetIntensity(kFrontIdentifyRegister, 0, on ? s_lastNonZeroIntensity : 0);
    if (!on && s_rearIdentifyLit) {
        uint8_t value = 0;
        // Bit 7 already set means the rear LED is dark; a failed read or write keeps the flag set,
        // so the next call tries again.
        if (Bus().GetI2CTargetRegister(kRearPanelDevice, 2, value) &&
            ((value >> kRearIdentifyBit) & 1 ||
             Bus().SetI2CTargetRegister(kRearPanelDevice, 2, value | (1u << kRearIdentifyBit))))
            s_rearIdentifyLit = false;
    }
    return true;
}

bool CMAX7313Driver::DriveIdentifyLed(int on)
{
    uint8_t value = 0;
    if (!Bus().GetI2CTargetRegister(kRearPanelDevice, 2, value))
        return false;
    // On == 1 clears bit 7, which lights the rear LED.
    const uint8_t next =
        on == 1 ? uint8_t(value & ~(1u << kRearIdentifyBit)) : uint8_t(value | (1u << kRearIdentifyBit));
    if (next != value && !Bus().SetI2CTargetRegister(kRearPanelDevice, 2, next))
        return false;
    s_rearIdentifyLit = on == 1;
    // The front LED shows the opposite of the rear one, so successive toggles alternate between
    // the two panels.
    return Static_LEDs_SetIntensity(kFrontIdentifyRegister, 0, on ? 0 : s_lastNonZeroIntensity);
}

bool CMAX7313Driver::ToggleIdentifyLed()
{
    s_identify ^= 1;
    return DriveIdentifyLed(s_identify);
}

// ---- CPWMLEDs ----

void CPWMLEDs::SetAllDim() { _shared->driver.PWMLEDsAllDim(); }

bool CPWMLEDs::SetIntensity(ULWord reg, uint8_t oddLevel, uint8_t evenLevel)
{
    return _shared->driver.PWM_LEDs_SetIntensity(reg, oddLevel, evenLevel);
}

bool CPWMLEDs::ShowRemoteControlMode(int32_t remote)
{
    switch (remote) {
        // Remote mode 1 lights the odd port fully (byte 0x0F), mode 2 the even port at 7, and
        // anything else both at 3 (0xCC).
        case 1: return SetIntensity(21, 15, 0);
        case 2: return SetIntensity(21, 0, 7);
        default: return SetIntensity(21, 3, 3);
    }
}

// ---- CStaticLEDs ----

uint8_t CStaticLEDs::LevelForIntensity(int32_t displayIntensity)
{
    // Maps Display Intensity 0 to 7 onto levels 0 to 5; any other value gives full level 5.
    switch (displayIntensity) {
        case 0: return 0;
        case 1:
        case 2: return 1;
        case 3:
        case 4: return 2;
        case 5:
        case 6: return 3;
        case 7: return 4;
        default: return 5;
    }
}

bool CStaticLEDs::UpdateStatusLEDs(int32_t inputCode, int32_t outputIndex, int32_t referenceCode, int32_t genlock,
                                   bool remoteChange, bool gpiActive, bool procAmpActive)
{
    // Bit n stands for port n; light() only clears bits, so a port stays dark unless its test
    // holds.
    uint8_t mask = 0xFF;  // a set bit is a dark LED
    const auto light = [&mask](unsigned port, bool on) {
        if (on)
            mask = uint8_t(mask & ~(1u << port));
    };
    light(7, inputCode >= 2 && inputCode <= 9);
    light(6, inputCode == 10 || inputCode == 11);
    // Exactly one of ports 5 and 4 is lit, depending on whether the output index lies in 0 to 7.
    light(5, outputIndex >= 0 && outputIndex <= 7);
    light(4, !(outputIndex >= 0 && outputIndex <= 7));
    light(0, referenceCode >= 2 && referenceCode <= 11 && genlock == 1);
    light(1, remoteChange);
    light(3, gpiActive);
    light(2, procAmpActive);

    const uint8_t level = LevelForIntensity(s_displayIntensity);
    // Nothing is written when neither the lamps nor the level changed; false tells the caller no
    // update was sent.
    if (mask == s_lastMask && level == s_lastLevel)
        return false;
    // The level and mask are saved whether or not the four writes succeed, so a failed write is
    // not retried until something changes.
    s_lastLevel = level;
    const auto lit = [mask, level](unsigned port) { return uint8_t((mask >> port) & 1 ? 0 : level); };
    CMAX7313Driver& driver = _shared->driver;
    // Each register carries two ports, the odd-numbered one in the high nibble: 19 holds ports 7
    // and 6, 18 ports 5 and 4, 16 ports 1 and 0, 17 ports 3 and 2.
    driver.Static_LEDs_SetIntensity(19, lit(7), lit(6));
    driver.Static_LEDs_SetIntensity(18, lit(5), lit(4));
    driver.Static_LEDs_SetIntensity(16, lit(1), lit(0));
    driver.Static_LEDs_SetIntensity(17, lit(3), lit(2));
    s_lastMask = mask;
    return true;
}

// ---- CMAX7313 ----

CMAX7313::CMAX7313()
{
    std::fprintf(stderr, "Creating CMAX7313 IO Expander object for Rear Panel\n");
    // The flag is static: once one object has initialised the rear panel, later constructions skip
    // the probe and table.
    if (s_initialised)
        return;
    std::fprintf(stderr, "IsRearPanelFunctional?\n");
    if (!Driver().ProbeRearPanel()) {
        std::fprintf(stderr, "No, RearPanel is not Functional!\n");
        return;  // the next construction probes again
    }
    std::fprintf(stderr, "Initializing Rear Panel IO Expander\n");
    // Kind 2 selects the rear table.
    Driver().WriteRegisterTable(kRearPanelDevice, 2);
    s_initialised = true;
    std::fprintf(stderr, "Rear Panel IO Expander Initialized.\n");
}

void CMAX7313::ReadGPIs(int32_t gpi1Response, int32_t gpi2Response, bool freeze, bool& active, bool& gpiActive)
{
    (void)freeze;
    active = false;
    gpiActive = false;
    // Both contacts are read every time (no short cut).
    const bool gpi1 = gpi1Response == 1 && ReadGPI1();
    const bool gpi2 = gpi2Response == 1 && ReadGPI2();
    // Either contact set to respond and reading active is enough; a failed read counts as
    // inactive.
    const bool on = gpi1 || gpi2;
    if (on) {
        active = true;
        gpiActive = true;
    }
}

bool CMAX7313::ReadGPI1()
{
    bool active = false;
    return Driver().ReadRearInput(kGPI1Mask, active) && active;
}

bool CMAX7313::ReadGPI2()
{
    bool active = false;
    return Driver().ReadRearInput(kGPI2Mask, active) && active;
}

bool CMAX7313::SetGPO1(int on) { return Driver().SetRearOutput(kGPO1Bit, on); }
bool CMAX7313::SetGPO2(int on) { return Driver().SetRearOutput(kGPO2Bit, on); }

void CMAX7313::SetGPO(int32_t mode, unsigned bit, int32_t inputCode, int32_t referenceCode, bool alarm)
{
    switch (mode) {
        // Mode 1 follows the alarm, mode 2 turns on when the input code is 0 and mode 3 when the
        // reference code is 0; mode 0 and unknown modes write nothing.
        case 1: Driver().SetRearOutput(bit, alarm ? 1 : 0); break;
        case 2: Driver().SetRearOutput(bit, inputCode == 0 ? 1 : 0); break;
        case 3: Driver().SetRearOutput(bit, referenceCode == 0 ? 1 : 0); break;
        default: break;  // No Action: the output keeps its state
    }
}

void CMAX7313::SetGPOs(int32_t gpo1Mode, int32_t gpo2Mode, int32_t inputCode, int32_t referenceCode, bool alarm)
{
    SetGPO(gpo1Mode, kGPO1Bit, inputCode, referenceCode, alarm);
    SetGPO(gpo2Mode, kGPO2Bit, inputCode, referenceCode, alarm);
}

// ---- CIdentifyLedBlinker ----

void CIdentifyLedBlinker::Update(int32_t identify)
{
    if (identify != 1) {
        // Any value other than 1 calls SetIdentifyLed(0) on every update, which rewrites the front
        // LED each time.
        _rearPanel->SetIdentifyLed(0);
        return;
    }
    const uint64_t now = plat::MonotonicNs();
    // Toggles once more than 100000 µs (100 ms) have passed since the last toggle, so blinking can
    // be no faster than Update is called.
    if ((now - _lastToggleNs) / 1000 > 100000) {
        _lastToggleNs = now;
        _rearPanel->ToggleIdentifyLed();
    }
}
