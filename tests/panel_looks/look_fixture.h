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
    static RecordingManager* QuietManager()
    {
        kx9test::QuietOutput quiet;
        return new RecordingManager();
    }

    SteppedClockScope clockScope;
    kx9test::DisplayUnit unit;
    std::unique_ptr<RecordingManager> managerOwner{QuietManager()};
    RecordingManager& manager = *managerOwner;
    CConfigAccess_KX9 access{&manager};
};
