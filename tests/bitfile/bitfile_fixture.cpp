/*
 * Gives the bitfile tests three helpers: writing bytes to a host path, compressing a file by
 * running the external gzip or bzip2 program, and computing zlib's CRC-32 as the reference
 * checksum.
 */
#include "tests/bitfile/bitfile_fixture.h"

#include "platform/process.h"

#include <zlib.h>
#include <filesystem>
#include <fstream>

namespace kx9test {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

std::string Compress(const std::string& path, const std::string& program)
{
    std::vector<std::string> argv = {program, "-c"};
    // gzip's -n leaves the original name and timestamp out of the header, so the archive depends
    // only on the file's content.
    if (program == "gzip")
        argv.push_back("-n");
    argv.push_back(path);
    std::string out;
    // Output is captured up to 1 GiB. A non-zero exit from the program gives an empty path.
    if (plat::RunCapture(argv, &out, size_t(1) << 30) != 0)
        return std::string();
    const std::string target = path + (program == "gzip" ? ".gz" : ".bz2");
    if (!WriteFile(target, std::vector<uint8_t>(out.begin(), out.end())))
        return std::string();
    return target;
}

uint32_t ZlibCrc32(const std::vector<uint8_t>& bytes)
{
    // crc32(0, Z_NULL, 0) gives zlib's starting value. The size is cast to uInt, so the input must
    // fit that type.
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

}  // namespace kx9test
