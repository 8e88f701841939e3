// One pass of frontd's frame loop in-process, as its loop runs it (buttons, state machine, queue
// poll, periodic hardware update, register 0), on a simulated unit:
//
//   - IO page idle;
//   - panel busy: the Default Gateway item being edited (its octets blink), the up button held
//     (the selected octet steps on every repeat) and a client's get request answered every frame;
//   - a frame whose deferred save appends a record to flash, and one whose save switches sectors
//     (erase and rewrite).
//
// Each runs on the stepped clock (device waits, such as the fixed waits of an I2C transfer, take
// no host time: what the pass costs the processor) and on the host clock (the waits are real).
// Between passes the clock moves to the next output vertical at 29.97 Hz, so timed work (blinks,
// repeats, the status refresh, the 3-second save) comes round as on the unit. Figures per pass in
// µs of host time: p50, p99, max; the share of passes that make an I2C transfer and what those
// cost. Budget: 2% of the shortest frame period, 333 µs at 60 Hz.
#include "child/kx9/frontd/frontd.h"
#include "child/kx9/panel/input_device.h"
#include "child/kx9/panel/ui_state_machine.h"
#include "pantry/queue/cfgmgr_messages.h"
#include "params/param.h"
#include "platform/clock.h"
#include "platform/sim/card_model.h"
#include "platform/sim/flash_model.h"
#include "platform/sim/i2c_model.h"
#include "platform/sim/panel_model.h"
#include "qrb6projects/classes/card.h"
#include "tests/cfgsectors/fixtures.h"
#include "tests/support/quiet_output.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kFrameNs = 1001000000000ull / 30000;  // 29.97 Hz
constexpr int kGatewayState = 77;                        // Default Gateway, an octets item
constexpr uint32_t kDisplayIntensity = 0x46020000;
constexpr uint32_t kVideoInputSelect = 0x02010000;

// The host's clocks moved ahead by an offset that the benchmark advances (to the next output
// vertical). Its waits are real while `realWaits` is set; set-up skips them
// by moving the offset instead.
class CHostClockAhead : public plat::CClock {
public:
    void WallNow(struct timeval* tv) override
    {
        gettimeofday(tv, nullptr);
        const uint64_t us = uint64_t(tv->tv_usec) + _offsetNs / 1000u;
        tv->tv_sec += time_t(us / 1000000u);
        tv->tv_usec = suseconds_t(us % 1000000u);
    }
    uint64_t MonotonicNs() override { return HostNs() + _offsetNs; }
    void SleepNs(uint64_t ns) override
    {
        _waitedNs += ns;
        if (!realWaits) {
            _offsetNs += ns;
            return;
        }
        struct timespec ts {
            time_t(ns / 1000000000u), long(ns % 1000000000u)
        };
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    void SpinNs(uint64_t ns) override
    {
        _waitedNs += ns;
        if (!realWaits) {
            _offsetNs += ns;
            return;
        }
        const uint64_t start = HostNs();
        while (HostNs() - start < ns) {
        }
    }
    void Advance(uint64_t ns) { _offsetNs += ns; }
    uint64_t WaitedNs() const { return _waitedNs; }
    bool realWaits = false;

private:
    static uint64_t HostNs()
    {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
    }
    uint64_t _offsetNs = 0;
    uint64_t _waitedNs = 0;
};

enum ClockKind { kStepped = 0, kHost = 1 };

uint64_t FlashPrograms()
{
    plat::sim::FlashStats s;
    plat::sim::FlashGetStats(&s);
    return s.programs;
}

uint64_t FlashErases()
{
    plat::sim::FlashStats s;
    plat::sim::FlashGetStats(&s);
    return s.erases;
}

// frontd on a fresh unit of its own (optionally with configuration file 2 as given), its panel on
// the IO page with nothing left to save.
class Frontd {
public:
    explicit Frontd(ClockKind kind, const cfgfix::Bytes* fileTwo = nullptr) : _kind(kind)
    {
        kx9test::RunTool(KX9SIM_PATH, "create");
        if (fileTwo != nullptr) {
            kx9test::QuietOutput quiet;
            cfgfix::WriteSector(cfgfix::kSectorA, *fileTwo);
        }
        plat::SetClock(kind == kStepped ? static_cast<plat::CClock*>(&_stepped) : &_host);
        {
            kx9test::QuietOutput quiet;
            _machine = std::make_unique<CUIStateMachine>(false);
            _card = std::make_unique<CQRB6Card>(0, false, 0xCF, nullptr);
        }
        _configQ = cfgmsg::OpenQueue(cfgmsg::Queue::ConfigMgr);
        _replyQ = cfgmsg::OpenQueue(cfgmsg::Queue::WebUI);
        _panel = plat::sim::panel::MapPanelState();
        _simCard = std::make_unique<plat::sim::card::CCard>();
        _i2c = &plat::sim::i2c::State(_simCard->Shared());
        for (int i = 0; i < 100; ++i)  // boot settles: the IO page drawn
            Frame();
    }
    ~Frontd()
    {
        {
            kx9test::QuietOutput quiet;
            _card.reset();
            _machine.reset();
        }
        if (_panel != nullptr)
            plat::sim::panel::UnmapPanelState(_panel);
        plat::SetClock(nullptr);
    }

    // Moves the clock to the next output vertical: what frontd's wait for the interrupt does.
    void NextVertical()
    {
        _nextVerticalNs += kFrameNs;
        const uint64_t now = plat::MonotonicNs();
        if (_nextVerticalNs > now)
            Advance(_nextVerticalNs - now);
        else
            _nextVerticalNs = now;
    }
    void Advance(uint64_t ns) { _kind == kStepped ? _stepped.Advance(ns) : _host.Advance(ns); }
    // The waits of the host clock are real from now on (the set-up skipped them).
    void RealWaits() { _host.realWaits = true; }

    // One pass of frontd's loop after the wait for the interrupt.
    void Pass()
    {
        frontd::FramePass(*_card, _frameCounter, [&] {
            CButton::Poll();
            int remoteChanged = 0;
            int gpiFreeze = 0;
            _machine->ProcessInput(remoteChanged, gpiFreeze);
            _machine->PeriodicHardwareUpdate(remoteChanged, gpiFreeze);
        });
    }
    void Frame()
    {
        NextVertical();
        Pass();
    }
    // One pass timed in host time, with the I2C transfers it made and the device waits it asked for.
    struct Sample {
        double us;
        uint64_t i2cTransfers;
        uint64_t waitedNs;
    };
    Sample TimedPass()
    {
        const uint64_t i2c = I2CTransfers();
        const uint64_t waited = WaitedNs();
        const auto start = std::chrono::steady_clock::now();
        Pass();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        return {us, I2CTransfers() - i2c, WaitedNs() - waited};
    }

    // The panel busy: the Default Gateway item entered and shown, and the up button held (the
    // first press selects octet 1, which blinks from then on; every repeat steps it). The edit
    // stays in the item until it is left, so nothing is saved.
    void EditGatewayHoldingUp()
    {
        kx9test::QuietOutput quiet;
        _machine->MoveTo(_machine->GetState(kGatewayState));
        _machine->RedrawCurrent(_machine->GetCurrentState()->GetParamKind(), 1, 0, 0);
        HoldUp(true);
        for (int i = 0; i < 100; ++i)  // pressed, and repeating
            Frame();
    }
    void HoldUp(bool held)
    {
        if (_panel != nullptr)
            _panel->buttons.store(held ? 0xFF & ~CButton::kAdjustUp : 0xFF);
    }
    int GatewayValue() { return _machine->GetCurrentState()->GetParam()->GetIntValue(); }
    bool OnGateway() { return _machine->GetCurrentState() == _machine->FindState(kGatewayState); }

    bool SendGet(uint32_t requestID)
    {
        cfgmsg::SimpleRequest r;
        r.paramID = kVideoInputSelect;
        r.requestID = requestID;
        return cfgmsg::Send(_configQ, cfgmsg::CFG_REQUEST_GET_PARAM, r);
    }
    bool ReplyFor(uint32_t requestID)
    {
        cfgmsg::Reply reply;
        return cfgmsg::Receive(_replyQ, cfgmsg::CFG_REPLY_GET_PARAM, &reply) && reply.requestID == requestID;
    }
    bool SendSet(uint32_t paramID, uint32_t value)
    {
        cfgmsg::SimpleRequest r;
        r.paramID = paramID;
        r.value = value;
        return cfgmsg::Send(_configQ, cfgmsg::CFG_REQUEST_SET_PARAM, r);
    }

    uint64_t I2CTransfers() const { return _i2c->logNext.load(); }
    // The time the code asked to sleep or spin so far (device waits).
    uint64_t WaitedNs() const { return _kind == kStepped ? _stepped.SleptNs() + _stepped.SpunNs() : _host.WaitedNs(); }

private:
    kx9test::TempRoot _root;  // first: the unit lives under it
    ClockKind _kind;
    plat::CSteppedClock _stepped;
    CHostClockAhead _host;
    uint64_t _nextVerticalNs = 0;
    std::unique_ptr<CUIStateMachine> _machine;
    std::unique_ptr<CQRB6Card> _card;
    std::unique_ptr<plat::sim::card::CCard> _simCard;
    plat::sim::i2c::I2CState* _i2c = nullptr;
    plat::sim::panel::PanelState* _panel = nullptr;
    int _configQ = -1;
    int _replyQ = -1;
    int _frameCounter = 0;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Passes timed one by one; the figures of all, and of those that made an I2C transfer and those
// that did not.
struct PassFigures {
    std::vector<double> all, withI2C, withoutI2C;
    uint64_t transfers = 0;
    uint64_t mostTransfers = 0;
    uint64_t waitedNs = 0;

    void Add(benchmark::State& state, const Frontd::Sample& s)
    {
        state.SetIterationTime(s.us / 1e6);
        all.push_back(s.us);
        (s.i2cTransfers != 0 ? withI2C : withoutI2C).push_back(s.us);
        transfers += s.i2cTransfers;
        mostTransfers = std::max(mostTransfers, s.i2cTransfers);
        waitedNs += s.waitedNs;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["p50_us"] = Percentile(all, 0.50);
        state.counters["p99_us"] = Percentile(all, 0.99);
        state.counters["max_us"] = Max(all);
        state.counters["i2c_frames_%"] = all.empty() ? 0 : 100.0 * double(withI2C.size()) / double(all.size());
        state.counters["i2c_per_frame"] = withI2C.empty() ? 0 : double(transfers) / double(withI2C.size());
        state.counters["i2c_most"] = double(mostTransfers);
        state.counters["i2c_frame_p50_us"] = Percentile(withI2C, 0.50);
        state.counters["i2c_frame_p99_us"] = Percentile(withI2C, 0.99);
        state.counters["no_i2c_p99_us"] = Percentile(withoutI2C, 0.99);
        state.counters["waits_us"] = all.empty() ? 0 : double(waitedNs) / 1e3 / double(all.size());
    }
};

void BM_PassIOPageIdle(benchmark::State& state)
{
    Frontd frontd(ClockKind(state.range(0)));
    frontd.RealWaits();
    PassFigures figures;
    kx9test::QuietOutput quiet;
    for (auto _ : state) {
        frontd.NextVertical();
        figures.Add(state, frontd.TimedPass());
    }
    figures.Report(state);
}
BENCHMARK(BM_PassIOPageIdle)->ArgName("host_clock")->Arg(kStepped)->Iterations(20000)->UseManualTime();
BENCHMARK(BM_PassIOPageIdle)->ArgName("host_clock")->Arg(kHost)->Iterations(3000)->UseManualTime();

void BM_PassEditingHeldQueueGet(benchmark::State& state)
{
    Frontd frontd(ClockKind(state.range(0)));
    frontd.EditGatewayHoldingUp();
    frontd.RealWaits();
    const int gatewayBefore = frontd.GatewayValue();
    const uint64_t programs = FlashPrograms();
    PassFigures figures;
    uint32_t requestID = 0;
    int unanswered = 0;
    {
        kx9test::QuietOutput quiet;
        for (auto _ : state) {
            // Every value drawn restarts the blink, so the selected octet blinks while the button
            // rests: held for 3 s (stepping), then released for 3 s (blinking), and so on.
            frontd.HoldUp(requestID / 90 % 2 == 0);
            frontd.NextVertical();
            frontd.SendGet(++requestID);
            figures.Add(state, frontd.TimedPass());
            unanswered += frontd.ReplyFor(requestID) ? 0 : 1;
        }
    }
    if (unanswered != 0)
        state.SkipWithError("a get request went unanswered in its frame");
    else if (!frontd.OnGateway() || frontd.GatewayValue() == gatewayBefore)
        state.SkipWithError("the held button did not edit the gateway");
    else if (FlashPrograms() != programs)
        state.SkipWithError("the passes wrote flash");
    figures.Report(state);
}
BENCHMARK(BM_PassEditingHeldQueueGet)->ArgName("host_clock")->Arg(kStepped)->Iterations(20000)->UseManualTime();
BENCHMARK(BM_PassEditingHeldQueueGet)->ArgName("host_clock")->Arg(kHost)->Iterations(3000)->UseManualTime();

// For reference, on the IO page: a client's set, then three quiet seconds of frames, and the pass whose
// deferred save appends its record to flash; and with configuration file 2 full to its last
// record, the pass whose save switches sectors (erases the other sector and writes it).
void SaveFrames(benchmark::State& state, const cfgfix::Bytes* fileTwo, bool everyIterationFresh)
{
    std::unique_ptr<Frontd> frontd;
    PassFigures figures;
    uint32_t value = 1;
    int missed = 0;
    for (auto _ : state) {
        if (frontd == nullptr || everyIterationFresh) {
            frontd.reset();
            frontd = std::make_unique<Frontd>(ClockKind(state.range(0)), fileTwo);
            frontd->RealWaits();
        }
        kx9test::QuietOutput quiet;
        frontd->SendSet(kDisplayIntensity, value = value % 6 + 1);
        for (int i = 0; i < 90; ++i)  // three quiet seconds at 29.97 Hz
            frontd->Frame();
        frontd->NextVertical();
        const uint64_t programs = FlashPrograms();
        const uint64_t erases = FlashErases();
        figures.Add(state, frontd->TimedPass());
        missed += FlashPrograms() == programs || (fileTwo != nullptr && FlashErases() == erases) ? 1 : 0;
    }
    if (missed != 0)
        state.SkipWithError(fileTwo != nullptr ? "a pass did not switch sectors" : "a pass did not save");
    figures.Report(state);
}

void BM_PassThatAppends(benchmark::State& state) { SaveFrames(state, nullptr, false); }
BENCHMARK(BM_PassThatAppends)->ArgName("host_clock")->Arg(kStepped)->Arg(kHost)->Iterations(100)->UseManualTime();

void BM_PassThatPingPongs(benchmark::State& state)
{
    cfgfix::SectorImage full;
    full.Header(5);
    full.FillWithInts(kDisplayIntensity, 3, 0);
    SaveFrames(state, &full.bytes(), true);
}
BENCHMARK(BM_PassThatPingPongs)
    ->ArgName("host_clock")
    ->Arg(kStepped)
    ->Arg(kHost)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
