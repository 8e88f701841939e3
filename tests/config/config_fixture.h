// A manager whose active configuration is a recording stand-in for the hardware: it reports a
// chosen output format in force and remembers what reached the hardware and the alarm queries.
#pragma once

#include <vector>

#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9_active.h"
#include "platform/clock.h"

class RecordingActive : public CConfig_KX9_Active {
public:
    RecordingActive() : CConfig_KX9_Active(new ConfigData(0)) {}

    int GetHWOutputFormat() override { return hwOutputFormat; }
    void RefreshFeature(eParam_t paramID) override {
        refreshed.push_back(paramID);
        CConfig_KX9_Active::RefreshFeature(paramID);
    }
    int IsAlarmActive(int outputFormat, int genlockSource) override {
        alarmArgs = {outputFormat, genlockSource};
        return 1;
    }

    int hwOutputFormat = 0;
    std::vector<eParam_t> refreshed;
    std::vector<int> alarmArgs;
};

class RecordingManager : public CCfgMgr_KX9 {
public:
    RecordingManager() {
        active = new RecordingActive();
        _activeConfig = active;
    }
    RecordingActive* active;
};

// Stands the clock still for one test.
class SteppedClockScope {
public:
    SteppedClockScope() { plat::SetClock(&clock); }
    ~SteppedClockScope() { plat::SetClock(nullptr); }
    plat::CSteppedClock clock;
};
