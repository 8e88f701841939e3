// The bitfile header parsers over arbitrary bytes: the loader's SetBitFile on a plain file holding
// them (sync-word search, records, program length), the CPLD accelerator's parse of the first 128
// bytes, and the simulated unit's header and stream search. None may read outside the bytes, and
// every failure is one of the loader's messages.
#include "child/kx9/features/cpld_accelerator.h"
#include "platform/sim/bitfile_image.h"
#include "qrb6projects/classes/xilinxprogram.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kx9fuzz::MakePrivateRoot();
    g_file = "/input.bit";  // a unit path: the loader places it under the root prefix
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string host = std::string(std::getenv("KX9_ROOT")) + g_file;
    if (FILE* f = std::fopen(host.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        CQRB6XilinxProgram program(0, false, 64);  // no card on this root: the file side only
        try {
            program.SetBitFile(g_file.c_str());
            (void)program.GetDesignName();
        } catch (const char*) {
        }
    }

    std::vector<uint8_t> head(CXilinxBitfile::kHeaderBytes, 0);
    std::copy(data, data + std::min(size, head.size()), head.begin());
    CXilinxBitfile bitfile;
    bitfile.ParseHeader(head.data());

    std::vector<uint8_t> exact(data, data + size);  // exactly the input: reads beyond it are caught
    plat::sim::BitfileHeader header;
    plat::sim::ParseHeader(exact.data(), exact.size(), &header);
    size_t sync = 0;
    uint32_t length = 0;
    plat::sim::FindStream(exact.data(), exact.size(), &sync, &length);
    return 0;
}
