/*
 * Appends records to the flash log and reads them back in place. FlashSerializer programs each
 * even run of bytes through its own S29GL after checking that it fits before the area's end, and
 * WriteRecord builds a whole record from those writes under the flash lock. FlashSerializerSizer
 * counts the same bytes in advance, padding strings exactly as the writer does, so the Length word
 * can be written first. FlashDeSerializer reads the mapped bytes one at a time through plat::Load8
 * and bounds every read with Inside. While a record's object is read, _limit also keeps field
 * reads before its CRC word.
 */
#include "pantry/config/serializer_flash.h"

#include "pantry/config/config_value.h"
#include "pantry/config/crc16.h"
#include "pantry/config/s29gl_lock.h"
#include "platform/window.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

// ---- FlashSerializer ---------------------------------------------------------------------------

FlashSerializer::FlashSerializer(int32_t format, char* start, char* end) : MemorySerializer(format, start, end)
{
    std::fprintf(stderr, "FlashSerializer:: constructor this (%p) _pos = %p, _file_start = %p, _file_end = %p\n",
                 static_cast<void*>(this), static_cast<void*>(_pos), static_cast<void*>(_file_start),
                 static_cast<void*>(_file_end));
}

FlashSerializer::~FlashSerializer() = default;

bool FlashSerializer::WriteWords(uint16_t* destination, const void* source, int32_t count)
{
    // count is in 16-bit words; PGMblk answers 0 only when every word was programmed and stops at
    // the first word that fails.
    return _flash.PGMblk(destination, source, count) == 0;
}

bool FlashSerializer::Program(const void* bytes, int32_t n)
{
    char* pos = GetPos();
    char* end = GetFileEnd();
    // Refused before anything is programmed: for example, with 6 bytes left before the end, an
    // 8-byte write programs nothing.
    if (pos == nullptr || end == nullptr || pos > end || end - pos < n) {
        std::fprintf(stderr, "FlashSerializer::Write() - %d bytes do not fit before the end of the area\n", int(n));
        return false;
    }
    // n is halved into words, so callers pass even counts: the string write pads to even and the
    // word write passes 4.
    if (!WriteWords(reinterpret_cast<uint16_t*>(pos), bytes, n / 2)) {
        std::fprintf(stderr, "Error trying to WriteWords\n");
        return false;
    }
    // Counted only after every word is programmed, so a failed write leaves GetSize as it was.
    AddSize(n);
    return true;
}

bool FlashSerializer::Write(std::string, char)
{
    std::fprintf(stderr, "FlashSerializer::Write(char) - a single byte cannot be programmed; not written\n");
    return false;
}

// The bits are kept as they are, so 0xFFFFFFFF is programmed as the word FF FF FF FF.
bool FlashSerializer::Write(std::string name, uint32_t value) { return Write(std::move(name), int32_t(value)); }

bool FlashSerializer::Write(std::string name, bool value)
{
    // A zeroed or erased word read back is neither 0xBEEF nor a failure, so it reads as false.
    return Write(std::move(name), value ? kSerializedTrue : kSerializedFalse);
}

bool FlashSerializer::Write(std::string, const std::string& value)
{
    // strlen stops at the first zero byte, so a string with an embedded zero is written only up to
    // it, which is also where the reader stops.
    const size_t characters = std::strlen(value.c_str());
    if (characters > size_t(kFlashRecordMaxLength)) {
        std::fprintf(stderr, "FlashSerializer::Write() - string of %zu characters is too long for a record\n",
                     characters);
        return false;
    }
    int32_t bufferLength = int32_t(characters) + 1;
    // Examples: "abc" gives 3 + 1 = 4 bytes and stays 4; "abcd" gives 5 and is raised to 6; the
    // empty string takes 2 zero bytes.
    bufferLength += bufferLength & 1;
    assert((bufferLength % sizeof(uint16_t)) == 0);
    // Zero-filled, so the terminator and any pad byte are already in place after the copy.
    std::vector<char> buffer(size_t(bufferLength), '\0');
    std::memcpy(buffer.data(), value.c_str(), characters);
    return Program(buffer.data(), bufferLength);
}

bool FlashSerializer::Write(std::string, int32_t value)
{
    unsigned char word[4];
    // Most significant byte first, e.g. 0x12345678 as 12 34 56 78; Program passes the bytes on
    // unchanged.
    PutBigEndian32(word, uint32_t(value));
    return Program(word, 4);
}

int32_t FlashSerializer::GetRemaining() const { return _pos >= _file_end ? 0 : int32_t(_file_end - _pos); }

int32_t FlashSerializer::RecordSize(Serializable* value)
{
    // Example: an object made of its class ID word and one int takes 8 bytes, so its record takes
    // 20.
    return FlashSerializerSizer::GetSize(value, this) + kFlashRecordOverhead;
}

bool FlashSerializer::WriteRecord(Serializable* value)
{
    // Checked before the lock is taken, so a record that cannot fit leaves the flash untouched.
    if (value == nullptr || !FitsRecord(value))
        return false;
    // One hold of the flash lock for the whole record: no other program's command cycles come
    // between its words.
    S29GLLock lock("record append");
    if (!lock.Held())
        return false;
    char* const start = GetPos();
    // The length comes from the sizer before anything is written, because the Length word is
    // programmed first.
    const int32_t length = RecordSize(value);
    // Any failure from here on leaves a record with no CRC word. Erased flash reads 0xFFFFFFFF,
    // which never equals a zero-extended CRC-16, so such a record never validates.
    if (!Write(std::string("Length"), long(length)) || !Write(std::string("Format"), long(GetFormat())))
        return false;
    // The size before the object, so written below counts the object's bytes alone.
    const int32_t counted = GetSize();
    if (!Write(std::string("Serializable"), value))
        return false;
    const int32_t written = GetSize() - counted;
    // Both checks catch the sizer and the writer disagreeing. Example: a sizer count of 20 needs 8
    // header bytes plus 8 object bytes, with the position at start + 16, and 16 + 4 = 20.
    if (length != int32_t(GetPos() + 4 - start) || length != written + kFlashRecordOverhead) {
        std::fprintf(stderr, "FlashSerializer::WriteRecord() - record length %d does not match what was written\n",
                     int(length));
        return false;
    }
    // The CRC of the bytes as they stand in flash after programming.
    CRC16 crc;
    unsigned char chunk[256];
    // The CRC is taken from the bytes read back from flash, not from the source, covering Length
    // through the last object byte in 256-byte chunks.
    for (int32_t done = 0; done < length - 4;) {
        const int32_t n = std::min<int32_t>(int32_t(sizeof(chunk)), length - 4 - done);
        for (int32_t i = 0; i < n; ++i)
            chunk[i] = plat::Load8(start + done + i);
        crc.Update(chunk, n);
        done += n;
    }
    // The stored form turns 0 and 0xFFFF into 0xA55A, and it is written zero-extended as one word.
    return Write(std::string("CRC"), int32_t(CRC16StoredForm(crc.Update(nullptr, 0))));
}

// ---- FlashSerializerSizer ----------------------------------------------------------------------

bool FlashSerializerSizer::Write(std::string, const std::string& value)
{
    // The same rule as the writer: "ab" gives 3, counted as 4.
    int32_t n = int32_t(std::strlen(value.c_str())) + 1;
    AddSize(n + (n & 1));
    return true;
}

int32_t FlashSerializerSizer::GetSize(Serializable* object, const Serializer* writer)
{
    // With no writer the format word is 0; the object write counts its class ID word and fields.
    FlashSerializerSizer sizer(writer != nullptr ? writer->GetFormat() : 0);
    sizer.Write(std::string("Serializable"), object);
    return sizer.GetSize();
}

// ---- FlashDeSerializer -------------------------------------------------------------------------

FlashDeSerializer::FlashDeSerializer(int32_t format, char* start, char* end) : MemoryDeSerializer(format, start, end)
{
    std::fprintf(stderr, "FlashDeSerializer:: constructor this (%p) _pos = %p, _file_start = %p, _file_end = %p\n",
                 static_cast<void*>(this), static_cast<void*>(_pos), static_cast<void*>(_file_start),
                 static_cast<void*>(_file_end));
}

bool FlashDeSerializer::Inside(const char* at, int64_t n) const
{
    // A negative count is refused outright.
    if (at == nullptr || _file_start == nullptr || _file_end == nullptr || n < 0)
        return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(at);
    const uintptr_t s = reinterpret_cast<uintptr_t>(_file_start);
    const uintptr_t e = reinterpret_cast<uintptr_t>(_file_end);
    // at may equal the end when n is 0, which is how positions are checked. In a 100-byte area, at
    // offset 96 a count of 4 fits but a count of 5 does not.
    return a >= s && a <= e && uint64_t(n) <= e - a;
}

bool FlashDeSerializer::PeekWord(const char* at, uint32_t* value) const
{
    if (!Inside(at, 4))
        return false;
    unsigned char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = plat::Load8(at + i);
    *value = GetBigEndian32(b);
    return true;
}

bool FlashDeSerializer::TakeBytes(void* out, int32_t n)
{
    char* pos = GetPos();
    if (!Inside(pos, n))
        return false;
    // pos > _limit is tested first so the difference is never taken when it would be negative.
    if (_limit != nullptr && (pos > _limit || _limit - pos < n))
        return false;
    auto* o = static_cast<unsigned char*>(out);
    for (int32_t i = 0; i < n; ++i)
        o[i] = plat::Load8(pos + i);
    SetPos(pos + n);
    return true;
}

bool FlashDeSerializer::Read(std::string, char& value)
{
    // Preset so that a failed read leaves zero.
    value = 0;
    return TakeBytes(&value, 1);
}

bool FlashDeSerializer::Read(std::string, uint32_t& value)
{
    unsigned char word[4];
    value = 0;
    if (!TakeBytes(word, 4))
        return false;
    value = GetBigEndian32(word);
    return true;
}

bool FlashDeSerializer::Read(std::string name, bool& value)
{
    int32_t word = 0;
    // Goes through the memory reader's signed read, which is built on the word read here.
    const bool ok = Read(std::move(name), word);
    value = ok && word == kSerializedTrue;
    return ok;
}

bool FlashDeSerializer::Read(std::string, std::string& value)
{
    value.clear();
    char* pos = GetPos();
    // The nearer of the record's CRC word and the area's end.
    const char* stop = _limit != nullptr && _limit < _file_end ? _limit : _file_end;
    if (!Inside(pos, 0) || pos >= stop)
        return false;
    std::string text;
    for (const char* p = pos; p < stop; ++p) {
        const char c = char(plat::Load8(p));
        if (c == '\0') {
            // Matches the writer's padding: "abc" plus its zero advances 4, and "ab" plus its zero
            // and pad byte also advances 4.
            int64_t advance = int64_t(p - pos) + 1;
            advance += advance & 1;
            value = std::move(text);
            SetPos(pos + advance);
            return true;
        }
        text.push_back(c);
    }
    // The position is not moved and the value stays empty.
    std::fprintf(stderr, "FlashDeSerializer::Read() - string has no terminator inside the record\n");
    return false;
}

bool FlashDeSerializer::Read(Serializable*& record)
{
    record = nullptr;
    char* const start = GetPos();
    // This points at the record's first byte in flash and is never dereferenced: the checks that
    // use it read through PeekWord.
    const auto* header = reinterpret_cast<const SerializationHeader*>(start);
    SerializationHeader local;
    // Its result is not checked; when both words can be read the position moves 8 bytes, onto the
    // class ID.
    ReadHeader(&local);

    // The object's fields stop before the record's CRC word (or at the area's end when the
    // record's length is no use).
    const char* crcAt = GetCRCLocation(header);
    // Without a usable CRC location, field reads are bounded only by the area's end.
    _limit = crcAt != nullptr && Inside(crcAt, 0) && crcAt >= GetPos() ? crcAt : nullptr;
    Serializable* object = nullptr;
    try {
        Read(std::string("Serializable"), object);
    } catch (...) {
        _limit = nullptr;
        std::fprintf(stderr, "Read: caught exception\n");
        delete object;
        return false;
    }
    // Cleared on every path so that later reads are not bounded by this record.
    _limit = nullptr;
    if (object == nullptr) {
        std::fprintf(stderr, "pValue returned by source->Read() is NULL\n");
        return false;
    }
    record = object;
    // Moves by the header's Length rather than by how far the fields were read, so unread fields
    // and the CRC word are skipped.
    SkipToNextHeader(header);
    return true;
}

// Erased flash reads Length 0xFFFFFFFF, which is -1 and fails the length check, so the log ends
// there.
bool FlashDeSerializer::IsEndOfData() { return !IsHeaderValid(reinterpret_cast<const SerializationHeader*>(GetPos())); }

bool FlashDeSerializer::IsEndOfFile() const
{
    if (!IsHeaderValid(reinterpret_cast<const SerializationHeader*>(GetPos())))
        return true;
    return reinterpret_cast<uintptr_t>(GetPos()) >= reinterpret_cast<uintptr_t>(GetFileEnd());
}

int32_t FlashDeSerializer::GetRemaining() const { return _pos >= _file_end ? 0 : int32_t(_file_end - _pos); }

bool FlashDeSerializer::ReadHeader(SerializationHeader* header)
{
    header->Length = 0;
    header->Format = -1;
    long length = 0;
    int32_t format = -1;
    // Length is read through the memory reader's long read: one 32-bit word.
    if (!Read(std::string("Length"), length))
        return false;
    header->Length = int32_t(length);
    if (!Read(std::string("Format"), format))
        return false;
    header->Format = format;
    return true;
}

void FlashDeSerializer::SkipToNextHeader(const SerializationHeader* header)
{
    char* next = GetFileEnd();
    uint32_t length = 0;
    if (IsHeaderValid(header) && PeekWord(reinterpret_cast<const char*>(header), &length))
        next = const_cast<char*>(reinterpret_cast<const char*>(header)) + int32_t(length);
    SetPos(next);
}

bool FlashDeSerializer::ReadCRC(int32_t& crc) { return Read(std::string("CRC"), crc); }

uint16_t FlashDeSerializer::ComputeCRC(const void* data, int32_t count) const
{
    const auto* p = static_cast<const char*>(data);
    CRC16 crc;
    // A count of zero or less, or bytes outside the area, give the CRC of no bytes in its stored
    // form.
    if (count > 0 && Inside(p, count)) {
        unsigned char chunk[256];
        for (int32_t done = 0; done < count;) {
            const int32_t n = std::min<int32_t>(int32_t(sizeof(chunk)), count - done);
            for (int32_t i = 0; i < n; ++i)
                chunk[i] = plat::Load8(p + done + i);
            crc.Update(chunk, n);
            done += n;
        }
    }
    return CRC16StoredForm(crc.Update(nullptr, 0));
}

int32_t FlashDeSerializer::GetCRCDataLength(const SerializationHeader* header) const
{
    uint32_t word = 0;
    if (header == nullptr || !PeekWord(reinterpret_cast<const char*>(header), &word))
        return -1;
    const int32_t length = int32_t(word);
    // Lengths 1 to 4 return zero or less, and the callers reject those. A length of 20 covers 16
    // bytes, with the CRC at offset 16.
    if (length < 1 || length > kFlashRecordMaxLength)
        return -1;
    return length - 4;
}

const char* FlashDeSerializer::GetCRCDataStart(const SerializationHeader* header) const
{
    return reinterpret_cast<const char*>(header);
}

const char* FlashDeSerializer::GetCRCLocation(const SerializationHeader* header) const
{
    if (header == nullptr)
        return nullptr;
    const int32_t n = GetCRCDataLength(header);
    const char* start = GetCRCDataStart(header);
    if (n <= 0 || start == nullptr)
        return nullptr;
    return start + n;
}

bool FlashDeSerializer::IsHeaderLengthValid(const SerializationHeader* header) const
{
    const char* at = reinterpret_cast<const char*>(header);
    uint32_t word = 0;
    if (!PeekWord(at, &word)) {
        std::fprintf(stderr, "header (%p) lies outside %p-%p\n", static_cast<const void*>(at),
                     static_cast<void*>(GetFileStart()), static_cast<void*>(GetFileEnd()));
        return false;
    }
    const int32_t length = int32_t(word);
    if (length <= 0) {
        std::fprintf(stderr, "header->length %d <= 0\n", int(length));
        return false;
    }
    // Unsigned arithmetic: a length that wraps past the top of the address space lands below the
    // position and is caught next.
    const uintptr_t next = reinterpret_cast<uintptr_t>(at) + uint32_t(length);
    if (next < reinterpret_cast<uintptr_t>(GetPos())) {
        std::fprintf(stderr, "header->length (%d), nextHeader (%p) < GetPos(%p) (ptr wrapped)\n", int(length),
                     reinterpret_cast<void*>(next), static_cast<void*>(GetPos()));
        return false;
    }
    // A record that ends exactly at the area's end is accepted.
    if (next > reinterpret_cast<uintptr_t>(GetFileEnd())) {
        std::fprintf(stderr, "header->length (%d), nextHeader (%p) > GetFileEnd(%p)\n", int(length),
                     reinterpret_cast<void*>(next), static_cast<void*>(GetFileEnd()));
        return false;
    }
    return true;
}

bool FlashDeSerializer::IsFormatValid(const SerializationHeader* header) const
{
    uint32_t format = 0;
    // The format word must be 0x200; any other format word fails here.
    if (!PeekWord(reinterpret_cast<const char*>(header) + 4, &format) || int32_t(format) != kFormatFlash) {
        std::fprintf(stderr, "Invalid serialization format (%d)\n", int(int32_t(format)));
        return false;
    }
    return true;
}

bool FlashDeSerializer::IsCRCValid(const SerializationHeader* header) const
{
    if (header == nullptr) {
        std::fprintf(stderr, "CCfgMgr_KX9_FlashV2::IsCRCValid() pData == NULL\n");
        return false;
    }
    const int32_t n = GetCRCDataLength(header);
    if (n <= 0) {
        std::fprintf(stderr, "CCfgMgr_KX9_FlashV2::IsCRCValid() dataLength <= 0\n");
        return false;
    }
    const char* crcAt = GetCRCLocation(header);
    uint32_t stored = 0;
    // Both the covered bytes and the CRC word must lie inside the area before any CRC is computed.
    if (crcAt == nullptr || !Inside(GetCRCDataStart(header), n) || !PeekWord(crcAt, &stored)) {
        std::fprintf(stderr, "CCfgMgr_KX9_FlashV2::IsCRCValid() pFlashCRC == NULL\n");
        return false;
    }
    // The stored word is compared zero-extended, so a word with a nonzero high half never matches.
    return stored == uint32_t(ComputeCRC(GetCRCDataStart(header), n));
}

bool FlashDeSerializer::IsHeaderValid(const SerializationHeader* header) const
{
    if (header == nullptr) {
        std::fprintf(stderr, "pHeader == NULL\n");
        return false;
    }
    // Evaluated in order and stopped at the first failure, so a CRC is only computed over a record
    // whose length lies inside the area, and only the first failing check prints.
    return IsHeaderLengthValid(header) && IsFormatValid(header) && IsCRCValid(header);
}
