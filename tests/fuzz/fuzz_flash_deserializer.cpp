// Walks flash records over the fuzzer's bytes exactly as the configuration loader does, in a
// buffer of exactly that size (plain memory: the reader works the same over any area).
//
// The first byte picks the mode: odd, and the records' CRC words are made right before the walk,
// so the inputs reach the objects' fields and not only the header checks.
#include "pantry/config/config_value.h"
#include "pantry/config/crc16.h"
#include "pantry/config/serializer_flash.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

uint32_t WordAt(const std::vector<char>& a, size_t at)
{
    return (uint32_t(uint8_t(a[at])) << 24) | (uint32_t(uint8_t(a[at + 1])) << 16) |
           (uint32_t(uint8_t(a[at + 2])) << 8) | uint32_t(uint8_t(a[at + 3]));
}

void FixCRCs(std::vector<char>& a)
{
    size_t pos = 0;
    while (pos + 12 <= a.size()) {
        const uint32_t length = WordAt(a, pos);
        if (length < 12 || length > a.size() - pos)
            return;
        const uint16_t crc = CRC16StoredForm(CRC16::Compute(0, a.data() + pos, int32_t(length - 4)));
        const size_t at = pos + length - 4;
        a[at] = 0, a[at + 1] = 0, a[at + 2] = char(crc >> 8), a[at + 3] = char(crc & 0xFF);
        pos += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<char> area(data + 1, data + size);
    if (data[0] & 1)
        FixCRCs(area);
    char* start = area.data();
    char* end = start + area.size();
    FlashDeSerializer reader(kFormatFlash, start, end);
    kx9fuzz::ReadRecords(reader, 10000);
    return 0;
}
