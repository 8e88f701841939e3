// A simulated unit with its panel byte and a stepped clock; frames of 10 ms in which the buttons
// given are held (port bits, active high here), each read once by the event generator.
#pragma once

#include "child/kx9/panel/feel.h"
#include "tests/features_i2c/i2c_fixture.h"

#include <string>
#include <vector>

namespace kx9test {

// The event generator that every feel shares; a feel of no kind is enough to ask it.
struct EventGenerator : CFeel_KX9 {
    CUIState_KX9* HandleEvent(int, CUIState_KX9* s, int&, int&) override { return s; }
};

class ButtonTest : public I2CTest {
protected:
    ButtonTest() : panel(plat::sim::panel::MapPanelState())
    {
        Run({0, 0, 0});  // the event generator's state is class-wide: start at rest
    }
    ~ButtonTest() override
    {
        if (panel)
            plat::sim::panel::UnmapPanelState(panel);
    }

    // Runs one frame with `held` down: returns "s0", "a10 s1" and so on (empty: no event).
    std::string Frame(uint8_t held)
    {
        panel->buttons.store(uint8_t(~held));
        StepMs(10);
        int select, adjust, other;
        feel.GetEvents(select, adjust, other);
        std::string out;
        auto add = [&](char group, int code) {
            if (code != kEvNone)
                out += (out.empty() ? "" : " ") + std::string(1, group) + std::to_string(code);
        };
        add('a', adjust);
        add('s', select);
        add('o', other);
        return out;
    }
    // The events of a run of frames, "frame:events" for the frames that have any, blank-separated.
    std::string Run(const std::vector<uint8_t>& frames)
    {
        std::string out;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string e = Frame(frames[i]);
            if (!e.empty())
                out += (out.empty() ? "" : ", ") + std::to_string(i) + ":" + e;
        }
        return out;
    }

    plat::sim::panel::PanelState* panel;
    EventGenerator feel;
};

}  // namespace kx9test
