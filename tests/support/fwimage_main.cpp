// kx9_fwimage: writes a test firmware image. kx9_fwimage OUT [VERSION [SIZE [lifeboat]]]
// (VERSION such as 0x0200021D, SIZE in bytes, at least 1024).
#include "tests/support/firmware_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: kx9_fwimage OUT [VERSION [SIZE [lifeboat]]]\n");
        return 2;
    }
    kx9test::FirmwareSpec spec;
    if (argc > 2)
        spec.version = uint32_t(std::strtoul(argv[2], nullptr, 0));
    if (argc > 3)
        spec.size = std::strtoull(argv[3], nullptr, 0);
    if (argc > 4)
        spec.lifeboat = std::strcmp(argv[4], "lifeboat") == 0;
    if (spec.size < 1024) {
        std::fprintf(stderr, "kx9_fwimage: SIZE must be at least 1024\n");
        return 2;
    }
    if (!kx9test::WriteFirmwareImage(argv[1], spec)) {
        std::fprintf(stderr, "kx9_fwimage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
