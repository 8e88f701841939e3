// The simulated video ADC of the analog input (composite, S-Video and component connectors).
//
// Register 82 bits 0-4 hold the ADC's mode code; the analog receiver's status in register 81 shows
// a signal only while the ADC is set to a code that fits it (a 1080i 50 component signal is seen
// on code 15 and on no other). Once a signal has been put on a connector (SetSignal), every load of
// register 81 reports the signal's status bits while register 82 holds one of the fitting codes,
// and those bits clear otherwise; the other bits of register 81 are read as stored. Until then, and
// after Detach, register 81 reads as written.
//
// The state lives in the card's shared file, so every process sees the same ADC.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat::sim::card {
class CCard;
struct CardShared;
}  // namespace plat::sim::card

namespace plat::sim::analog {

enum Connector : uint32_t { kNoConnector = 0, kComposite = 1, kSVideo = 2, kComponent = 3 };

struct AnalogState {
    std::atomic<uint32_t> connector;  // Connector carrying the signal; kNoConnector: model off
    std::atomic<uint32_t> mask;       // the bits of register 81 the receiver reports
    std::atomic<uint32_t> bits;       // their contents while the signal is seen
    std::atomic<uint32_t> fitCodes;   // bit n set: ADC code n sees the signal
};

// Installs the register-81 load hook (from InstallModelHooks()).
void InstallHooks();

// Puts a signal on a connector: register 81's `mask` bits read `bits` while register 82 holds a
// code of `fitCodes`, else 0. `fitCodes` 0: a signal no code fits, never seen.
void SetSignal(card::CCard& card, Connector connector, uint32_t mask, uint32_t bits, uint32_t fitCodes);
// Takes the signal off `connector` (nothing when another connector carries it); the model stays
// on, so register 81 reports no analog signal.
void RemoveSignal(card::CCard& card, Connector connector, uint32_t mask);
// Turns the model off: register 81 reads as written again.
void Detach(card::CCard& card);

AnalogState& State(card::CardShared& shared);

}  // namespace plat::sim::analog
