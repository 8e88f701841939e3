// The active configuration on a private unit made by the control tool, with the clock stood still:
// its feature set drives the simulated card, I2C devices, display and network; the test reads
// them back through the card's registers and the control tool.
#pragma once

#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9_active.h"
#include "platform/clock.h"
#include "platform/sim/card_model.h"
#include "tests/config/config_fixture.h"
#include "tests/support/quiet_output.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx9test {

// An active configuration that also remembers every parameter it pushed to the hardware.
class RecordingActiveConfig : public CConfig_KX9_Active {
public:
    RecordingActiveConfig() : CConfig_KX9_Active(new ConfigData(0), 1) {}
    void RefreshFeature(eParam_t paramID) override
    {
        refreshed.push_back(paramID);
        CConfig_KX9_Active::RefreshFeature(paramID);
    }
    std::vector<eParam_t> refreshed;
};

class ActiveUnit : public ::testing::Test {
protected:
    ActiveUnit()
    {
        plat::SetClock(&clock);
        const ToolResult created = RunTool(KX9SIM_PATH, "create");
        EXPECT_EQ(created.status, 0) << created;
        QuietOutput quiet;  // the value store and the features report every step
        config = std::make_unique<RecordingActiveConfig>();
        card = std::make_unique<plat::sim::card::CCard>();
    }
    ~ActiveUnit() override
    {
        {
            QuietOutput quiet;
            config.reset();
        }
        RemoveCaptioningQueue();
        plat::SetClock(nullptr);
    }

    static std::string Kx9sim(const std::string& args) { return RunTool(KX9SIM_PATH, args); }
    uint32_t Reg(unsigned n) { return *card->RegisterWord(n); }
    // Sets a value as the panel or a remote request would (stored, then applied).
    int Set(eParam_t paramID, int value) { return config->SetParam(paramID, value); }
    int Get(eParam_t paramID) { return config->GetParam(paramID); }

    TempRoot root;  // first: everything below lives under it
    plat::CSteppedClock clock;
    std::unique_ptr<RecordingActiveConfig> config;
    std::unique_ptr<plat::sim::card::CCard> card;
};

}  // namespace kx9test
