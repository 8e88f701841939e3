// Parameter objects over an in-process configuration access on a fresh active configuration.
#pragma once

#include <gtest/gtest.h>

#include "params/config_access_kx9.h"
#include "params/config_index.h"
#include "tests/config/config_fixture.h"

class ParamObjects : public ::testing::Test {
protected:
    // Stores a value in the active configuration without any range check.
    void Store(eParam_t paramID, int value)
    {
        manager.active->SetConfigValue(ParamIDToConfigIndex(manager.active->MapParamID(paramID)), value);
    }

    SteppedClockScope clockScope;
    RecordingManager manager;
    CConfigAccess_KX9 access{&manager};
};
