#include "tests/bitfile/bitfile_fixture.h"

#include "platform/process.h"

#include <filesystem>
#include <fstream>
#include <zlib.h>

namespace kx9test {

namespace {

const uint8_t kPreamble[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
const uint8_t kSync[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};

void Record(std::vector<uint8_t>& out, char tag, const std::string& text)
{
    const size_t length = text.size() + 1;  // with its NUL
    out.push_back(uint8_t(tag));
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::vector<uint8_t> Data(const BitfileSpec& spec)
{
    std::vector<uint8_t> data;
    data.reserve(size_t(spec.dataWords) * 4);
    uint32_t x = spec.seed * 2654435761u + 0x9E3779B9u;
    for (uint32_t i = 0; i < spec.dataWords; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        for (int b = 3; b >= 0; --b)
            data.push_back(uint8_t(x >> (8 * b)));
    }
    return data;
}

}  // namespace

std::vector<uint8_t> MakeBitfile(const BitfileSpec& spec)
{
    std::vector<uint8_t> out(kPreamble, kPreamble + sizeof kPreamble);
    Record(out, 'a', spec.design);
    Record(out, spec.secondTag, spec.part);
    Record(out, 'c', spec.date);
    Record(out, 'd', spec.time);
    const uint32_t length = uint32_t(int64_t(8) + int64_t(spec.dataWords) * 4 + spec.lengthAdjust);
    out.push_back('e');
    for (int b = 3; b >= 0; --b)
        out.push_back(uint8_t(length >> (8 * b)));
    out.insert(out.end(), kSync, kSync + sizeof kSync);
    const std::vector<uint8_t> data = Data(spec);
    out.insert(out.end(), data.begin(), data.end());
    out.resize(out.size() - std::min<size_t>(spec.truncateBytes, out.size()));
    return out;
}

std::vector<uint8_t> StreamFromSync(const BitfileSpec& spec)
{
    std::vector<uint8_t> out(kSync, kSync + sizeof kSync);
    const std::vector<uint8_t> data = Data(spec);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

size_t HeaderBytes(const BitfileSpec& spec)
{
    return sizeof kPreamble + 4 * 3 + spec.design.size() + spec.part.size() + spec.date.size() + spec.time.size() + 4 +
           5 + sizeof kSync;
}

std::string DesignForHeaderBytes(const BitfileSpec& spec, size_t headerBytes)
{
    BitfileSpec s = spec;
    s.design.clear();
    const size_t base = HeaderBytes(s);
    return std::string(headerBytes - base, 'd');
}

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
    if (program == "gzip")
        argv.push_back("-n");
    argv.push_back(path);
    std::string out;
    if (plat::RunCapture(argv, &out, size_t(1) << 30) != 0)
        return std::string();
    const std::string target = path + (program == "gzip" ? ".gz" : ".bz2");
    if (!WriteFile(target, std::vector<uint8_t>(out.begin(), out.end())))
        return std::string();
    return target;
}

uint32_t ZlibCrc32(const std::vector<uint8_t>& bytes)
{
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

}  // namespace kx9test
