// The fuzz targets start from real shapes: a few valid inputs per target, made by the fixture
// writers of the configuration sectors and the bitfiles, kept in tests/fuzz/corpus/<target>/.
// This test checks that the committed seeds are exactly what the writers make now; with
// KX9_WRITE_FUZZ_SEEDS=1 in the environment it writes them instead.
#include "platform/sim/bitfile_image.h"
#include "tests/cfgsectors/fixtures.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using cfgfix::Bytes;

constexpr uint32_t kIntensity = 0x46020000;   // kind 3
constexpr uint32_t kVideoInput = 0x02010000;  // kind 2
constexpr uint32_t kSysName = 0x32050000;     // kind 11

Bytes Used(const cfgfix::SectorImage& image)
{
    return Bytes(image.bytes().begin(), image.bytes().begin() + image.Pos());
}

// Two 16-bit lengths, then sector 511's bytes, sector 509's and the legacy sector's.
// Each input is sized once and filled in place: no copy ever grows a vector of a few bytes.
Bytes SectorsInput(const Bytes& a, const Bytes& b, const Bytes& legacy)
{
    Bytes in(4 + a.size() + b.size() + legacy.size());
    in[0] = uint8_t(a.size() >> 8);
    in[1] = uint8_t(a.size());
    in[2] = uint8_t(b.size() >> 8);
    in[3] = uint8_t(b.size());
    auto at = std::copy(a.begin(), a.end(), in.begin() + 4);
    at = std::copy(b.begin(), b.end(), at);
    std::copy(legacy.begin(), legacy.end(), at);
    return in;
}

Bytes Prefixed(uint8_t first, const Bytes& rest)
{
    Bytes in(1 + rest.size());
    in[0] = first;
    std::copy(rest.begin(), rest.end(), in.begin() + 1);
    return in;
}

std::map<std::string, Bytes> Seeds()
{
    std::map<std::string, Bytes> seeds;
    cfgfix::SectorImage a;
    a.Header(5);
    a.AddInt(kIntensity, 3, 7);
    a.AddInt(kVideoInput, 2, 1);
    a.AddString(kSysName, 11, "studio 4");
    cfgfix::SectorImage b;
    b.Header(6);
    b.AddInt(kIntensity, 3, 2);
    const cfgfix::LegacyBlockSpec live{1, {{kIntensity, 5, 3}, {kVideoInput, 2, 2}}};
    cfgfix::LegacyBlockSpec retired = live;
    retired.retired = true;
    Bytes twoBlocks = cfgfix::LegacyBlock(retired);
    const Bytes liveBlock = cfgfix::LegacyBlock(live);
    twoBlocks.insert(twoBlocks.end(), liveBlock.begin(), liveBlock.end());

    seeds["fuzz_cfg_sectors/one_sector"] = SectorsInput(Used(a), {}, {});
    seeds["fuzz_cfg_sectors/both_sectors"] = SectorsInput(Used(a), Used(b), {});
    seeds["fuzz_cfg_sectors/legacy_only"] = SectorsInput({}, {}, liveBlock);
    Bytes records = cfgfix::IntRecord(kIntensity, 3, 7);
    const Bytes text = cfgfix::StringRecord(kSysName, 11, "studio 4");
    records.insert(records.end(), text.begin(), text.end());
    seeds["fuzz_flash_deserializer/two_records"] = Prefixed(0, records);
    seeds["fuzz_legacy_sector/live_block"] = Prefixed(0, liveBlock);
    seeds["fuzz_legacy_sector/retired_then_live"] = Prefixed(0, twoBlocks);

    plat::sim::BitfileSpec spec;
    spec.dataWords = 8;
    seeds["fuzz_bitfile_header/small_image"] = plat::sim::MakeBitfile(spec);
    spec.design = plat::sim::DesignForHeaderBytes(spec, 127);
    seeds["fuzz_bitfile_header/sync_at_127"] = plat::sim::MakeBitfile(spec);
    spec = plat::sim::BitfileSpec();
    spec.dataWords = 8;
    spec.lengthAdjust = -2;
    seeds["fuzz_bitfile_header/odd_length"] = plat::sim::MakeBitfile(spec);

    // State files: file index, offset, bytes (fuzz_state_files.cpp).
    seeds["fuzz_state_files/card_log_index"] = {0, 0, 0, 0x00, 0x18, 0xFF, 0xFF, 0xFF, 0xFF};
    seeds["fuzz_state_files/flash_mode"] = {1, 0, 0, 0, 16, 0x7F, 0, 0, 0};
    seeds["fuzz_state_files/network_cut"] = {5 | 0x80, 0, 0, 0, 3};
    seeds["fuzz_state_files/network_text"] = {5,    0,   0,   0,   0,   'm', 'a', 'c', ' ', 'x',
                                              '\n', 'a', 'd', 'd', 'r', 'e', 's', 's', ' ', '9',
                                              '9',  '9', '9', '9', '9', '9', '9', '9', '9', '9'};
    return seeds;
}

TEST(FuzzSeeds, TheCommittedSeedsAreTheFixtureWritersOutput)
{
    const bool write = std::getenv("KX9_WRITE_FUZZ_SEEDS") != nullptr;
    for (const auto& [name, bytes] : Seeds()) {
        const std::filesystem::path path = std::filesystem::path(KX9_CORPUS_DIR) / name;
        if (write) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const Bytes stored((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(stored, bytes) << name << " (KX9_WRITE_FUZZ_SEEDS=1 rewrites the seeds)";
    }
}

}  // namespace
