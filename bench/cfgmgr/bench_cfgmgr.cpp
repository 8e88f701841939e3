// The configuration manager on a simulated unit: a set from the queue followed frame by frame at
// 60 Hz (the frame its entry reaches flash, the entries appended then and in the next 10 s), the
// sector erases that 1,000 single-value deferred saves cost, and the real time of a frame that
// appends and of one that ping-pongs. Simulated time runs on a stepped clock; the frame times are
// host time.
#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/cfgmgr_kx9_flashv2.h"
#include "child/kx9/config/cfgmgr_kx9_ipc.h"
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "pantry/config/report_error.h"
#include "platform/clock.h"
#include "platform/sim/flash_model.h"
#include "platform/sim/panel_model.h"
#include "tests/cfgsectors/fixtures.h"
#include "tests/support/quiet_output.h"
#include "tests/support/temp_root.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr eParam_t kIntensity = 0x46020000;
// 1,000,000,000 ns / 60 = 16,666,666.67 ns, rounded to the nearest nanosecond.
constexpr uint64_t kFrameNs = 16666667;  // 60 frames per second

// Reads the simulated chip's counters afresh on each call; callers only compare two readings, so
// only the difference matters.
uint64_t SectorPrograms(int sector)
{
    plat::sim::FlashStats s;
    plat::sim::FlashGetStats(&s);
    return s.sectorPrograms[sector];
}

// Counts erases over the whole simulated chip, not one sector, so an erase in either sector shows
// up in a before/after difference.
uint64_t AllErases()
{
    plat::sim::FlashStats s;
    plat::sim::FlashGetStats(&s);
    return s.erases;
}

// A unit with its flash (optionally file 2 as given) and a running manager.
struct Unit {
    // The stepped clock is installed before the unit is made and the manager started, so the
    // manager's timers read stepped time from the start. A failure to make the unit is only
    // printed and the benchmark goes on. A given file image is written into sector A before Start,
    // so the first Init loads it.
    explicit Unit(const cfgfix::Bytes* fileTwo = nullptr)
    {
        ReportErrorUseSystemLog(false);
        gNotChangingIPAddress = 1;
        plat::SetClock(&clock);
        std::string error;
        if (!cfgfix::CreateUnit(&error) || !plat::sim::panel::PanelCreate(&error))
            std::fprintf(stderr, "bench_cfgmgr: %s\n", error.c_str());
        if (fileTwo != nullptr)
            cfgfix::WriteSector(cfgfix::kSectorA, *fileTwo);
        Start();
    }
    // The clock is detached before the clock member is destroyed, so the global never points at a
    // dead clock; the root is destroyed last.
    ~Unit()
    {
        manager.reset();
        plat::SetClock(nullptr);
    }
    // The old manager goes first, and the static file ID and odometer are reset to 0, so every
    // start, including a restart inside a benchmark, begins from the same state. ClearDirty leaves
    // the next save to come only from a later change.
    void Start()
    {
        kx9test::QuietOutput quiet;
        manager.reset();
        KX9Flash::SetCurrentFileID(0);
        CConfigFlashV2::SetOdometer(0);
        manager = std::make_unique<CCfgMgr_KX9_FlashV2>(0, 0);
        manager->Init();
        manager->ClearDirty();
    }
    // Remote requests run first, so their changed flag reaches PeriodicUpdate in the same frame;
    // the same flag is returned.
    int Frame()
    {
        kx9test::QuietOutput quiet;
        int changed = 0;
        manager->ProcessRemoteRequests(&changed);
        manager->PeriodicUpdate(0, 1, 0, 0, changed, 0);
        return changed;
    }
    // A change as the panel makes it, then three quiet seconds: the next frame saves.
    void ChangeAndWait(int value)
    {
        manager->GetActiveConfig()->SetParam(kIntensity, value);
        manager->MarkDirty();
        // 3,000,000,000 ns is 3 s of stepped time, with no host time spent.
        clock.Advance(3000000000ull);
    }

    kx9test::TempRoot root;
    plat::CSteppedClock clock;
    std::unique_ptr<CCfgMgr_KX9_FlashV2> manager;
};

void BM_QueueSetFramesAt60Hz(benchmark::State& state)
{
    for (auto _ : state) {
        Unit unit;
        cfgmsg::SimpleRequest r;
        r.paramID = kIntensity;
        r.value = 3;
        // The request only waits in the queue; nothing is applied until a Frame processes it.
        cfgmsg::Send(unit.manager->GetIPC()->ConfigMgrQ(), cfgmsg::CFG_REQUEST_SET_PARAM, r);
        const FlashSerializer* writer = unit.manager->Flash()->GetWriter();
        const char* start = writer->GetPos();
        // The entry size comes from a fixture record of the same parameter and value, so byte
        // distances convert to whole entries.
        const int32_t entry = int32_t(cfgfix::IntRecord(kIntensity, 3, 3).size());
        const uint64_t taken = plat::MonotonicNs();
        unit.Frame();
        int frame = 0;
        uint64_t reached = 0;
        // The loop stops when the writer moves or after 600 frames (10 s at 60 Hz). If the first
        // Frame already appended, frame and reached both stay 0.
        for (; frame < 600 && unit.manager->Flash()->GetWriter()->GetPos() == start; ++frame) {
            unit.clock.Advance(kFrameNs);
            // Host time since the request was taken, read before the frame that turns out to
            // append.
            reached = plat::MonotonicNs() - taken;
            unit.Frame();
        }
        // The distance in bytes is divided by the entry size, so two entries' worth of bytes gives
        // 2.
        const long appended = long(unit.manager->Flash()->GetWriter()->GetPos() - start) / entry;
        const char* after = unit.manager->Flash()->GetWriter()->GetPos();
        // Another 600 frames, that is 10 s at 60 Hz, to count any further appends.
        for (int i = 0; i < 600; ++i) {
            unit.clock.Advance(kFrameNs);
            unit.Frame();
        }
        state.counters["frame_reaching_flash"] = frame;
        state.counters["seconds_to_flash"] = double(reached) / 1e9;
        state.counters["entries_appended"] = double(appended);
        state.counters["entries_next_10s"] = double(unit.manager->Flash()->GetWriter()->GetPos() - after) / entry;
    }
}
// One iteration, because each iteration builds and tears down a whole unit.
BENCHMARK(BM_QueueSetFramesAt60Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ErasesPer1000DeferredSaves(benchmark::State& state)
{
    for (auto _ : state) {
        Unit unit;
        // Enough saves to fill the 128 KiB file several times over.
        constexpr int kSaves = 20000;
        const uint64_t before = AllErases();
        for (int i = 0; i < kSaves; ++i) {
            // i % 8 + 1 runs 1, 2, …, 8, 1, so each save writes a value different from the one
            // before.
            unit.ChangeAndWait(1 + i % 8);
            unit.Frame();
        }
        state.counters["saves"] = kSaves;
        // For example, 100 erases over 20,000 saves gives 5 erases per 1,000 saves.
        state.counters["erases_per_1000_saves"] = double(AllErases() - before) * 1000.0 / kSaves;
    }
}
BENCHMARK(BM_ErasesPer1000DeferredSaves)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FrameThatAppends(benchmark::State& state)
{
    Unit unit;
    int value = 1;
    for (auto _ : state) {
        // value % 8 + 1 steps 1→2→…→8→1, and the first value set is 2, so each change differs from
        // the last.
        unit.ChangeAndWait(value = value % 8 + 1);
        // Both sectors are summed, so a save counts whichever sector it lands in.
        const uint64_t programs = SectorPrograms(cfgfix::kSectorA) + SectorPrograms(cfgfix::kSectorB);
        const auto t0 = std::chrono::steady_clock::now();
        unit.Frame();
        const auto t1 = std::chrono::steady_clock::now();
        // Manual time: only the Frame is measured, not the change, the wait or the counter reads.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        // No new programs in either sector means the frame did not save.
        if (SectorPrograms(cfgfix::kSectorA) + SectorPrograms(cfgfix::kSectorB) == programs)
            state.SkipWithError("the frame did not save");
    }
}
BENCHMARK(BM_FrameThatAppends)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_FrameThatPingPongs(benchmark::State& state)
{
    // File 2 full to the last entry: the next save ping-pongs.
    cfgfix::SectorImage full;
    full.Header(5);
    full.FillWithInts(kIntensity, 3, 0);
    Unit unit(&full.bytes());
    int value = 1;
    for (auto _ : state) {
        state.PauseTiming();
        {
            kx9test::QuietOutput quiet;
            // Each iteration restores the full image in sector A and erases sector B, so every
            // timed frame starts from the same full file.
            cfgfix::WriteSector(cfgfix::kSectorA, full.bytes());
            cfgfix::EraseSectorFile(cfgfix::kSectorB);
        }
        // A restart loads the restored sectors with the file ID and odometer reset.
        unit.Start();
        unit.ChangeAndWait(value = value % 8 + 1);
        const uint64_t erases = AllErases();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        unit.Frame();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        // A ping-pong includes an erase, so an unchanged erase count means the frame only appended
        // or did nothing.
        if (AllErases() == erases)
            state.SkipWithError("the frame did not ping-pong");
    }
}
BENCHMARK(BM_FrameThatPingPongs)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
