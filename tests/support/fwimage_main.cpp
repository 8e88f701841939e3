// kx9_fwimage: writes a test firmware image. kx9_fwimage OUT [VERSION [SIZE [lifeboat]]]
// VERSION is the header's 32-bit version word, as a number (0x0200021D, or decimal) or in the form
// `kx9sim firmware` shows it, four numbers 0-255 with dots (2.0.2.29); SIZE is the whole file in
// bytes, at least 1024. Anything else is refused with the usage (exit 2), nothing written.
#include "tests/support/firmware_image.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: kx9_fwimage OUT [VERSION [SIZE [lifeboat]]]\n"
    "  writes a test firmware image to the file OUT\n"
    "  VERSION  the header's version word: a number (0x0200021D or decimal, up to 0xFFFFFFFF) or four\n"
    "           numbers 0-255 with dots, as kx9sim firmware shows it (2.0.2.29); default 2.0.2.29\n"
    "  SIZE     the whole file in bytes, header included: 1024 to 64 MiB (decimal or 0x hex); default 65536\n"
    "  lifeboat the image for the lifeboat region\n";

// A whole word of decimal or 0x hex digits, no sign, within max.
bool ParseNumber(const char* text, unsigned long long max, unsigned long long* value)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v > max)
        return false;
    *value = v;
    return true;
}

// A version word: a number, or A.B.C.D with each part 0-255 (A the most significant byte).
bool ParseVersion(const char* text, uint32_t* version)
{
    unsigned long long v = 0;
    if (std::strchr(text, '.') == nullptr) {
        if (!ParseNumber(text, 0xFFFFFFFFull, &v))
            return false;
        *version = uint32_t(v);
        return true;
    }
    uint32_t word = 0;
    std::string rest = text;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = rest.find('.');
        if ((part < 3) != (dot != std::string::npos))
            return false;
        const std::string piece = rest.substr(0, dot);
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos || piece.size() > 3 ||
            !ParseNumber(piece.c_str(), 255, &v))
            return false;
        word = word << 8 | uint32_t(v);
        rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
    }
    *version = word;
    return true;
}

int Refuse(const char* what, const char* word)
{
    std::fprintf(stderr, "kx9_fwimage: %s '%s'\n%s", what, word, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 &&
        (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2 || argc > 5) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (argv[1][0] == '-' || argv[1][0] == '\0')
        return Refuse("not an output file name:", argv[1]);
    kx9test::FirmwareSpec spec;
    if (argc > 2 && !ParseVersion(argv[2], &spec.version))
        return Refuse("VERSION is not a 32-bit number nor four numbers 0-255 with dots:", argv[2]);
    unsigned long long size = 0;
    if (argc > 3) {
        if (!ParseNumber(argv[3], 64ull << 20, &size) || size < 1024)
            return Refuse("SIZE is not a number of bytes from 1024 to 64 MiB:", argv[3]);
        spec.size = size_t(size);
    }
    if (argc > 4) {
        if (std::strcmp(argv[4], "lifeboat") != 0)
            return Refuse("the fourth word can only be 'lifeboat', not", argv[4]);
        spec.lifeboat = true;
    }
    if (!kx9test::WriteFirmwareImage(argv[1], spec)) {
        std::fprintf(stderr, "kx9_fwimage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
