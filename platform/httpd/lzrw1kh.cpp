/*
 * Compresses one block into a flag byte followed by 16-bit control words, each ahead of up to
 * sixteen items, with one bit per item: 1 for a copy or run, 0 for a literal. When compressing
 * would not be shorter, it falls back to the 0x80 flag and the raw bytes. DecompressBlock rebuilds
 * either form into an exact-sized buffer. PackFile and UnpackFile chain blocks of at most
 * kBlockSize bytes, each behind a 4-byte length header.
 */
#include "platform/httpd/lzrw1kh.h"

#include <cstring>

namespace lzrw1kh {

namespace {

// A run's length less 16 fits 12 bits (hence 4111). A copy's length less 3 fits 4 bits (hence 18),
// and its distance fits 12 bits.
constexpr size_t kMaxRun = 0x0FFF + 16;
constexpr size_t kMaxCopy = 18;
constexpr size_t kMaxOffset = 4095;

unsigned Hash(const uint8_t* p)
{
    // Mixes the next three bytes into a 12-bit key, which picks one slot of the 4096-entry table.
    return ((40543u * ((((static_cast<unsigned>(p[0]) << 4) ^ p[1]) << 4) ^ p[2])) >> 4) & 0xFFFu;
}

}  // namespace

std::vector<uint8_t> CompressBlock(const uint8_t* src, size_t size)
{
    std::vector<uint8_t> copy;
    copy.reserve(size + 1);
    copy.push_back(kFlagCopy);
    copy.insert(copy.end(), src, src + size);
    if (size == 0)
        return copy;

    // Leaves room for one more item and control word past size. The check after each step allows
    // exactly that much before falling back.
    std::vector<uint8_t> out(size + 4 + 4 + 2 * (size / 16 + 1));
    std::vector<long> table(4096, -1);
    out[0] = kFlagCompressed;
    // out[0] is the flag and out[1..2] the first control word. That word is filled in once its
    // bits are known.
    size_t y = 3;
    size_t commandPos = 1;
    unsigned command = 0;
    int bits = 0;
    size_t x = 0;
    while (x < size) {
        // A new control word is reserved only when an item follows a full one.
        if (bits > 15) {
            out[commandPos] = static_cast<uint8_t>(command >> 8);
            out[commandPos + 1] = static_cast<uint8_t>(command);
            commandPos = y;
            y += 2;
            bits = 0;
            command = 0;
        }
        size_t run = 1;
        while (x + run < size && src[x + run] == src[x] && run < kMaxRun)
            ++run;
        if (run >= 16) {
            // The leading zero makes the decoder read distance 0, which no copy has, since a match
            // always starts before x. For example, 300 equal bytes go out as 00 01 1C and the
            // byte.
            out[y++] = 0;
            out[y++] = static_cast<uint8_t>((run - 16) >> 8);
            out[y++] = static_cast<uint8_t>(run - 16);
            out[y++] = src[x];
            x += run;
            command = (command << 1) | 1u;
        } else {
            size_t len = 0;
            size_t offset = 0;
            if (x + 2 < size) {
                unsigned key = Hash(src + x);
                long pos = table[key];
                table[key] = static_cast<long>(x);
                // The table keeps the last position per key. The byte comparison catches
                // collisions, and a match may overlap x.
                if (pos >= 0 && x - static_cast<size_t>(pos) <= kMaxOffset) {
                    offset = x - static_cast<size_t>(pos);
                    while (len < kMaxCopy && x + len < size && src[x + len] == src[static_cast<size_t>(pos) + len])
                        ++len;
                }
            }
            if (len >= 3) {
                unsigned item = static_cast<unsigned>((offset << 4) | (len - 3));
                out[y++] = static_cast<uint8_t>(item >> 8);
                out[y++] = static_cast<uint8_t>(item);
                x += len;
                command = (command << 1) | 1u;
            } else {
                out[y++] = src[x++];
                command <<= 1;
            }
        }
        ++bits;
        // A stream of size + 1 bytes or more is no shorter than the raw form.
        if (y > size)
            return copy;
    }
    // Shifts the last word's bits to the top, because the decoder reads from the most significant
    // bit.
    command <<= (16 - bits);
    out[commandPos] = static_cast<uint8_t>(command >> 8);
    out[commandPos + 1] = static_cast<uint8_t>(command);
    if (y > size)
        return copy;
    out.resize(y);
    return out;
}

bool DecompressBlock(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize)
{
    if (srcSize < 1)
        return false;
    if (src[0] == kFlagCopy) {
        if (srcSize - 1 != dstSize)
            return false;
        if (dstSize)
            std::memcpy(dst, src + 1, dstSize);
        return true;
    }
    size_t x = 1;
    size_t y = 0;
    unsigned command = 0;
    int bits = 0;
    while (x < srcSize) {
        if (bits == 0) {
            if (x + 2 > srcSize)
                return false;
            command = (static_cast<unsigned>(src[x]) << 8) | src[x + 1];
            x += 2;
            bits = 16;
            // Lets a stream end right after a control word that has no items.
            if (x >= srcSize)
                break;
        }
        if (command & 0x8000u) {
            if (x + 2 > srcSize)
                return false;
            size_t offset = (static_cast<size_t>(src[x]) << 4) | (src[x + 1] >> 4);
            size_t len = src[x + 1] & 0x0Fu;
            x += 2;
            // Distance 0 marks a run. Its length is this nibble shifted up 8 bits, plus the next
            // byte, plus 16.
            if (offset == 0) {
                if (x + 2 > srcSize)
                    return false;
                len = (len << 8) + src[x] + 16;
                uint8_t c = src[x + 1];
                x += 2;
                if (len > dstSize - y)
                    return false;
                std::memset(dst + y, c, len);
                y += len;
            } else {
                len += 3;
                // offset > y would reach before the output. Comparing against dstSize - y cannot
                // overflow, because y never exceeds dstSize.
                if (offset > y || len > dstSize - y)
                    return false;
                // Copies byte by byte, so an overlapping copy repeats bytes it has just written.
                for (size_t i = 0; i < len; ++i, ++y)
                    dst[y] = dst[y - offset];
            }
        } else {
            if (y >= dstSize)
                return false;
            dst[y++] = src[x++];
        }
        command <<= 1;
        --bits;
    }
    return y == dstSize;
}

std::vector<uint8_t> PackFile(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    size_t pos = 0;
    // The do-while gives an empty file one block: the header 01 00 00 00 followed by the flag
    // 0x80.
    do {
        size_t n = size - pos < kBlockSize ? size - pos : kBlockSize;
        std::vector<uint8_t> block = CompressBlock(data + pos, n);
        // A block is at most 16385 bytes, so both lengths fit 16 bits.
        out.push_back(static_cast<uint8_t>(block.size()));
        out.push_back(static_cast<uint8_t>(block.size() >> 8));
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.insert(out.end(), block.begin(), block.end());
        pos += n;
    } while (pos < size);
    return out;
}

bool UnpackFile(const uint8_t* stored, size_t storedSize, size_t size, std::vector<uint8_t>* out)
{
    out->assign(size, 0);
    size_t x = 0;
    size_t y = 0;
    while (x < storedSize) {
        if (storedSize - x < 4)
            return false;
        size_t clen = stored[x] | (static_cast<size_t>(stored[x + 1]) << 8);
        size_t ulen = stored[x + 2] | (static_cast<size_t>(stored[x + 3]) << 8);
        x += 4;
        if (clen > storedSize - x || ulen > size - y)
            return false;
        if (!DecompressBlock(stored + x, clen, out->data() + y, ulen))
            return false;
        x += clen;
        y += ulen;
    }
    return y == size;
}

}  // namespace lzrw1kh
