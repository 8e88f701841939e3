// The vertical switcher's per-frame cost on a unit made by the control tool (Output Format 1080i
// 59.94, SDI 1 settled at 1080i 59.94): a settled pass, a pass that reroutes the outputs (SDI2 Out
// changed before it), and the active configuration's full refresh after an FPGA reload. Each
// figure is printed in microseconds and as a share of a 16.7 ms frame.
#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/features/networking/feature_kx9_networking.h"
#include "child/kx9/features/output_format.h"
#include "child/kx9/features/switcher_vertical.h"
#include "platform/clock.h"
#include "tests/support/quiet_output.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kFrameUs = 16683.0;     // one 59.94 Hz field period
constexpr uint64_t kFrameNs = 33366667;  // the stepped clock moves one 1080i frame per pass

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

std::vector<double> Time(int samples, const std::function<void()>& before, const std::function<void()>& run)
{
    std::vector<double> us;
    us.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        before();
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    return us;
}

void Report(const char* name, const std::vector<double>& us)
{
    const double p50 = Percentile(us, 0.50), p99 = Percentile(us, 0.99);
    std::printf("%-40s p50 %8.1f us (%5.2f %% of a frame)   p99 %8.1f us (%5.2f %% of a frame)\n", name, p50,
                100.0 * p50 / kFrameUs, p99, 100.0 * p99 / kFrameUs);
}

}  // namespace

int main()
{
    kx9test::TempRoot root;
    if (kx9test::RunTool(KX9SIM_PATH, "create").status != 0 ||
        kx9test::RunTool(KX9SIM_PATH, "input sdi1 1080i5994").status != 0) {
        std::fprintf(stderr, "bench_switcher: cannot make the unit\n");
        return 1;
    }
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    std::vector<double> settled, rerouted, refresh, hostName;
    {
        kx9test::QuietOutput quiet;
        CConfig_KX9_Active config(new ConfigData(0), 1);
        CFeature_KX9_Switcher_Vertical& vertical = *CConfig_KX9_Active::Features().vertical;
        auto pass = [&] {
            int reloaded = 0;
            vertical.Update(0, 1, 0, 0, &reloaded);
        };
        auto step = [&] { clock.Advance(kFrameNs); };
        config.SetParam(eParamID_OutputFormat, 3);
        for (int i = 0; i < 300; ++i) {
            step();
            pass();
        }
        if (CFeature_KX9_Switcher_OutputFormat::GetHWOutputFormat() != 1 ||
            CFeature_KX9_Switcher_OutputFormat::IsMuted() || CFeature_KX9_Switcher_Vertical::GetInputCode() != 3) {
            std::fprintf(stderr, "bench_switcher: the unit did not settle\n");
            return 1;
        }
        settled = Time(20000, step, pass);
        int bypass = 0;
        rerouted = Time(
            2000,
            [&] {
                step();
                config.SetParam(eParamID_SDI2OutBypass, bypass ^= 2);
            },
            pass);
        refresh = Time(
            200, [] {}, [&] { config.RefreshAllXilinxFeatures(); });
        // The refresh sets the host name once; the simulated unit keeps it in a state file that
        // is rewritten under a lock (the board's is one system call).
        const std::string name = CFeature_KX9_Networking::GetSysName();
        hostName = Time(
            200, [] {}, [&] { CFeature_KX9_Networking::SetSysName(name); });
    }
    plat::SetClock(nullptr);
    Report("settled Update pass", settled);
    Report("Update pass that reroutes (SDI2 Out)", rerouted);
    Report("RefreshAllXilinxFeatures", refresh);
    Report("  of which the simulated host-name write", hostName);
    std::printf("aims: settled p99 <= 2 %% of a frame; the full refresh within one frame\n");
    return 0;
}
