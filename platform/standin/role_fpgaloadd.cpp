// fpgaloadd.elf PATH: the external FPGA programmer. It exits with the status `kx9sim fault
// fpgaloadd STATUS` sets (0 when unset); on 0 it reads the image at PATH, one of the unit's paths
// (.gz and .bz2 through the real gunzip and bunzip2), and configures the simulated FPGA with its
// configuration stream: from the sync word on, the program length of the 'e' record.
#include "standin.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sim/bitfile_image.h"
#include "platform/sim/card_model.h"
#include "platform/sim/fpga_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace plat::standin {

namespace {

constexpr size_t kMaxImage = size_t(64) << 20;
constexpr size_t kHeaderSearch = 128;  // the sync word lies within the first 128 bytes

bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t = tail;
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool ReadImage(const std::string& unitPath, std::string* bytes)
{
    const std::string host = plat::HostPath(unitPath);
    if (EndsWith(unitPath, ".gz") || EndsWith(unitPath, ".bz2")) {
        const char* tool = EndsWith(unitPath, ".gz") ? "gunzip" : "bunzip2";
        return plat::RunCapture({tool, "-c", "--", host}, bytes, kMaxImage) == 0;
    }
    std::ifstream f(host, std::ios::binary);
    if (!f)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (bytes->size() > kMaxImage)
        bytes->resize(kMaxImage);
    return true;
}

}  // namespace

int RunFpgaloadd(const Call& call)
{
    if (call.argv.size() != 2) {
        std::fprintf(stderr, "usage: fpgaloadd.elf PATH\n");
        return 2;
    }
    const std::string set = Setting("fpgaloadd.elf", "status");
    if (!set.empty()) {
        const int status = std::atoi(set.c_str());
        if (status != 0)
            return status & 0xFF;
    }
    std::string image;
    if (!ReadImage(call.argv[1], &image)) {
        std::fprintf(stderr, "fpgaloadd.elf: cannot read %s\n", call.argv[1].c_str());
        return 1;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    size_t sync = 0;
    uint32_t length = 0;
    if (!plat::sim::FindStream(bytes, std::min(image.size(), kHeaderSearch), &sync, &length) ||
        length > image.size() - sync) {
        std::fprintf(stderr, "fpgaloadd.elf: %s is no FPGA image\n", call.argv[1].c_str());
        return 1;
    }
    plat::sim::card::CCard card;
    if (!card.Ok()) {
        std::fprintf(stderr, "fpgaloadd.elf: the unit has no card\n");
        return 1;
    }
    if (!plat::sim::fpga::ProgramImage(card.Shared(), bytes + sync, length, plat::sim::fpga::kSourceProgrammer, 0)) {
        std::fprintf(stderr, "fpgaloadd.elf: the FPGA did not configure\n");
        return 1;
    }
    return 0;
}

}  // namespace plat::standin
