// The output side's work on a unit made by the control tool: the GPI freeze run every frame (no GPI
// set to Freeze: two register fields; GPI 1 set to Freeze: one I2C read more), a routing of the
// four outputs, and the AFD insertion of one SDI output.
#include "child/kx9/features/convert_mode.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "child/kx9/features/output_format.h"
#include "tests/support/quiet_output.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using Output = CFeature_KX9_Switcher_OutputFormat;
using Convert = CFeature_KX9_Switcher_ConvertMode;

// One unit and the features for every benchmark of the program.
struct Unit {
    Unit()
    {
        if (kx9test::RunTool(KX9SIM_PATH, "create").status != 0)
            std::fprintf(stderr, "bench_output: cannot make the unit\n");
        gNotProgrammingXilinx = 1;
        kx9test::QuietOutput quiet;
        output = std::make_unique<Output>(0, true);
        convert = std::make_unique<Convert>();
    }
    kx9test::TempRoot root;
    std::unique_ptr<Output> output;
    std::unique_ptr<Convert> convert;
};

Unit& TheUnit()
{
    static Unit unit;
    return unit;
}

void BM_GPIFreezeNoActionGPIs(benchmark::State& state)
{
    TheUnit();
    bool any = false, active = false;
    for (auto _ : state)
        Output::ApplyGPIFreeze(0, 0, 0, any, active);
}
BENCHMARK(BM_GPIFreezeNoActionGPIs);

void BM_GPIFreezeGPI1SetToFreeze(benchmark::State& state)
{
    TheUnit();
    bool any = false, active = false;
    for (auto _ : state)
        Output::ApplyGPIFreeze(1, 0, 0, any, active);
}
BENCHMARK(BM_GPIFreezeGPI1SetToFreeze);

void BM_RouteOutputs(benchmark::State& state)
{
    TheUnit();
    Output::SetSDI2OutBypass(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(Output::RouteOutputs(3, 8));
}
BENCHMARK(BM_RouteOutputs);

void BM_AFDInsertOneOutput(benchmark::State& state)
{
    TheUnit();
    Convert::SetSDI1OutputStandard(0);
    Convert::SetSDI1ConversionType(3);
    int value = 1;
    for (auto _ : state)
        Convert::SetAFDInsertSDI1(value ^= 5);  // Auto and Pillarbox in turn
}
BENCHMARK(BM_AFDInsertOneOutput);

}  // namespace
