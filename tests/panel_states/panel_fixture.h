// The front panel over a fresh active configuration on a simulated unit (card, panel byte,
// display) with a stepped clock: the 98 states built and linked, state 0 entered. The manager
// counts its flash writes.
#pragma once

#include "child/kx9/panel/ui_state_machine.h"
#include "params/config_access_kx9.h"
#include "params/config_index.h"
#include "platform/sim/display_model.h"
#include "tests/config/config_fixture.h"
#include "tests/features_i2c/i2c_fixture.h"
#include "tests/support/quiet_output.h"

#include <memory>

namespace kx9test {

// Counts the saves of the audio memory as well.
class PanelActive : public RecordingActive {
public:
    void SourceMemSave_AFV() override
    {
        ++afvSaves;
        RecordingActive::SourceMemSave_AFV();
    }
    int afvSaves = 0;
};

class CountingManager : public BareManager {
public:
    CountingManager()
    {
        active = new PanelActive();
        _activeConfig = active;
    }
    bool WriteToConfigFlash() override
    {
        ++flashWrites;
        return true;
    }
    PanelActive* active;
    int flashWrites = 0;
};

class PanelTest : public I2CTest {
protected:
    PanelTest()
    {
        std::string error;
        EXPECT_TRUE(plat::sim::DisplayCreate(&error)) << error;
        QuietOutput quiet;
        manager = std::make_unique<CountingManager>();
        access = std::make_unique<CConfigAccess_KX9>(manager.get());
        machine = std::make_unique<CUIStateMachine>(access.get());
    }
    ~PanelTest() override
    {
        QuietOutput quiet;
        machine.reset();
    }

    // Stores a value in the active configuration without any range check.
    void Store(eParam_t paramID, int value)
    {
        manager->active->SetConfigValue(ParamIDToConfigIndex(manager->active->MapParamID(paramID)), value);
    }
    int Read(eParam_t paramID) { return access->GetConfigParam(paramID); }
    CUIState_KX9* State(int32_t id) { return machine->FindState(id); }
    // Makes the state current (leaving the one shown) and answers it.
    CUIState_KX9* Go(int32_t id)
    {
        QuietOutput quiet;
        machine->MoveTo(State(id));
        return machine->GetCurrentState();
    }
    static int ID(CUIState_KX9* s) { return s != nullptr ? s->GetStateID() : -1; }

    // One event handed to the feel of the current item's kind, as the state machine does for the
    // events it does not handle itself; a move leaves the item and enters the next. Answers the
    // state shown afterwards.
    int Event(int event)
    {
        CUIState_KX9* current = machine->GetCurrentState();
        CFeel_KX9* feel = machine->GetFeelForKind(current->GetParamKind());
        CUIState_KX9* next = feel->HandleEvent(event, current, refresh, editingCode);
        if (next != nullptr && next != current) {
            QuietOutput quiet;
            machine->MoveTo(next);
        }
        return ID(machine->GetCurrentState());
    }
    CParam_KX9* Param() { return machine->GetCurrentState()->GetParam(); }

    int refresh = 0;
    int editingCode = 0;

    std::unique_ptr<CountingManager> manager;
    std::unique_ptr<CConfigAccess_KX9> access;
    std::unique_ptr<CUIStateMachine> machine;
};

}  // namespace kx9test
