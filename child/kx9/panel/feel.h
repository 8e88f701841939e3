// Feels turn button events into edits of the item on the display and moves between items. The
// base here holds what every feel shares: the six buttons, the event generator with its repeat
// timing and idle timeout, and Apply, which pushes an edited value to the hardware and the
// configuration. One feel per parameter kind derives from CFeel_KX9 (feels_kx9.h).
#pragma once

#include "child/kx9/panel/input_device.h"

#include <cstdint>

class CCfgMgr_KX9;
class CParam_KX9;
class CUIState_KX9;
class CUIStateMachine;

// Event codes, shared by the state machine and every feel.
enum eUIEvent : int {
    kEvSelectNextPress = 0,
    kEvSelectNextHeld = 1,
    kEvSelectNextRepeat = 2,
    kEvSelectNextRelease = 4,
    kEvSelectPrevPress = 5,
    kEvSelectPrevHeld = 6,
    kEvSelectPrevRepeat = 7,
    kEvSelectPrevRelease = 9,
    kEvAdjustUpPress = 10,
    kEvAdjustUpHeld = 11,
    kEvAdjustUpRepeat = 12,
    kEvAdjustUpRelease = 14,
    kEvAdjustDownPress = 15,
    kEvAdjustDownHeld = 16,
    kEvAdjustDownRepeat = 17,
    kEvAdjustDownRelease = 19,
    kEvBothAdjustPress = 20,
    kEvBothAdjustHeld = 21,
    kEvBothAdjustRelease = 22,
    kEvStatusPress = 23,
    kEvStatusHeld = 24,
    kEvStatusRelease = 26,
    kEvRemotePress = 27,
    kEvRemoteHeld = 28,
    kEvRemoteRelease = 30,
    kEvNone = 35,
    kEvIdleTimeout = 36,
};

// The repeat timing of one button pair (select or adjust), on the monotonic clock.
struct FeelRepeatTimer {
    uint64_t startNs = 0;
    int mode = 0;  // 0: the first repeat is 1000 ms away, 1: repeats every interval
    int intervalMs = 500;
};

class CFeel {
public:
    CFeel() = default;
    virtual ~CFeel() = default;
    // Sets the three outputs (select, adjust, other), each an event code or kEvNone.
    virtual void GetEvents(int& select, int& adjust, int& other) = 0;
    // Handles one event on the state shown: returns the state to show next (the same state when
    // nothing moves) and sets the refresh flag and the editing code (both cleared first).
    virtual CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) = 0;
    virtual void Attach(CUIStateMachine* stateMachine, CCfgMgr_KX9* configManager);

    int GetRepeatCounter() const { return _repeatCounter; }
    int GetStepLevel() const { return _stepLevel; }

protected:
    CUIStateMachine* _pStateMachine = nullptr;
    int _repeatCounter = 0;
    int _stepLevel = 0;
    static inline CCfgMgr_KX9* s_configManager = nullptr;
};

class CFeel_KX9 : public CFeel {
public:
    static constexpr uint32_t kIdleTimeoutFrames = 225000;

    CFeel_KX9();
    ~CFeel_KX9() override;
    CFeel_KX9(const CFeel_KX9&) = delete;
    CFeel_KX9& operator=(const CFeel_KX9&) = delete;

    // Once per frame: polls the port, updates the select and adjust LEDs and produces this
    // frame's events (press, held, repeat and release per group, the idle timeout).
    void GetEvents(int& select, int& adjust, int& other) override;
    void Attach(CUIStateMachine* stateMachine, CCfgMgr_KX9* configManager) override;

    // Pushes the parameter's value to the hardware at once, then into the configuration.
    void Apply(CParam_KX9* param);
    // Apply, except for network parameters (written when their item is left).
    void ApplyUnlessNetwork(CParam_KX9* param);

protected:
    // Counts one repeat: after ten at a step level below 2 the level rises by one.
    void CountRepeat();
    void ClearRepeat() { _repeatCounter = 0, _stepLevel = 0; }

private:
    // The held code, or the repeat code when the pair's repeat is due (then the timer restarts).
    static int HeldOrRepeat(FeelRepeatTimer& timer, int heldCode, int repeatCode);
    static void Restart(FeelRepeatTimer& timer);

    static inline bool s_initialised = false;
    static inline int s_count = 0;
    static inline CButton* s_buttons[CButton::kButtonCount] = {};
    static inline int s_lastSelect = kEvNone;
    static inline int s_lastAdjust = kEvNone;
    static inline int s_lastOther = kEvNone;
    static inline uint32_t s_idleCounter = 0;
    static inline bool s_idleArmed = true;
    static inline FeelRepeatTimer s_selectTimer;
    static inline FeelRepeatTimer s_adjustTimer;
};
