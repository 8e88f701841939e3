// Register access on the simulated unit's card, side by side: a read and a write through the
// mapped register window (the path the SDK takes for registers 0-180), the same through the
// driver request (the path of register 17 and the virtual registers), and a plain memory load
// of the same word. The window path makes no system call; its cost over the plain load is the
// window lookup of the seam.
#include "bench/bench_card_unit.h"
#include "platform/sim/card_model.h"
#include "platform/window.h"
#include "qrb6projects/classes/card.h"

#include <benchmark/benchmark.h>

namespace {

using Unit = kx9bench::CardUnit;

constexpr ULWord kRegister = 14;

void BM_ReadRegisterWindow(benchmark::State& state)
{
    Unit unit;
    CQRB6Card card(0, false, 0xCF, nullptr);
    ULWord value = 0;
    for (auto _ : state) {
        card.ReadRegister(kRegister, &value);
        benchmark::DoNotOptimize(value);
    }
}

void BM_WriteRegisterWindow(benchmark::State& state)
{
    Unit unit;
    CQRB6Card card(0, false, 0xCF, nullptr);
    ULWord value = 0;
    for (auto _ : state) {
        card.WriteRegister(kRegister, ++value, 0xFFFF, 0);
        benchmark::ClobberMemory();
    }
}

void BM_ReadRegisterDriver(benchmark::State& state)
{
    Unit unit;
    CQRB6Card card(0, false, 0xCF, nullptr);
    ULWord value = 0;
    for (auto _ : state) {
        card.ReadRegister(17, &value);
        benchmark::DoNotOptimize(value);
    }
}

void BM_WriteRegisterDriver(benchmark::State& state)
{
    Unit unit;
    CQRB6Card card(0, false, 0xCF, nullptr);
    ULWord value = 0;
    for (auto _ : state) {
        card.WriteRegister(17, ++value & 0xFF);
        benchmark::ClobberMemory();
    }
}

// A plain volatile load of the same register word in the card's store.
void BM_PlainLoad(benchmark::State& state)
{
    Unit unit;
    plat::sim::card::CCard store;
    volatile uint32_t* word = store.RegisterWord(kRegister);
    for (auto _ : state) {
        uint32_t v = *word;
        benchmark::DoNotOptimize(v);
    }
}

// The seam's window load of that word, as the SDK's ReadRegister issues it.
void BM_WindowLoad32(benchmark::State& state)
{
    Unit unit;
    struct Probe : CQRB6Card {
        using CQRB6Card::CQRB6Card;
        ULWord* Word() { return _pRegisterBase + kRegister; }
    } card(0, false, 0xCF, nullptr);
    ULWord* word = card.Word();
    for (auto _ : state) {
        uint32_t v = plat::Load32(word);
        benchmark::DoNotOptimize(v);
    }
}

void BM_WindowStore32(benchmark::State& state)
{
    Unit unit;
    struct Probe : CQRB6Card {
        using CQRB6Card::CQRB6Card;
        ULWord* Word() { return _pRegisterBase + kRegister; }
    } card(0, false, 0xCF, nullptr);
    ULWord* word = card.Word();
    uint32_t v = 0;
    for (auto _ : state) {
        plat::Store32(word, ++v);
        benchmark::ClobberMemory();
    }
}

void BM_PlainStore(benchmark::State& state)
{
    Unit unit;
    plat::sim::card::CCard store;
    volatile uint32_t* word = store.RegisterWord(kRegister);
    uint32_t v = 0;
    for (auto _ : state) {
        *word = ++v;
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_PlainLoad);
BENCHMARK(BM_WindowLoad32);
BENCHMARK(BM_PlainStore);
BENCHMARK(BM_WindowStore32);
BENCHMARK(BM_ReadRegisterWindow);
BENCHMARK(BM_WriteRegisterWindow);
BENCHMARK(BM_ReadRegisterDriver);
BENCHMARK(BM_WriteRegisterDriver);
