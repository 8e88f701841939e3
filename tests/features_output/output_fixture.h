// A whole simulated unit made by the control tool (card, I2C devices, CPLD with its seeded slots,
// display, panel byte) under a private root, a stepped clock, and the control tool run on it.
// Feature state is class-wide and lives as long as the process: ctest runs every case in a process
// of its own, and each case sets the settings it relies on.
#pragma once

#include "child/kx9/features/networking/startup_flags.h"
#include "platform/clock.h"
#include "platform/sim/card_model.h"
#include "tests/support/quiet_output.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kx9test {

class OutputTest : public ::testing::Test {
protected:
    OutputTest()
    {
        plat::SetClock(&clock);
        EXPECT_EQ(Kx9sim("create").status, 0);
        card = std::make_unique<plat::sim::card::CCard>();
        // The FPGA load itself is the bitfile feature's business; most cases skip it.
        gNotProgrammingXilinx = 1;
    }
    ~OutputTest() override
    {
        gNotProgrammingXilinx = 0;
        plat::SetClock(nullptr);
    }

    static ToolResult Kx9sim(const std::string& args) { return RunTool(KX9SIM_PATH, args); }
    uint32_t Reg(unsigned n) { return *card->RegisterWord(n); }
    void SetReg(unsigned n, uint32_t v) { *card->RegisterWord(n) = v; }
    void StepMs(uint64_t ms) { clock.Advance(ms * 1000000ull); }

    TempRoot root;  // first: the unit lives under it
    plat::CSteppedClock clock;
    std::unique_ptr<plat::sim::card::CCard> card;
};

}  // namespace kx9test
