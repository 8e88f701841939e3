// One FPGA image loaded both ways on the simulated unit, on a stepped clock (the 10 ms waits cost
// nothing): from CPLD slot 1 (the accelerator writes four registers, reads the slot's 192 header
// bytes and polls done; the CPLD model streams the image) and from the compressed file through the
// card's loader (gunzip, header, every word of the image through the configuration window). The
// image is the unit's synthetic up-converter image, 32 KiB of configuration data.
#include "bench/bench_card_unit.h"
#include "child/kx9/features/cpld_accelerator.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/sim/bitfile_image.h"
#include "platform/sim/cpld_model.h"
#include "qrb6projects/classes/xilinxprogram.h"
#include "tests/support/quiet_output.h"

#include <benchmark/benchmark.h>
#include <fstream>

namespace {

struct Unit {
    Unit()
    {
        plat::SetClock(&clock);
        std::string error;
        plat::sim::cpld::Create(&error);
        const std::vector<uint8_t> file = plat::sim::MakeBitfile(plat::sim::SeedImage(1));
        plat::sim::cpld::SeedSlot(1, file.data(), file.size(), &error);
        plat::sim::cpld::Faults faults;
        faults.doneAfterMs = 0;
        plat::sim::cpld::SetFaults(faults);
        const std::string plain = plat::HostPath("/usr/local/bin/kx9_top_uc.bit");
        std::filesystem::create_directories(std::filesystem::path(plain).parent_path());
        std::ofstream(plain, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        std::string packed;
        plat::RunCapture({"gzip", "-c", "-n", "--", plain}, &packed, size_t(1) << 24);
        std::ofstream(plain + ".gz", std::ios::binary).write(packed.data(), std::streamsize(packed.size()));
    }
    ~Unit() { plat::SetClock(nullptr); }
    kx9bench::CardUnit unit;
    plat::CSteppedClock clock;
};

void BM_AcceleratedLoadFromSlot(benchmark::State& state)
{
    Unit unit;
    CPLDAccelerator accelerator;
    for (auto _ : state) {
        if (!accelerator.AcceleratedLoad(1))
            state.SkipWithError("load failed");
    }
}

void BM_LoadFromCompressedFile(benchmark::State& state)
{
    Unit unit;
    kx9test::QuietOutput quiet;
    for (auto _ : state) {
        CQRB6XilinxProgram program(0, false, 0x40);
        try {
            program.SetBitFile("/usr/local/bin/kx9_top_uc.bit.gz");
            program.Program();
        } catch (...) {
            state.SkipWithError("load failed");
        }
    }
}

}  // namespace

BENCHMARK(BM_AcceleratedLoadFromSlot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFromCompressedFile)->Unit(benchmark::kMicrosecond);
