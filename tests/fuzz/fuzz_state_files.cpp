// The control tool's readers of the unit's state files over damaged contents: a fresh unit is made
// once; each input overwrites bytes of one state file at an offset it gives (the file keeps its
// size, so the readers get past their size checks), or cuts the file to a length, then every
// reading command of kx9sim runs over it. None may crash, hang or read outside the file.
//
// Input: byte 0 picks the file (and bit 7 cuts it instead), bytes 1-4 the offset (big-endian,
// taken modulo the file size), the rest are the bytes written there.
#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "platform/sim/cpld_model.h"
#include "platform/sim/display_model.h"
#include "platform/sim/flash_model.h"
#include "platform/sim/panel_model.h"
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int Kx9simMain(int argc, char** argv);

namespace {

const char* const kFiles[] = {"card", "flash.state", "display", "panel", "cpld.state", "network", "programs.log"};

std::vector<std::vector<uint8_t>> g_fresh;  // each file as a fresh unit has it

std::string PathOf(const char* name) { return plat::UnitDir() + "/" + name; }

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    if (fd < 0)
        return;
    (void)!write(fd, bytes.data(), bytes.size());
    close(fd);
}

void Run(std::vector<std::string> words)
{
    words.insert(words.begin(), "kx9sim");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    Kx9simMain(int(words.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* root = kx9fuzz::MakePrivateRoot();
    std::string error;
    mkdir((std::string(root) + "/var").c_str(), 0755);
    mkdir((std::string(root) + "/var/lib").c_str(), 0755);
    mkdir(plat::UnitDir().c_str(), 0755);
    if (!plat::sim::card::CreateCard(&error) || !plat::sim::FlashCreate(&error) || !plat::sim::DisplayCreate(&error) ||
        !plat::sim::panel::PanelCreate(&error) || !plat::sim::cpld::Create(&error))
        std::abort();
    WriteAll(PathOf("network"), {'m', 'a', 'c', ' ', '0', '2', ':', '4', 'b', '\n'});
    WriteAll(PathOf("programs.log"), {'a', ' ', 'b', '\n'});
    WriteAll(PathOf("unit"), {'k', 'x', '9', '\n'});
    for (const char* name : kFiles)
        g_fresh.push_back(ReadAll(PathOf(name)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > 65536)
        return 0;
    const size_t which = (data[0] & 0x7F) % (sizeof kFiles / sizeof kFiles[0]);
    std::vector<uint8_t> file = g_fresh[which];
    const uint32_t offset = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
    if (data[0] & 0x80) {
        file.resize(file.empty() ? 0 : offset % (file.size() + 1));
    } else if (!file.empty()) {
        const size_t at = offset % file.size();
        for (size_t i = 0; i < size - 5 && at + i < file.size(); ++i)
            file[at + i] = data[5 + i];
    }
    WriteAll(PathOf(kFiles[which]), file);
    // The tool's output and messages go nowhere while it runs; the fuzzer's own reports stay.
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    for (const auto& words : std::vector<std::vector<std::string>>{{"fault", "list"},
                                                                   {"irq"},
                                                                   {"log"},
                                                                   {"fpga"},
                                                                   {"flash", "stats"},
                                                                   {"flash", "read", "0xFC000000", "4"},
                                                                   {"display"},
                                                                   {"display", "log"},
                                                                   {"alarm"},
                                                                   {"i2c"},
                                                                   {"leds"},
                                                                   {"psu"},
                                                                   {"gpi"},
                                                                   {"cpld"},
                                                                   {"net"},
                                                                   {"programs"},
                                                                   {"reg", "get", "50"}})
        Run(words);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    close(null);
    WriteAll(PathOf(kFiles[which]), g_fresh[which]);
    return 0;
}
