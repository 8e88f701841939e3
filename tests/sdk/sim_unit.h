// A simulated unit with a fresh card under a private root prefix, for tests of the SDK and the
// card model.
#pragma once

#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

namespace kx9test {

class SimUnit {
public:
    SimUnit()
    {
        std::filesystem::create_directories(plat::UnitDir());
        std::ofstream(plat::UnitDir() + "/unit") << "kx9\n";
        std::string error;
        EXPECT_TRUE(plat::sim::card::CreateCard(&error)) << error;
        card = std::make_unique<plat::sim::card::CCard>();
    }
    plat::sim::card::CardShared& Shared() { return card->Shared(); }
    uint32_t Reg(unsigned n) { return *card->RegisterWord(n); }
    void SetReg(unsigned n, uint32_t v) { *card->RegisterWord(n) = v; }

    TempRoot root;  // first: the unit lives under it
    std::unique_ptr<plat::sim::card::CCard> card;
};

}  // namespace kx9test
