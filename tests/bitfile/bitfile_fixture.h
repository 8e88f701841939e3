// Synthetic FPGA bitfiles for tests (the simulated unit's generator) and their .gz and .bz2 forms
// made with the real gzip and bzip2 programs.
#pragma once

#include "platform/sim/bitfile_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx9test {

// The synthetic image generator lives with the simulated unit, which seeds its own images with it.
using plat::sim::BitfileSpec;
using plat::sim::DesignForHeaderBytes;
using plat::sim::HeaderBytes;
using plat::sim::MakeBitfile;
using plat::sim::StreamFromSync;

// Writes bytes to a host path (directories created). False on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs `program -c -n FILE` (gzip) or `program -c FILE` (bzip2) and writes FILE.gz / FILE.bz2.
// Returns the compressed file's path, empty on failure.
std::string Compress(const std::string& path, const std::string& program);

uint32_t ZlibCrc32(const std::vector<uint8_t>& bytes);

}  // namespace kx9test
