// Looks over parameter objects of a fresh active configuration, drawing on a private simulated
// display, with the clock stood still.
#pragma once

#include "params/config_access_kx9.h"
#include "params/config_index.h"
#include "params/param.h"
#include "tests/config/config_fixture.h"
#include "tests/panel_display/display_fixture.h"
#include "tests/support/quiet_output.h"

#include <memory>

// The unit's status as the status pages read it: detected input and reference, captions seen.
class StatusActive : public RecordingActive {
public:
    int DetectInputFormat() override { return input; }
    int DetectReferenceFormat() override { return reference; }
    int GetCaptioningPresent() override
    {
        const int seen = captions;
        captions = 0;  // reading clears the captions-seen flag
        return seen;
    }
    int input = 0;
    int reference = 0;
    int captions = 0;
};

class StatusManager : public BareManager {
public:
    StatusManager()
    {
        active = new StatusActive();
        _activeConfig = active;
    }
    StatusActive* active;
};

class LookTest : public ::testing::Test {
protected:
    // Stores a value in the active configuration without any range check.
    void Store(eParam_t paramID, int value)
    {
        manager.active->SetConfigValue(ParamIDToConfigIndex(manager.active->MapParamID(paramID)), value);
    }
    // The parameter object of the ID's kind, filled from the configuration.
    std::unique_ptr<CParam_KX9> Param(eParam_t paramID)
    {
        std::unique_ptr<CParam_KX9> p(NewParamObject(paramID, &access, 0));
        p->ReadValueFromConfig();
        return p;
    }
    plat::sim::CDisplayState& View() { return *unit.view; }

    // The factory configuration is built quietly (it prints a line per value).
    static StatusManager* QuietManager()
    {
        kx9test::QuietOutput quiet;
        return new StatusManager();
    }

    SteppedClockScope clockScope;
    kx9test::DisplayUnit unit;
    std::unique_ptr<StatusManager> managerOwner{QuietManager()};
    StatusManager& manager = *managerOwner;
    CConfigAccess_KX9 access{&manager};
};
