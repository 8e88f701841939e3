// One per-frame detection pass of the four input detectors on the simulated unit: with an SDI
// input selected (three detectors sample, the analog one rests) and with Component selected and a
// settled signal (the analog detector samples and checks its ADC code as well).
#include "bench/bench_card_unit.h"
#include "child/kx9/features/input_detection.h"
#include "platform/sim/card_model.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Unit {
    Unit()
    {
        card = std::make_unique<plat::sim::card::CCard>();
        *card->RegisterWord(22) = 0x00450845;  // SDI 1 1080i 50, reference 1080i 50
        *card->RegisterWord(81) = 0x50000001;  // component 1080i 50
        *card->RegisterWord(82) = 15;
    }
    kx9bench::CardUnit unit;
    std::unique_ptr<plat::sim::card::CCard> card;
};

void PollPass(benchmark::State& state, int32_t videoInput)
{
    Unit unit;
    CFeature_KX9_Xilinx_Inputs inputs;
    inputs.SetInputMode(videoInput);
    int32_t f[4];
    bool changed[4];
    for (auto _ : state) {
        inputs.Poll(f[0], changed[0], f[1], changed[1], f[2], changed[2], f[3], changed[3]);
        benchmark::DoNotOptimize(f);
    }
}

void BM_PollWithSDI1Selected(benchmark::State& state) { PollPass(state, 0); }
void BM_PollWithComponentSelected(benchmark::State& state) { PollPass(state, 4); }

}  // namespace

BENCHMARK(BM_PollWithSDI1Selected);
BENCHMARK(BM_PollWithComponentSelected);
