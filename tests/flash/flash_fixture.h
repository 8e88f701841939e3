// A private unit with an erased flash chip and a card, for the flash tests.
#pragma once

#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "platform/sim/flash_model.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <fstream>
#include <string>

namespace kx9test {

class FlashUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(plat::sim::FlashCreate(&error)) << error;
        ASSERT_TRUE(plat::sim::card::CreateCard(&error)) << error;
        std::ofstream(plat::UnitDir() + "/unit") << "kx9\n";  // the unit marker, written last
    }

    // Arms flash faults (fields left 0 are off).
    static void Faults(const plat::sim::FlashFaults& f) { ASSERT_TRUE(plat::sim::FlashSetFaults(f)); }

    static plat::sim::FlashStats Stats()
    {
        plat::sim::FlashStats s;
        EXPECT_TRUE(plat::sim::FlashGetStats(&s));
        return s;
    }

    TempRoot _root;
};

}  // namespace kx9test
