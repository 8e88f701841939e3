// Firmware images for tests: a 1024-byte header (version, active flag, lifeboat flag, the MD5 of the
// payload as lower-case hexadecimal text, the valid marker) followed by a payload of a pattern of
// our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx9test {

struct FirmwareSpec {
    uint32_t version = 0x0200021D;
    size_t size = 64 * 1024;  // the whole file, header included (at least 1024)
    bool lifeboat = false;
    uint32_t active = 1;
    uint32_t validMarker = 0;      // what the file holds at bytes 1020-1023
    bool upperCaseDigest = false;  // the digest written in upper case (fails the check)
    bool badDigest = false;        // a digest that does not match the payload
    uint8_t seed = 1;              // varies the payload
};

std::vector<uint8_t> MakeFirmwareImage(const FirmwareSpec& spec);
// Writes the image to a host file; false when it cannot.
bool WriteFirmwareImage(const std::string& path, const FirmwareSpec& spec);

}  // namespace kx9test
