// A private unit (flash, card, front panel) with a stepped clock for the configuration manager's
// tests, and a manager over it. Feature state is class-wide and lives as long as the process:
// ctest runs every case in a process of its own.
#pragma once

#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/cfgmgr_kx9_flashv2.h"
#include "child/kx9/config/cfgmgr_kx9_ipc.h"
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "pantry/config/report_error.h"
#include "platform/clock.h"
#include "platform/sim/flash_model.h"
#include "platform/sim/panel_model.h"
#include "tests/cfgsectors/fixtures.h"
#include "tests/support/quiet_output.h"

#include <gtest/gtest.h>
#include <sys/msg.h>
#include <memory>
#include <string>

namespace mgrtest {

constexpr eParam_t kIntensity = 0x46020000;   // index 53, factory 6
constexpr eParam_t kVideoInput = 0x02010000;  // index 6, factory 0
constexpr eParam_t kRemote = 0x23010000;      // index 69
constexpr eParam_t kSysName = 0x32050000;     // index 85
constexpr eParam_t kCaptionXlator = 0x1E010000;
constexpr eParam_t kAlarm = 0xFE020000;

class MgrUnit : public ::testing::Test {
protected:
    MgrUnit()
    {
        ReportErrorUseSystemLog(false);
        gNotChangingIPAddress = 1;  // the unit's network stays as it is
        plat::SetClock(&clock);
        std::string error;
        EXPECT_TRUE(cfgfix::CreateUnit(&error)) << error;
        EXPECT_TRUE(plat::sim::panel::PanelCreate(&error)) << error;
        KX9Flash::SetCurrentFileID(0);
        CConfigFlashV2::SetOdometer(0);
        // The key files of a fresh root may reuse the inode of a removed root whose queues were
        // left in the system: such a queue (and what is queued in it) is not this unit's.
        RemoveQueues();
    }
    ~MgrUnit() override
    {
        manager.reset();
        RemoveQueues();
        plat::SetClock(nullptr);
        gNotChangingIPAddress = 0;
    }

    // A manager for configuration 0, initialised quietly.
    CCfgMgr_KX9_FlashV2& Start(int configID = 0)
    {
        kx9test::QuietOutput quiet;
        manager = std::make_unique<CCfgMgr_KX9_FlashV2>(configID, 0);
        manager->Init();
        manager->ClearDirty();
        return *manager;
    }
    static void RemoveQueues()
    {
        for (cfgmsg::Queue q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning}) {
            const int id = cfgmsg::OpenQueue(q);
            if (id >= 0)
                msgctl(id, IPC_RMID, nullptr);
        }
    }
    CConfig_KX9_Active& Active() { return *manager->GetActiveConfig(); }
    // One frame of the frame loop: the queue poll, then the periodic work.
    int Frame()
    {
        kx9test::QuietOutput quiet;
        int changed = 0;
        manager->ProcessRemoteRequests(&changed);
        manager->PeriodicUpdate(Active().GetParam(kVideoInput), Active().GetParam(0x06010000),
                                Active().GetParam(0x25010000), Active().GetParam(0x25020000), changed, 0);
        return changed;
    }
    void StepMs(uint64_t ms) { clock.Advance(ms * 1000000ull); }
    static uint64_t Programs(int sector)
    {
        plat::sim::FlashStats s;
        plat::sim::FlashGetStats(&s);
        return s.sectorPrograms[sector];
    }
    static uint64_t Erases(int sector)
    {
        plat::sim::FlashStats s;
        plat::sim::FlashGetStats(&s);
        return s.sectorErases[sector];
    }
    // The writer's position in the current file (bytes from the data start).
    long AppendPos()
    {
        const FlashSerializer* w = manager->Flash()->GetWriter();
        return w ? long(w->GetPos() - manager->Flash()->GetFileAddress(manager->Flash()->GetWriterFileID())) : -1;
    }

    kx9test::TempRoot root;
    plat::CSteppedClock clock;
    std::unique_ptr<CCfgMgr_KX9_FlashV2> manager;
};

}  // namespace mgrtest
