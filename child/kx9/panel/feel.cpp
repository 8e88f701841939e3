/*
 * Implements the event generator, the button bookkeeping and Apply that every KX9 feel shares. The
 * buttons, last frame's three event codes, both repeat timers and the idle counter are statics, so
 * all feel instances share one event history. The buttons exist while at least one CFeel_KX9 does.
 * GetEvents runs once per frame: it polls the port, then turns the button bits and last frame's
 * codes into press, held, repeat, release and idle events.
 */
#include "child/kx9/panel/feel.h"

#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/config_kx9_active.h"
#include "params/param.h"
#include "params/param_string.h"

#include <string>
#include "platform/clock.h"

// The configuration manager is static, so the last Attach of any feel sets it for all feels.
void CFeel::Attach(CUIStateMachine* stateMachine, CCfgMgr_KX9* configManager)
{
    _pStateMachine = stateMachine;
    s_configManager = configManager;
    _repeatCounter = 0;
    _stepLevel = 0;
}

CFeel_KX9::CFeel_KX9()
{
    // The first feel built creates the shared buttons; s_count counts live feels so that the last
    // destructor can free them.
    if (!s_initialised) {
        for (int i = 0; i < CButton::kButtonCount; ++i)
            s_buttons[i] = new CButton(i);
        s_initialised = true;
    }
    ++s_count;
}

CFeel_KX9::~CFeel_KX9()
{
    // Only the destruction that brings s_count to zero frees the buttons and clears s_initialised,
    // so a later constructor creates them again. The > 0 test keeps the count from going negative.
    if (s_count > 0 && --s_count == 0) {
        for (CButton*& b : s_buttons) {
            delete b;
            b = nullptr;
        }
        s_initialised = false;
    }
}

void CFeel_KX9::Attach(CUIStateMachine* stateMachine, CCfgMgr_KX9* configManager)
{
    CFeel::Attach(stateMachine, configManager);
}

void CFeel_KX9::Restart(FeelRepeatTimer& timer)
{
    // Mode 0 makes the first repeat wait at least one whole second after the press.
    timer.startNs = plat::MonotonicNs();
    timer.mode = 0;
}

int CFeel_KX9::HeldOrRepeat(FeelRepeatTimer& timer, int heldCode, int repeatCode)
{
    const uint64_t now = plat::MonotonicNs();
    // A clock reading that is not past the start counts as zero, so the unsigned subtraction
    // cannot wrap.
    const uint64_t since = now > timer.startNs ? now - timer.startNs : 0;
    const uint64_t seconds = since / 1000000000u;
    const uint64_t micros = (since % 1000000000u) / 1000u;
    const int interval = timer.mode == 0 ? 1000 : timer.intervalMs;
    // In mode 0 the micros part (at most 999999) never exceeds 1000000, so only a whole second
    // triggers. In mode 1 with 500 ms, 0.6 s elapsed gives 600000 > 500000, which is a repeat.
    if (seconds > 0 || micros > uint64_t(interval) * 1000u) {
        timer.startNs = now;
        timer.mode = 1;
        return repeatCode;
    }
    return heldCode;
}

void CFeel_KX9::GetEvents(int& select, int& adjust, int& other)
{
    select = adjust = other = kEvNone;
    const uint8_t state = CButton::Poll();
    for (int i = 2; i < CButton::kButtonCount; ++i)
        if (s_buttons[i] != nullptr)
            s_buttons[i]->UpdateLEDs();

    // With no button down, a release comes only after that group's press, held or repeat code; for
    // example, a last adjust of 11 gives kEvAdjustUpRelease. The stored release code lies outside
    // every range, so the next idle frame gives kEvNone.
    if (state == 0) {
        if (s_lastAdjust >= 10 && s_lastAdjust <= 13)
            adjust = kEvAdjustUpRelease;
        else if (s_lastAdjust >= 15 && s_lastAdjust <= 18)
            adjust = kEvAdjustDownRelease;
        else if (s_lastAdjust == 20 || s_lastAdjust == 21)
            adjust = kEvBothAdjustRelease;
        if (s_lastSelect >= 0 && s_lastSelect <= 3)
            select = kEvSelectNextRelease;
        else if (s_lastSelect >= 5 && s_lastSelect <= 8)
            select = kEvSelectPrevRelease;
        if (s_lastOther >= 23 && s_lastOther <= 25)
            other = kEvStatusRelease;
        else if (s_lastOther >= 27 && s_lastOther <= 29)
            other = kEvRemoteRelease;
    } else {
        const bool up = state & CButton::kAdjustUp, down = state & CButton::kAdjustDown;
        const auto inRange = [](int code, int low, int high) { return code >= low && code <= high; };
        // Holding both adjust buttons gives a press on the first frame and held after that, never
        // a repeat.
        if (up && down) {
            if (s_lastAdjust == 20 || s_lastAdjust == 21) {
                adjust = kEvBothAdjustHeld;
            } else {
                adjust = kEvBothAdjustPress;
                Restart(s_adjustTimer);
            }
        } else if (up) {
            // A previous both-adjust code counts as continuing. Letting go of one of two held
            // adjust buttons therefore yields held or repeat for the other, not a new press.
            if (inRange(s_lastAdjust, 10, 13) || inRange(s_lastAdjust, 20, 22)) {
                adjust = HeldOrRepeat(s_adjustTimer, kEvAdjustUpHeld, kEvAdjustUpRepeat);
            } else {
                adjust = kEvAdjustUpPress;
                Restart(s_adjustTimer);
            }
        } else if (down) {
            if (inRange(s_lastAdjust, 15, 18) || inRange(s_lastAdjust, 20, 22)) {
                adjust = HeldOrRepeat(s_adjustTimer, kEvAdjustDownHeld, kEvAdjustDownRepeat);
            } else {
                adjust = kEvAdjustDownPress;
                Restart(s_adjustTimer);
            }
        }

        // When both select buttons are down, next wins over prev.
        if (state & CButton::kSelectNext) {
            if (inRange(s_lastSelect, 0, 3)) {
                select = HeldOrRepeat(s_selectTimer, kEvSelectNextHeld, kEvSelectNextRepeat);
            } else {
                select = kEvSelectNextPress;
                Restart(s_selectTimer);
            }
        } else if (state & CButton::kSelectPrev) {
            if (inRange(s_lastSelect, 5, 8)) {
                select = HeldOrRepeat(s_selectTimer, kEvSelectPrevHeld, kEvSelectPrevRepeat);
            } else {
                select = kEvSelectPrevPress;
                Restart(s_selectTimer);
            }
        }

        if (state & CButton::kStatus) {
            // Status and remote have no repeat timing. When both are down, status wins over
            // remote.
            other = (s_lastOther == 23 || s_lastOther == 24) ? kEvStatusHeld : s_lastOther == 25 ? 25 : kEvStatusPress;
        } else if (state & CButton::kRemote) {
            other = (s_lastOther == 27 || s_lastOther == 28) ? kEvRemoteHeld : s_lastOther == 29 ? 29 : kEvRemotePress;
        }
    }

    // Any event, release included, resets and re-arms the idle count. After 225000 event-less
    // frames in a row, one kEvIdleTimeout goes out on select, and none follows until an event
    // re-arms it.
    if (select != kEvNone || adjust != kEvNone || other != kEvNone) {
        s_idleCounter = 0;
        s_idleArmed = true;
    } else if (s_idleArmed && ++s_idleCounter >= kIdleTimeoutFrames) {
        select = kEvIdleTimeout;
        s_idleArmed = false;
    }

    s_lastSelect = select;
    s_lastAdjust = adjust;
    s_lastOther = other;
}

void CFeel_KX9::CountRepeat()
{
    // At level 2 the short-circuit stops the counting. From level 0, the tenth repeat raises the
    // level to 1 and the twentieth to 2.
    if (_stepLevel < 2 && ++_repeatCounter >= 10) {
        _repeatCounter = 0;
        ++_stepLevel;
    }
}

void CFeel_KX9::Apply(CParam_KX9* param)
{
    if (param == nullptr)
        return;
    const eParam_t id = param->GetParamID();
    // Without a manager or an active configuration the hardware push is skipped, but the
    // configuration write below still runs.
    if (s_configManager != nullptr) {
        if (CConfig_KX9_Active* active = s_configManager->GetActiveConfig()) {
            // A text goes to the hardware as its text (the edit buffer), every other kind as its value.
            if (auto* text = dynamic_cast<CParam_String*>(param)) {
                std::string value;
                text->GetEditBuffer(value);
                active->SetHardwareFeatureString(id, value);
            } else {
                active->SetHardwareFeature(id, param->GetIntValue());
            }
        }
    }
    param->WriteValueToConfig();
}
