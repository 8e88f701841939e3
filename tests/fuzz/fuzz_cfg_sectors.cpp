// The start-up load of the configuration over arbitrary sector contents, through the simulated
// flash exactly as frontd reads it: ping-pong sectors 511 and 509 and the legacy sector 510.
//
// Input: two 16-bit big-endian lengths, then the bytes of sector 511, of sector 509 and (the rest)
// of sector 510, each written at the start of its sector over an erased one.
#include "child/kx9/config/cfgmgr_kx9_flashv2.h"
#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9v2.h"
#include "child/kx9/config/kx9flash.h"
#include "tests/cfgsectors/fixtures.h"
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Fills a sector: the given bytes at its start, the rest erased.
void Place(int sector, const uint8_t* data, size_t size)
{
    cfgfix::Bytes image(cfgfix::kSectorBytes, 0xFF);
    std::copy(data, data + std::min(size, image.size()), image.begin());
    cfgfix::WriteSector(sector, image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A private unit, and the loader's line per value out of the way.
    kx9fuzz::MakePrivateRoot();
    std::string error;
    if (!cfgfix::CreateUnit(&error))
        std::abort();
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t lenA = std::min(size - 4, size_t(data[0]) << 8 | data[1]);
    const size_t lenB = std::min(size - 4 - lenA, size_t(data[2]) << 8 | data[3]);
    const uint8_t* p = data + 4;
    Place(cfgfix::kSectorA, p, lenA);
    Place(cfgfix::kSectorB, p + lenA, lenB);
    Place(cfgfix::kSectorLegacy, p + lenA + lenB, size - 4 - lenA - lenB);

    KX9Flash::SetCurrentFileID(0);
    CConfigFlashV2::SetOdometer(0);
    auto config = std::make_unique<CConfig_KX9V2>(new ConfigData(0));
    CConfigFlashV2 store(config.get());
    int file = -1;
    store.LoadAtStart(&file);
    std::fflush(stdout);
    return 0;
}
