// `kx9sim frames` with the real frontd on a fresh unit in lockstep: frames per second of host time,
// each frame a full handshake (frontd back in its wait, the clock advanced, one interrupt). One pass
// of the frame loop in-process is measured by bench_frame_pass.
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <csignal>
#include <string>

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

}  // namespace
