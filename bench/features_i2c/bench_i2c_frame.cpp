// One output frame of the manager's per-frame device work on the I2C buses and the front-panel
// byte: the alarm byte (IsAlarm, then the byte written), the alarm word, both GPOs in active modes
// (Alarm and No Ref: one read each, a write only on change) and the identify blinker, with
// Identify off (one write of the front identify LED per frame) and on (two or three transfers every
// 100 ms); and a status-LED change (four transfers). Frames are 16.683 ms apart on the clock the
// intervals read (the monitor's 2 s cache, the blinker's 100 ms), while each transfer's busy poll
// spins for real: counters give the transfers per frame and the frame time as a share of 16.7 ms.
// The "NoSpin" runs leave the polls out and show the rest of the work.
#include "bench/bench_card_unit.h"
#include "child/kx9/features/max7313.h"
#include "child/kx9/features/switcher_alarms.h"
#include "platform/clock.h"
#include "platform/sim/i2c_model.h"
#include "platform/sim/panel_model.h"
#include "tests/support/quiet_output.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

constexpr uint64_t kFrameNs = 16683333;

// The host's monotonic clock plus whole frames: intervals see frames 16.683 ms apart while a spin
// takes its real time (or none).
class CFrameClock : public plat::CClock {
public:
    explicit CFrameClock(bool spin) : _spin(spin) {}
    void WallNow(struct timeval* tv) override { gettimeofday(tv, nullptr); }
    uint64_t MonotonicNs() override { return Host() + _offset; }
    void SleepNs(uint64_t ns) override { _offset += ns; }
    void SpinNs(uint64_t ns) override
    {
        const uint64_t start = Host();
        while (_spin && Host() - start < ns) {
        }
    }
    void NextFrame() { _offset += kFrameNs; }

private:
    static uint64_t Host()
    {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
    }
    bool _spin;
    uint64_t _offset = 0;
};

struct Unit {
    Unit(bool spin) : clock(spin)
    {
        std::string error;
        plat::sim::panel::PanelCreate(&error);
        card = std::make_unique<plat::sim::card::CCard>();
        plat::SetClock(&clock);
        kx9test::QuietOutput quiet;  // the rear panel's start-up lines
        alarms = std::make_unique<CFeature_KX9_Switcher_Alarms>();
        rear = std::make_unique<CMAX7313>();
        leds = std::make_unique<CStaticLEDs>();
        blinker = std::make_unique<CIdentifyLedBlinker>(rear.get());
    }
    ~Unit() { plat::SetClock(nullptr); }
    uint64_t Transfers() { return plat::sim::i2c::State(card->Shared()).logNext.load(); }

    kx9bench::CardUnit unit;
    CFrameClock clock;
    std::unique_ptr<plat::sim::card::CCard> card;
    std::unique_ptr<CFeature_KX9_Switcher_Alarms> alarms;
    std::unique_ptr<CMAX7313> rear;
    std::unique_ptr<CStaticLEDs> leds;
    std::unique_ptr<CIdentifyLedBlinker> blinker;
};

uint64_t HostNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Transfers per frame, and the frame's time as a percentage of a 16.683 ms frame.
void Report(benchmark::State& state, uint64_t transfers, uint64_t elapsedNs)
{
    const double frames = double(state.iterations());
    state.counters["transfers"] = frames ? double(transfers) / frames : 0;
    state.counters["frame_pct"] = frames ? 100.0 * double(elapsedNs) / frames / double(kFrameNs) : 0;
}

void DeviceFrame(benchmark::State& state, int32_t identify, bool spin)
{
    Unit u(spin);
    const uint64_t before = u.Transfers();
    const uint64_t start = HostNs();
    for (auto _ : state) {
        const bool alarm = u.alarms->IsAlarm(2, 1);
        u.alarms->WriteAlarmOutput(alarm, 0x08);
        const uint32_t word = u.alarms->MaskAlarmWord(u.alarms->GetAlarmWord(2, 1));
        benchmark::DoNotOptimize(word);
        u.rear->SetGPOs(1, 3, 0, 0, alarm);
        u.blinker->Update(identify);
        u.clock.NextFrame();
    }
    Report(state, u.Transfers() - before, HostNs() - start);
}

void StatusLEDChange(benchmark::State& state, bool spin)
{
    Unit u(spin);
    const uint64_t before = u.Transfers();
    const uint64_t start = HostNs();
    bool remote = false;
    for (auto _ : state) {
        remote = !remote;
        u.leds->UpdateStatusLEDs(2, 0, 2, 1, remote, false, false);
        u.clock.NextFrame();
    }
    Report(state, u.Transfers() - before, HostNs() - start);
}

void BM_FrameIdentifyOff(benchmark::State& state) { DeviceFrame(state, 0, true); }
void BM_FrameIdentifyOn(benchmark::State& state) { DeviceFrame(state, 1, true); }
void BM_StatusLEDChange(benchmark::State& state) { StatusLEDChange(state, true); }
void BM_FrameIdentifyOffNoSpin(benchmark::State& state) { DeviceFrame(state, 0, false); }
void BM_FrameIdentifyOnNoSpin(benchmark::State& state) { DeviceFrame(state, 1, false); }
void BM_StatusLEDChangeNoSpin(benchmark::State& state) { StatusLEDChange(state, false); }

}  // namespace

BENCHMARK(BM_FrameIdentifyOff)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameIdentifyOn)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatusLEDChange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameIdentifyOffNoSpin)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameIdentifyOnNoSpin)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatusLEDChangeNoSpin)->Unit(benchmark::kMicrosecond)->UseRealTime();
