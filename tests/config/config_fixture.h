// A manager whose active configuration records what reached the hardware: it reports a chosen
// output format in force and remembers the refreshed parameters and the alarm queries. Its feature
// set runs on a private simulated unit made by the control tool (unless the test already set up a
// private root of its own, whose devices it then uses).
#pragma once

#include <gtest/gtest.h>

#include <sys/msg.h>
#include <cstdlib>
#include <memory>
#include <vector>

#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "pantry/queue/cfgmgr_messages.h"
#include "platform/clock.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace kx9test {

// The caption converter's queue outlives the test's root (System V queues are the kernel's): the
// features' notices made it, so the test removes it.
inline void RemoveCaptioningQueue()
{
    const key_t key = cfgmsg::QueueKey(cfgmsg::Queue::Captioning);
    const int q = key == -1 ? -1 : msgget(key, 0);
    if (q >= 0)
        msgctl(q, IPC_RMID, nullptr);
}

class PrivateUnitScope {
public:
    PrivateUnitScope()
    {
        if (std::getenv("KX9_ROOT") != nullptr)
            return;
        root = std::make_unique<TempRoot>();
        const ToolResult created = RunTool(KX9SIM_PATH, "create");
        if (created.status != 0)
            ADD_FAILURE() << created;
    }
    ~PrivateUnitScope() { RemoveCaptioningQueue(); }
    std::unique_ptr<TempRoot> root;
};

}  // namespace kx9test

class RecordingActive : private kx9test::PrivateUnitScope, public CConfig_KX9_Active {
public:
    // The network stays as it is (the IP rows would otherwise start the unit's DHCP client).
    RecordingActive() : CConfig_KX9_Active(new ConfigData(0), 1) { gNotChangingIPAddress = 1; }
    ~RecordingActive() override { gNotChangingIPAddress = 0; }

    int GetHWOutputFormat() override { return hwOutputFormat; }
    void RefreshFeature(eParam_t paramID) override
    {
        refreshed.push_back(paramID);
        CConfig_KX9_Active::RefreshFeature(paramID);
    }
    int IsAlarmActive(int outputFormat, int genlockSource) override
    {
        alarmArgs = {outputFormat, genlockSource};
        return 1;
    }

    int hwOutputFormat = 0;
    std::vector<eParam_t> refreshed;
    std::vector<int> alarmArgs;
};

// A manager without flash, queues or hardware: Init builds a bare active configuration.
class BareManager : public CCfgMgr_KX9 {
public:
    bool WriteToConfigFlash() override { return false; }
    bool Reserved() override { return true; }
    bool PingPong() override { return false; }
    bool Init() override
    {
        if (_activeConfig == nullptr)
            _activeConfig = new CConfig_KX9_Active(new ConfigData(_configID), 1);
        return true;
    }
};

class RecordingManager : public BareManager {
public:
    RecordingManager()
    {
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
