/*
 * Drives the six front-panel buttons through state shared by every CButton. The first button
 * constructed maps the button port and creates the LED driver; the last one destroyed releases
 * both. Poll samples the port and debounces it into one shared byte. The Is...Pressed, axis and
 * UpdateLEDs calls read that byte, so they see a new press only after Poll has run. Each instance
 * adds only its index and the LED register that kRows gives for it.
 */
#include "child/kx9/panel/input_device.h"

#include "child/kx9/features/max7313.h"
#include "platform/physmem.h"
#include "platform/window.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct ButtonRow {
    uint8_t bit;
    uint8_t ledRegister;
};
// Rows are indexed by button index; BitOf and LEDRegisterOf answer 0 for any index outside them.
constexpr ButtonRow kRows[CButton::kButtonCount] = {{0x20, 0x15}, {0x10, 0x14}, {0x02, 0x11},
                                                    {0x08, 0x13}, {0x01, 0x10}, {0x04, 0x12}};

}  // namespace

uint8_t CButton::BitOf(int index) { return index >= 0 && index < kButtonCount ? kRows[index].bit : 0; }
uint8_t CButton::LEDRegisterOf(int index) { return index >= 0 && index < kButtonCount ? kRows[index].ledRegister : 0; }

CButton::CButton(int index) : _index(index), _ledRegister(LEDRegisterOf(index))
{
    // If the mapping fails, s_initialised still becomes true, so no later construction retries it
    // until the count drops back to zero.
    if (!s_initialised) {
        s_port = static_cast<volatile uint8_t*>(plat::PhysMap(plat::kPhysPanel, 1));
        if (s_port == nullptr)
            std::fprintf(stderr,
                         "Front-panel buttons: cannot map the button port at 0x%08X (%s); the panel has no buttons.\n",
                         unsigned(plat::kPhysPanel), std::strerror(errno));
        s_leds = new CMAX7313Driver();
        s_previousRaw = 0;
        s_state = 0;
        s_initialised = true;
    }
    if (_index >= 0 && _index < kButtonCount)
        s_pressed[_index] = false;
    // Every new button starts with its LED dimmed at level 3, the released level UpdateLEDs uses.
    SetLED(3, 3);
    ++s_count;
}

CButton::~CButton()
{
    if (s_count > 0 && --s_count == 0) {
        delete s_leds;
        s_leds = nullptr;
        if (s_port != nullptr)
            plat::PhysUnmap(const_cast<uint8_t*>(s_port), 1);
        s_port = nullptr;
        s_state = 0;
        s_previousRaw = 0;
        s_initialised = false;
    }
}

int CButton::GetSelectAxis()
{
    // When both select buttons are down, previous wins and the axis is -1.
    if (s_state & kSelectPrev)
        return -1;
    return (s_state & kSelectNext) ? 1 : 0;
}

int CButton::GetAdjustAxis()
{
    // Down wins over up in the same way.
    if (s_state & kAdjustDown)
        return -1;
    return (s_state & kAdjustUp) ? 1 : 0;
}

void CButton::SetLED(uint8_t oddLevel, uint8_t evenLevel)
{
    if (s_leds != nullptr && _ledRegister != 0)
        s_leds->PWM_LEDs_SetIntensity(_ledRegister, oddLevel, evenLevel);
}

void CButton::UpdateLEDs()
{
    if (_index < 0 || _index >= kButtonCount)
        return;
    const bool down = (s_state & kRows[_index].bit) != 0;
    // The LED driver is written only on a change, so calling this after every Poll sends nothing
    // while a button stays put.
    if (down == s_pressed[_index])
        return;
    s_pressed[_index] = down;
    SetLED(down ? 15 : 3, down ? 15 : 3);
}

uint8_t CButton::Poll()
{
    if (s_port == nullptr)
        return s_state;
    // The port is active low, so the byte is inverted and cut to the six button bits.
    const uint8_t raw = uint8_t(~plat::Load8(s_port)) & 0x3F;
    // A bit set in both this sample and the last counts as pressed, and clear in both as released;
    // a disagreement keeps the old state, so a bit read down once and then up never changes it.
    s_state = uint8_t((raw & s_previousRaw) | (s_state & (raw | s_previousRaw)));
    s_previousRaw = raw;
    return s_state;
}
