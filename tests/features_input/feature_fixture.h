// A simulated unit and a stepped clock for the feature tests, and the control tool run on it.
#pragma once

#include "platform/clock.h"
#include "tests/sdk/sim_unit.h"
#include "tests/support/run_tool.h"

#include <gtest/gtest.h>
#include <string>

namespace kx9test {

class FeatureTest : public ::testing::Test {
protected:
    FeatureTest()
    {
        // Interval statics of the feature classes live as long as the process; each test starts
        // an hour past the previous one, so a stamp left by an earlier test is long past.
        static uint64_t s_hours = 0;
        clock.Advance(++s_hours * 3600ull * 1000000000ull);
        plat::SetClock(&clock);
    }
    ~FeatureTest() override { plat::SetClock(nullptr); }

    static ToolResult Kx9sim(const std::string& args) { return RunTool(KX9SIM_PATH, args); }
    void StepMs(uint64_t ms) { clock.Advance(ms * 1000000ull); }

    plat::CSteppedClock clock;
    SimUnit unit;
};

}  // namespace kx9test
