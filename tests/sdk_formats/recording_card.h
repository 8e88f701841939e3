// A card on the simulated unit that records every register call the SDK makes through the virtual
// register operations, and can answer chosen reads itself.
#pragma once

#include "qrb6projects/classes/card.h"
#include "tests/sdk/sim_unit.h"

#include <functional>
#include <vector>

struct RegCall {
    bool write;
    ULWord reg, value, mask, shift;
};

class RecordingCard : public CQRB6Card {
public:
    RecordingCard() : CQRB6Card(0, false, 0xCF, nullptr) {}

    bool WriteRegister(ULWord reg, ULWord value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0) override
    {
        calls.push_back({true, reg, value, mask, shift});
        return CQRB6Card::WriteRegister(reg, value, mask, shift);
    }
    bool ReadRegister(ULWord reg, ULWord* value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0) override
    {
        calls.push_back({false, reg, 0, mask, shift});
        if (readHook) {
            ULWord word = 0;
            if (readHook(reg, &word)) {
                *value = (word & mask) >> shift;
                return true;
            }
        }
        return CQRB6Card::ReadRegister(reg, value, mask, shift);
    }

    std::vector<RegCall> Writes(ULWord reg) const
    {
        std::vector<RegCall> out;
        for (const RegCall& c : calls)
            if (c.write && c.reg == reg)
                out.push_back(c);
        return out;
    }
    size_t Reads(ULWord reg) const
    {
        size_t n = 0;
        for (const RegCall& c : calls)
            n += !c.write && c.reg == reg;
        return n;
    }

    std::vector<RegCall> calls;
    // Answers the whole word of a register read when it returns true.
    std::function<bool(ULWord reg, ULWord* word)> readHook;
};
