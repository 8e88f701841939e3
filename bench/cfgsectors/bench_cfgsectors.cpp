// The configuration's flash persistence on the simulated flash: loading a full 128 KiB log, saving
// one changed value (an append) and a whole ping-pong, and the sector erases that 1,000
// single-value saves cost (flash wear).
#include "child/kx9/config/cfgmgr_kx9_flashv2.h"
#include "child/kx9/config/config_data.h"
#include "platform/sim/flash_model.h"
#include "tests/cfgsectors/fixtures.h"
#include "tests/support/quiet_output.h"
#include "tests/support/temp_root.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int kIntensityIndex = 53;
constexpr uint32_t kIntensity = 0x46020000;

struct Unit {
    Unit()
    {
        std::string error;
        // A failure is only printed and the benchmark still runs.
        if (!cfgfix::CreateUnit(&error))
            std::fprintf(stderr, "bench_cfgsectors: %s\n", error.c_str());
    }
    kx9test::TempRoot root;
};

// A configuration and its persistence after the start-up (fresh unit: ping-pong to file 2).
struct Booted {
    Booted()
    {
        // The statics are reset first so every Booted begins from the same file ID and odometer.
        KX9Flash::SetCurrentFileID(0);
        CConfigFlashV2::SetOdometer(0);
        config = std::make_unique<CConfig_KX9V2>(new ConfigData(0));
        // The store keeps the config's pointer, which is why config is declared first and
        // destroyed after the store.
        store = std::make_unique<CConfigFlashV2>(config.get());
        store->LoadAtStart();
        // The load runs before the settling step.
        store->SettleAfterLoad();
    }
    std::unique_ptr<CConfig_KX9V2> config;
    std::unique_ptr<CConfigFlashV2> store;
};

plat::sim::FlashStats Stats()
{
    plat::sim::FlashStats s;
    plat::sim::FlashGetStats(&s);
    return s;
}

void BM_LoadFull128KiBLog(benchmark::State& state)
{
    Unit unit;
    cfgfix::SectorImage image;
    image.Header(5);
    // The fill returns the number of entries written, which is reported with the rate.
    const int entries = image.FillWithInts(kIntensity, 3, 0);
    cfgfix::WriteSector(cfgfix::kSectorA, image.bytes());
    kx9test::QuietOutput quiet;
    for (auto _ : state) {
        // Building the config and store is untimed; only ReadFileFromFlash is measured.
        state.PauseTiming();
        auto config = std::make_unique<CConfig_KX9V2>(new ConfigData(0));
        CConfigFlashV2 store(config.get());
        state.ResumeTiming();
        char* end = nullptr;
        if (!store.ReadFileFromFlash(config.get(), KX9Flash::kFilePingPongA, &end))
            state.SkipWithError("load failed");
    }
    state.counters["entries"] = entries;
    // kIsRate divides entries times iterations by the elapsed time, giving entries per second.
    state.counters["entries_per_s"] =
        benchmark::Counter(double(entries) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadFull128KiBLog)->Unit(benchmark::kMillisecond);

void BM_SaveOneChangedValueAppend(benchmark::State& state)
{
    Unit unit;
    kx9test::QuietOutput quiet;
    Booted b;
    // Sector A's image after the boot, used to restart when the file fills.
    const cfgfix::Bytes fresh = cfgfix::ReadSector(cfgfix::kSectorA);
    const uint64_t programs0 = Stats().programs;
    int64_t saves = 0, value = 0;
    for (auto _ : state) {
        // ++value % 100000 keeps values in 0..99999 and changes the value on every iteration.
        b.config->SetConfigValue(kIntensityIndex, int(++value % 100000));
        // A failed write is taken to mean the file is full: the image is restored, the unit
        // rebooted untimed, and no save is counted.
        if (!b.store->WriteToConfigFlash()) {
            // The file is full: start again from the freshly ping-ponged image.
            state.PauseTiming();
            cfgfix::WriteSector(cfgfix::kSectorA, fresh);
            b = Booted();
            state.ResumeTiming();
            continue;
        }
        ++saves;
    }
    // The program counter runs during paused time too, so the figure includes any programs made
    // while rebooting.
    state.counters["programs_per_save"] = saves ? double(Stats().programs - programs0) / double(saves) : 0;
}
BENCHMARK(BM_SaveOneChangedValueAppend)->Unit(benchmark::kMicrosecond);

void BM_SavePingPong(benchmark::State& state)
{
    Unit unit;
    kx9test::QuietOutput quiet;
    Booted b;
    const auto s0 = Stats();
    for (auto _ : state) {
        if (!b.store->PingPong())
            state.SkipWithError("ping-pong failed");
    }
    const auto s1 = Stats();
    // Both figures are averages per iteration, that is per ping-pong.
    state.counters["programs_per_pingpong"] = double(s1.programs - s0.programs) / double(state.iterations());
    state.counters["erases_per_pingpong"] = double(s1.erases - s0.erases) / double(state.iterations());
}
BENCHMARK(BM_SavePingPong)->Unit(benchmark::kMillisecond);

// Erases per 1,000 saves of one changed integer value, the deferred save's way (append, else
// ping-pong), measured over enough saves to fill the log several times.
void BM_ErasesPer1000SingleValueSaves(benchmark::State& state)
{
    constexpr int kSaves = 20000;
    for (auto _ : state) {
        state.PauseTiming();
        // Heap-held so that both can be torn down in paused time inside the iteration; b is reset
        // before unit, so the store and config go before the temporary root.
        auto unit = std::make_unique<Unit>();
        kx9test::QuietOutput quiet;
        auto b = std::make_unique<Booted>();
        const auto s0 = Stats();
        state.ResumeTiming();
        for (int i = 0; i < kSaves; ++i) {
            b->config->SetConfigValue(kIntensityIndex, i);
            // SaveWithFallback appends, and ping-pongs when an append does not fit.
            if (!b->store->SaveWithFallback())
                state.SkipWithError("save failed");
        }
        state.PauseTiming();
        const auto s1 = Stats();
        state.counters["erases_per_1000_saves"] = double(s1.erases - s0.erases) * 1000.0 / kSaves;
        // With no erases this double division gives infinity.
        state.counters["saves_per_erase"] = double(kSaves) / double(s1.erases - s0.erases);
        b.reset();
        unit.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ErasesPer1000SingleValueSaves)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
