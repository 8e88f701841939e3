// A private unit with a blank simulated display, and the helpers the display and look tests share:
// the bytes sent since a mark, in hex, and the display's state.
#pragma once

#include "platform/sim/display_model.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kx9test {

// "1F 58 01" for the bytes {0x1F, 0x58, 0x01}.
inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", v);
        out += b;
    }
    return out;
}

class DisplayUnit {
public:
    DisplayUnit()
    {
        std::string error;
        if (!plat::sim::DisplayCreate(&error))
            ADD_FAILURE() << error;
        view = std::make_unique<plat::sim::CDisplayState>();
    }

    // Everything sent from now on is what Sent() answers.
    void Mark() { _mark = view->LogTotal(); }
    std::string Sent() const { return Hex(view->LogFrom(_mark)); }
    std::vector<uint8_t> SentBytes() const { return view->LogFrom(_mark); }

    TempRoot root;
    std::unique_ptr<plat::sim::CDisplayState> view;

private:
    uint64_t _mark = 0;
};

}  // namespace kx9test
