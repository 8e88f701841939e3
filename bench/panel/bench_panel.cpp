// What drawing costs inside frontd's frame loop: one byte to the simulated display (store, model
// decode and the driver's settle delay of 512 spins), a whole menu-item screen, a status refresh
// with nothing changed, and the logo strip. Each reports the bytes it sends.
#include "child/kx9/display/noritake.h"
#include "child/kx9/panel/look_status.h"
#include "child/kx9/panel/look_values.h"
#include "params/param_numeric.h"
#include "platform/sim/display_model.h"
#include "tests/support/temp_root.h"

#include <benchmark/benchmark.h>

namespace {

struct Unit {
    Unit() { plat::sim::DisplayCreate(nullptr); }
    kx9test::TempRoot root;
};

// Runs op once per iteration and reports the bytes it sent each time.
template <typename Op>
void CountBytes(benchmark::State& state, Op op)
{
    plat::sim::CDisplayState view;
    const uint64_t before = view.LogTotal();
    for (auto _ : state)
        op();
    state.counters["bytes"] = double(view.LogTotal() - before) / double(state.iterations());
}

void BM_DisplayByte(benchmark::State& state)
{
    Unit unit;
    CNoritake display;
    for (auto _ : state)
        display.SetFontWidth(1);  // five bytes, no wait
    state.SetItemsProcessed(int64_t(state.iterations()) * 5);
}
BENCHMARK(BM_DisplayByte);

void BM_MenuItemRefresh(benchmark::State& state)
{
    Unit unit;
    CParam_Signed param(0x04020000, nullptr);
    param.SetValue(-16);
    CLook_Signed look(&param);
    CountBytes(state, [&] { look.Refresh(); });
}
BENCHMARK(BM_MenuItemRefresh);

void BM_StatusRefreshUnchanged(benchmark::State& state)
{
    Unit unit;
    CStatusModeParam mode(0x00000000, nullptr);
    CLook_Status look(&mode);
    look.Refresh();
    CountBytes(state, [&] { look.Refresh(); });
}
BENCHMARK(BM_StatusRefreshUnchanged);

void BM_LogoStrip(benchmark::State& state)
{
    Unit unit;
    CStatusModeParam mode(0x00000000, nullptr);
    CLook_Status look(&mode);
    CountBytes(state, [&] { look.ShowScreenSaver(0); });
}
BENCHMARK(BM_LogoStrip);

}  // namespace
