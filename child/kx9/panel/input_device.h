// The six front-panel buttons. Their states are one byte at physical 0xE0000000 (active low: a
// pressed button reads as a 0 bit); their backlight LEDs are pairs of the PWM LED expander.
//
//   index  bit   button           LED register
//     0    0x20  remote           0x15
//     1    0x10  status           0x14
//     2    0x02  select next      0x11
//     3    0x08  select previous  0x13
//     4    0x01  adjust up        0x10
//     5    0x04  adjust down      0x12
//
// The port, the LED driver and the debounced state are shared by every button of the process
// (frontd's one thread).
#pragma once

#include <cstdint>

class CMAX7313Driver;

class CInputDevice {
public:
    virtual ~CInputDevice() = default;
    virtual bool IsSelectNextPressed() = 0;
    virtual bool IsSelectPrevPressed() = 0;
    virtual bool IsAdjustUpPressed() = 0;
    virtual bool IsAdjustDownPressed() = 0;
    virtual int GetSelectAxis() { return 0; }
    virtual int GetAdjustAxis() { return 0; }
};

class CButton : public CInputDevice {
public:
    static constexpr uint8_t kRemote = 0x20, kStatus = 0x10, kSelectNext = 0x02, kSelectPrev = 0x08, kAdjustUp = 0x01,
                             kAdjustDown = 0x04;
    static constexpr int kButtonCount = 6;

    explicit CButton(int index);
    ~CButton() override;
    CButton(const CButton&) = delete;
    CButton& operator=(const CButton&) = delete;

    bool IsSelectNextPressed() override { return s_state & kSelectNext; }
    bool IsSelectPrevPressed() override { return s_state & kSelectPrev; }
    bool IsAdjustUpPressed() override { return s_state & kAdjustUp; }
    bool IsAdjustDownPressed() override { return s_state & kAdjustDown; }
    int GetSelectAxis() override;
    int GetAdjustAxis() override;
    bool IsStatusPressed() const { return s_state & kStatus; }
    bool IsRemotePressed() const { return s_state & kRemote; }

    // Both levels 0-15, passed to the button's LED pair.
    void SetLED(uint8_t oddLevel, uint8_t evenLevel);
    // Lights the LED (15) when the button became pressed, dims it (3) when it was released.
    void UpdateLEDs();

    // Samples the port and updates the debounced state: a button counts as pressed after two
    // samples in a row show it down and as released after two in a row show it up. Returns the
    // debounced state (1 bits pressed). Without a mapped port nothing is ever pressed.
    static uint8_t Poll();
    static uint8_t GetState() { return s_state; }

    static uint8_t BitOf(int index);
    static uint8_t LEDRegisterOf(int index);

private:
    int _index;
    uint8_t _ledRegister;

    static inline bool s_initialised = false;
    static inline int s_count = 0;
    static inline volatile uint8_t* s_port = nullptr;
    static inline uint8_t s_previousRaw = 0;
    static inline uint8_t s_state = 0;
    static inline CMAX7313Driver* s_leds = nullptr;
    static inline bool s_pressed[kButtonCount] = {};
};
