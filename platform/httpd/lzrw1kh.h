// LZRW1-KH compression (16-bit control words, most significant bit first; literals, copies of 3
// to 18 bytes at a 12-bit distance, and runs of 16 to 4111 equal bytes), and the block framing of
// compressed files in the page image: blocks of a 16-bit compressed length, a 16-bit
// uncompressed length (both little-endian) and the block. A block whose first byte is 0x80 holds
// its bytes as they are; any other first byte starts a compressed stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzrw1kh {

constexpr uint8_t kFlagCompressed = 0x40;
constexpr uint8_t kFlagCopy = 0x80;
constexpr size_t kBlockSize = 16384;  // uncompressed bytes per block the packer makes

// One block: the flag byte and the stream. Never longer than size + 1.
std::vector<uint8_t> CompressBlock(const uint8_t* src, size_t size);
// Unpacks one block into exactly dstSize bytes; false when the stream is damaged, reaches
// outside its buffers or does not make exactly dstSize bytes.
bool DecompressBlock(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);

// A whole file as a sequence of framed blocks.
std::vector<uint8_t> PackFile(const uint8_t* data, size_t size);
// Unpacks a sequence of framed blocks of stored size storedSize into exactly size bytes.
bool UnpackFile(const uint8_t* stored, size_t storedSize, size_t size, std::vector<uint8_t>* out);

}  // namespace lzrw1kh
