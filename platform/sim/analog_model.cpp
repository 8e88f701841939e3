/*
 * Overlays the analog receiver's status on register 81 from four atomics kept in the card's shared
 * area. SetSignal and RemoveSignal fill mask, bits and fit codes while the connector word reads
 * off, and switch it on last. The load hook returns the stored word whenever the connector is off;
 * otherwise it lets the mask bits through only while register 82's mode code is one of the fit
 * codes.
 */
#include "platform/sim/analog_model.h"

#include "platform/sim/card_model.h"

namespace plat::sim::analog {

static_assert(sizeof(AnalogState) <= sizeof(card::CardShared::analogModel), "ADC state must fit its room");

namespace {

constexpr unsigned kStatusRegister = 81;
constexpr unsigned kModeRegister = 82;
constexpr uint32_t kModeMask = 0x1F;

// Only the low five bits of register 82 count. With fit code 15 set, a mode word of 0x2F gives
// code 15 and the bits show, while 14 gives code 14 and the mask bits read 0.
uint32_t LoadStatus(card::CCard& c, unsigned reg, uint32_t stored)
{
    (void)reg;
    AnalogState& s = State(c.Shared());
    if (s.connector.load() == kNoConnector)
        return stored;
    const uint32_t mask = s.mask.load();
    const uint32_t code = *c.RegisterWord(kModeRegister) & kModeMask;
    const bool seen = ((s.fitCodes.load() >> code) & 1u) != 0;
    return (stored & ~mask) | (seen ? (s.bits.load() & mask) : 0u);
}

}  // namespace

AnalogState& State(card::CardShared& shared) { return *reinterpret_cast<AnalogState*>(shared.analogModel); }

void InstallHooks() { card::SetRegisterHooks(kStatusRegister, LoadStatus, nullptr); }

void SetSignal(card::CCard& card, Connector connector, uint32_t mask, uint32_t bits, uint32_t fitCodes)
{
    AnalogState& s = State(card.Shared());
    // Off first, so a reader never sees the new connector with the old signal.
    s.connector.store(kNoConnector);
    s.mask.store(mask);
    s.bits.store(bits);
    s.fitCodes.store(fitCodes);
    s.connector.store(connector);
}

void RemoveSignal(card::CCard& card, Connector connector, uint32_t mask)
{
    AnalogState& s = State(card.Shared());
    const uint32_t current = s.connector.load();
    if (current != kNoConnector && current != connector)
        return;
    s.connector.store(kNoConnector);
    s.mask.store(mask);
    s.bits.store(0);
    s.fitCodes.store(0);
    s.connector.store(connector);
}

void Detach(card::CCard& card) { State(card.Shared()).connector.store(kNoConnector); }

}  // namespace plat::sim::analog
