/*
 * Builds test firmware images. The first 1024 bytes are a zeroed header that holds big-endian
 * words (marker, total size, version, active, lifeboat), the payload's MD5 as 32 hex characters at
 * bytes 20-51, and the valid marker at byte 1020. A seed-varied byte pattern follows as the
 * payload. WriteFirmwareImage writes the result to a file.
 */
#include "tests/support/firmware_image.h"

#include <md5.h>

#include <cctype>
#include <fstream>

namespace kx9test {

namespace {

void PutWord(std::vector<uint8_t>& image, size_t at, uint32_t v)
{
    image[at] = uint8_t(v >> 24);
    image[at + 1] = uint8_t(v >> 16);
    image[at + 2] = uint8_t(v >> 8);
    image[at + 3] = uint8_t(v);
}

}  // namespace

std::vector<uint8_t> MakeFirmwareImage(const FirmwareSpec& spec)
{
    // Sizes under 1024 are raised to 1024, which leaves an empty payload.
    std::vector<uint8_t> image(spec.size < 1024 ? 1024 : spec.size, 0);
    for (size_t i = 1024; i < image.size(); ++i)
        image[i] = uint8_t((i * 131 + spec.seed * 7) >> 3);
    PutWord(image, 0, 0x4B583946);  // words 0 and 4 belong to the boot loader; ours are markers
    PutWord(image, 4, uint32_t(image.size()));
    PutWord(image, 8, spec.version);
    PutWord(image, 12, spec.active);
    PutWord(image, 16, spec.lifeboat ? 1 : 0);
    char hex[MD5_DIGEST_STRING_LENGTH];
    MD5Data(image.data() + 1024, image.size() - 1024, hex);
    if (spec.badDigest)
        hex[0] = hex[0] == '0' ? '1' : '0';
    for (int i = 0; i < 32; ++i)
        image[20 + i] = uint8_t(spec.upperCaseDigest ? std::toupper(static_cast<unsigned char>(hex[i])) : hex[i]);
    PutWord(image, 1020, spec.validMarker);
    return image;
}

bool WriteFirmwareImage(const std::string& path, const FirmwareSpec& spec)
{
    const std::vector<uint8_t> image = MakeFirmwareImage(spec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return bool(out);
}

}  // namespace kx9test
