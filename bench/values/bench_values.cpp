// CRC-16 throughput over 128 KiB beside Boost's table-driven CRC-16/XMODEM, and the encoding and
// decoding of every value of one configuration (one factory value per descriptor row).
#include "pantry/config/config_value.h"
#include "pantry/config/crc16.h"
#include "pantry/config/memory_serializer.h"
#include "params/param_descriptor.h"

#include <benchmark/benchmark.h>
#include <boost/crc.hpp>

#include <memory>
#include <random>
#include <vector>

namespace {

// Fills 128 KiB from a Mersenne Twister seeded with 1, so both CRC benchmarks hash the same bytes
// on every run.
std::vector<unsigned char> Data()
{
    std::vector<unsigned char> data(128 * 1024);
    std::mt19937 gen(1);
    // Each draw gives 32 bits and the cast keeps only the low byte.
    for (auto& b : data)
        b = static_cast<unsigned char>(gen());
    return data;
}

void BM_CRC16_128KiB(benchmark::State& state)
{
    const auto data = Data();
    for (auto _ : state) {
        // A fresh CRC16 on each pass, so every pass starts from the initial value and not from the
        // previous pass's remainder.
        CRC16 crc;
        benchmark::DoNotOptimize(crc.Update(data.data(), int32_t(data.size())));
    }
    // Iterations times 128 KiB lets the library report bytes per second, comparable with the Boost
    // benchmark below.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CRC16_128KiB);

void BM_BoostCRC16_128KiB(benchmark::State& state)
{
    const auto data = Data();
    for (auto _ : state) {
        // A 16-bit CRC with zero initial value, zero final XOR and no reflection of input or
        // output, built inside the loop so each pass starts fresh.
        boost::crc_optimal<16, 0x1021, 0, 0, false, false> crc;
        crc.process_bytes(data.data(), data.size());
        benchmark::DoNotOptimize(crc.checksum());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_BoostCRC16_128KiB);

// All values of one configuration: a clone of every factory value.
std::vector<std::unique_ptr<ConfigValue>> Configuration()
{
    // One entry per descriptor row, each a clone, so the benchmark owns and frees its copies and
    // leaves the table's factory values untouched.
    std::vector<std::unique_ptr<ConfigValue>> values;
    const ParamDescriptor* t = GetParamDescriptorTable();
    for (int i = 0; i < GetParamDescriptorCount(); ++i)
        values.emplace_back(t[i].factoryValue->Clone());
    return values;
}

void BM_EncodeConfiguration(benchmark::State& state)
{
    auto values = Configuration();
    std::vector<char> buffer;
    for (auto _ : state) {
        // Sized exactly first, then written, as each message-queue exchange does.
        int32_t size = 0;
        // Sizing stays inside the timed loop so its cost counts; after the first pass the size is
        // the same, so the resize changes nothing.
        for (auto& v : values)
            size += MemorySerializerSizer::GetSize(v.get(), nullptr);
        buffer.resize(size_t(size));
        // The writer spans exactly the summed sizes.
        MemorySerializer writer(kFormatMessageQueue, buffer.data(), buffer.data() + buffer.size());
        for (auto& v : values)
            writer.Write(std::string("value"), static_cast<Serializable*>(v.get()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}
BENCHMARK(BM_EncodeConfiguration);

// Redirects the record-level Read to a read under the name "record" and the end test to
// IsEndOfFile; the using line keeps the base's named Read visible, which the override would
// otherwise hide.
class Reader : public MemoryDeSerializer {
public:
    Reader(char* start, char* end) : MemoryDeSerializer(kFormatMessageQueue, start, end) {}
    using MemoryDeSerializer::Read;
    bool Read(Serializable*& record) override { return Read(std::string("record"), record); }
    bool IsEndOfData() override { return IsEndOfFile(); }
};

void BM_DecodeConfiguration(benchmark::State& state)
{
    auto values = Configuration();
    // Encoded once before the loop, so only decoding is timed.
    int32_t size = 0;
    for (auto& v : values)
        size += MemorySerializerSizer::GetSize(v.get(), nullptr);
    std::vector<char> buffer(static_cast<size_t>(size));
    MemorySerializer writer(kFormatMessageQueue, buffer.data(), buffer.data() + buffer.size());
    for (auto& v : values)
        writer.Write(std::string("value"), static_cast<Serializable*>(v.get()));
    for (auto _ : state) {
        Reader reader(buffer.data(), buffer.data() + buffer.size());
        // Reads until the data ends or a read fails; each decoded object is deleted at once, so
        // memory does not grow across iterations.
        while (!reader.IsEndOfData()) {
            Serializable* object = nullptr;
            if (!reader.Read(object))
                break;
            delete object;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}
BENCHMARK(BM_DecodeConfiguration);

}  // namespace
