// A private simulated unit with a fresh card, for benchmarks of code that opens the card.
#pragma once

#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "tests/support/temp_root.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kx9bench {

struct CardUnit {
    CardUnit()
    {
        std::filesystem::create_directories(plat::UnitDir());
        std::string error;
        if (!plat::sim::card::CreateCard(&error))
            std::fprintf(stderr, "benchmark unit: %s\n", error.c_str());
        std::ofstream(plat::UnitDir() + "/unit") << "kx9\n";
    }
    kx9test::TempRoot root;  // constructed first: the unit lives under it
};

}  // namespace kx9bench
