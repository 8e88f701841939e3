// Synthetic FPGA bitfiles for tests: the public .bit container (preamble, header records 'a' to
// 'e', sync word, configuration data) around our own pseudo-random content, and its .gz and .bz2
// forms made with the real gzip and bzip2 programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx9test {

struct BitfileSpec {
    std::string design = "kx9_fixture_top;UserID=0x00C0FFEE";
    std::string part = "fixture-part";
    std::string date = "2024/01/31";
    std::string time = "12:34:56";
    uint32_t dataWords = 1024;    // 32-bit words after the sync word
    uint32_t seed = 1;            // content of the data words
    char secondTag = 'b';         // tag of the record after 'a' ('b' in a well-formed file)
    int64_t lengthAdjust = 0;     // added to the program length written in the 'e' record
    uint32_t truncateBytes = 0;   // bytes cut off the end of the file
};

// The whole file.
std::vector<uint8_t> MakeBitfile(const BitfileSpec& spec);
// The configuration stream as the FPGA receives it: from the first byte of the sync word on,
// program-length bytes.
std::vector<uint8_t> StreamFromSync(const BitfileSpec& spec);
// Bytes of the file up to and including the sync word.
size_t HeaderBytes(const BitfileSpec& spec);
// A design name that makes the header exactly `headerBytes` long with the other fields of spec.
std::string DesignForHeaderBytes(const BitfileSpec& spec, size_t headerBytes);

// Writes bytes to a host path (directories created). False on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs `program -c -n FILE` (gzip) or `program -c FILE` (bzip2) and writes FILE.gz / FILE.bz2.
// Returns the compressed file's path, empty on failure.
std::string Compress(const std::string& path, const std::string& program);

uint32_t ZlibCrc32(const std::vector<uint8_t>& bytes);

}  // namespace kx9test
