// Walks a legacy sector over the fuzzer's bytes as the legacy load does (skip retired blocks, check
// the live block's version and CRC, read its entries), in a buffer of exactly that size.
//
// The first byte picks the mode: odd, and the first block's CRC entry is made right before the
// walk (at the place its count gives), so the inputs reach the entries and not only the CRC check.
#include "child/kx9/config/legacy_flash.h"
#include "pantry/config/config_value.h"
#include "tests/cfgsectors/fixtures.h"
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void FixCrc(std::vector<uint8_t>& a)
{
    if (a.size() < 36)
        return;
    const uint32_t count = cfgfix::GetWord(a, 2 * 12 + 4);
    if (count < 1 || count > 126 || (count + 2) * 12 > a.size())
        return;
    cfgfix::PutWord(a, (count + 1) * 12, 0xFF000000u);
    cfgfix::PutWord(a, (count + 1) * 12 + 4, cfgfix::StoredCrc(a.data(), count * 12));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const int null = open("/dev/null", O_WRONLY);  // the reader reports every step
    dup2(null, 1);
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> area(data + 1, data + size);
    if (data[0] & 1)
        FixCrc(area);
    char* start = reinterpret_cast<char*>(area.data());
    LegacyFlashDeSerializer reader(start, start + area.size());
    while (!reader.IsEndOfFile() && !reader.IsEndOfData()) {
        const char* block = reader.GetPos();
        if (!reader.IsLegacyBlock(block) || reader.GetFlashCRC(block) != 0)
            break;
        reader.SkipBlock(block);
    }
    if (reader.CheckVersionAndCRC(reader.GetPos())) {
        kx9fuzz::ReadRecords(reader, 200);
    }
    std::fflush(stdout);
    return 0;
}
