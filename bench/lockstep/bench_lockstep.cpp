// `kx9sim frames` with the real frontd on a fresh unit in lockstep: frames per second of host time,
// each frame a full handshake (frontd back in its wait, the clock advanced, one interrupt). And one
// pass of frontd's frame loop in-process (buttons, state machine, periodic update, register 0) on
// the stepped clock, so device waits take no host time: p50, p99 and max of the pass in µs.
#include "child/kx9/frontd/frontd.h"
#include "child/kx9/panel/input_device.h"
#include "child/kx9/panel/ui_state_machine.h"
#include "platform/clock.h"
#include "qrb6projects/classes/card.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <vector>
#include <string>
#include <sys/wait.h>

namespace {

void BM_LockstepFramesWithFrontd(benchmark::State& state)
{
    kx9test::TempRoot root;
    kx9test::RunTool(KX9SIM_PATH, "create");
    kx9test::RunTool(KX9SIM_PATH, "irq mode lockstep");
    const pid_t pid = kx9test::StartArgv({FRONTD_PATH}, "/dev/null", "/dev/null");
    kx9test::RunTool(KX9SIM_PATH, "frames 10");  // boot and settle on the IO page
    const auto frames = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        if (kx9test::RunTool(KX9SIM_PATH, "frames " + std::to_string(frames)).status != 0) {
            state.SkipWithError("kx9sim frames failed");
            break;
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_LockstepFramesWithFrontd)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameLoopPass(benchmark::State& state)
{
    kx9test::TempRoot root;
    kx9test::RunTool(KX9SIM_PATH, "create");
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    {
        CUIStateMachine machine(false);
        CQRB6Card card(0, false, 0xCF, nullptr);
        int frameCounter = 0;
        auto pass = [&] {
            frontd::FramePass(card, frameCounter, [&] {
                CButton::Poll();
                int remoteChanged = 0;
                int gpiFreeze = 0;
                machine.ProcessInput(remoteChanged, gpiFreeze);
                machine.PeriodicHardwareUpdate(remoteChanged, gpiFreeze);
            });
        };
        for (int i = 0; i < 200; ++i) {  // boot settles: the IO page drawn
            clock.Advance(1001000000000ull / 30000);
            pass();
        }
        std::vector<double> us;
        for (auto _ : state) {
            clock.Advance(1001000000000ull / 30000);
            const auto start = std::chrono::steady_clock::now();
            pass();
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(us.begin(), us.end());
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
        state.counters["max_us"] = us.back();
    }
    plat::SetClock(nullptr);
}
BENCHMARK(BM_FrameLoopPass)->Iterations(20000);

}  // namespace
