// Appending 1,000 integer records to a configuration sector of the simulated flash and reading
// them back: records per second, and flash programs per record against the record's size in
// 16-bit words (one program per word is the least the device allows).
#include "child/kx9/config/kx9flash.h"
#include "pantry/config/config_value.h"
#include "pantry/config/serializer_flash.h"
#include "platform/sim/flash_model.h"
#include "tests/support/temp_root.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int kRecords = 1000;
constexpr int kSector = 507;

// A private unit with an erased chip for one benchmark.
struct Unit {
    Unit()
    {
        std::string error;
        // A failure is only printed and the flash object is still made; the benchmarks skip when
        // start is null.
        if (!plat::sim::FlashCreate(&error))
            std::fprintf(stderr, "flash_bench: %s\n", error.c_str());
        flash = std::make_unique<KX9Flash>();
        start = reinterpret_cast<char*>(flash->GetSectorAddress(kSector));
        // 0x20000 bytes is 128 KiB, the span the serializer may write into.
        end = start + 0x20000;
    }
    uint64_t Programs()
    {
        plat::sim::FlashStats s;
        plat::sim::FlashGetStats(&s);
        // Programs over the whole chip; callers take differences.
        return s.programs;
    }
    kx9test::TempRoot root;
    std::unique_ptr<KX9Flash> flash;
    char* start = nullptr;
    char* end = nullptr;
};

void AppendRecords(Unit& unit)
{
    FlashSerializer writer(kFormatFlash, unit.start, unit.end);
    for (int i = 0; i < kRecords; ++i) {
        // The identifier stays the same and the value is i, so every record holds a different
        // value.
        IntegerValue v(0, 0x23010000, 2, i);
        // On failure the index is reported and the remaining records are not written.
        if (!writer.WriteRecord(&v)) {
            std::fprintf(stderr, "flash_bench: record %d not written\n", i);
            return;
        }
    }
}

void BM_Append1000IntegerRecords(benchmark::State& state)
{
    Unit unit;
    if (!unit.start) {
        state.SkipWithError("no flash");
        return;
    }
    uint64_t programs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration erases the sector untimed, so every append starts on erased flash and the
        // program count covers AppendRecords only.
        unit.flash->EraseSectorRange(kSector, 1);
        const uint64_t before = unit.Programs();
        state.ResumeTiming();
        AppendRecords(unit);
        state.PauseTiming();
        // Only the last iteration's count is kept and reported.
        programs = unit.Programs() - before;
        state.ResumeTiming();
    }
    IntegerValue sample(0, 0x23010000, 2, 0);
    // The record's size in bytes plus its overhead, halved into 16-bit words, to set against
    // programs_per_record.
    const double recordWords = (FlashSerializerSizer::GetSize(&sample, nullptr) + kFlashRecordOverhead) / 2.0;
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["programs_per_record"] = double(programs) / kRecords;
    state.counters["record_words"] = recordWords;
}
BENCHMARK(BM_Append1000IntegerRecords)->Unit(benchmark::kMillisecond);

void BM_Read1000IntegerRecords(benchmark::State& state)
{
    Unit unit;
    if (!unit.start) {
        state.SkipWithError("no flash");
        return;
    }
    // The records are written once; only the reading is repeated.
    AppendRecords(unit);
    int read = 0;
    for (auto _ : state) {
        FlashDeSerializer reader(kFormatFlash, unit.start, unit.end);
        read = 0;
        // Reading stops at the end of the file or of the data, or at the first failed read.
        while (!reader.IsEndOfFile() && !reader.IsEndOfData()) {
            Serializable* object = nullptr;
            if (!reader.Read(object))
                break;
            // Each read allocates its object, which is freed here.
            delete object;
            ++read;
        }
    }
    state.SetItemsProcessed(state.iterations() * read);
    // The count from the last iteration, which should be 1,000 if every record was written.
    state.counters["records_read"] = read;
}
BENCHMARK(BM_Read1000IntegerRecords)->Unit(benchmark::kMillisecond);

}  // namespace
