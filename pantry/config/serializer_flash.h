// The flash record format: an append-only log of records in the mapped NOR flash, one stored
// object per record, every word big-endian, records at even (not necessarily 4-aligned) addresses:
//
//   offset 0   Length   bytes of the whole record, Length word through CRC word (12 + object size)
//   offset 4   Format   0x200
//   offset 8   ClassID  then the object's fields (memory encoding; strings padded to even length)
//   Length-4   CRC      CRC-16 of the Length-4 bytes before it, zero-extended; 0 and 0xFFFF are
//                       stored as 0xA55A so a CRC word never looks like erased or zeroed flash
//
// Erased flash after the last record reads as Length -1, which ends the log.
//
// FlashSerializer programs records through the flash driver, FlashSerializerSizer counts the bytes
// an object takes in flash, FlashDeSerializer walks and validates records in place. Every access to
// the flash goes through the window-access seam; no read or write leaves the area the object was
// constructed over.
#pragma once

#include "pantry/config/memory_serializer.h"
#include "pantry/config/s29gl.h"

#include <cstdint>
#include <string>

// The first two words of a record.
struct SerializationHeader {
    int32_t Length;
    int32_t Format;
};

inline constexpr int32_t kFlashRecordOverhead = 12;        // Length, Format and CRC words
inline constexpr int32_t kFlashRecordMaxLength = 0x20000;  // a reader accepts 1 to 131072

class FlashSerializer : public MemorySerializer {
public:
    // start and end are addresses in the mapped flash; the writer programs nothing outside them.
    FlashSerializer(int32_t format, char* start, char* end);
    ~FlashSerializer() override;

    using MemorySerializer::Write;
    // A lone byte cannot be programmed into the 16-bit device: refused (false).
    bool Write(std::string name, char value) override;
    // One big-endian word, like Write(int).
    bool Write(std::string name, uint32_t value) override;
    bool Write(std::string name, bool value) override;
    // Characters, a zero byte, and one more zero byte when that count is odd.
    bool Write(std::string name, const std::string& value) override;
    // Programs the word as two 16-bit halves, the more significant at the lower address; counts
    // and advances 4 on success, neither on failure ("Error trying to WriteWords").
    bool Write(std::string name, int32_t value) override;
    // The long, object and class-ID writes are the memory writer's, built on the word write above.

    // 0 when the position is at or past the end.
    int32_t GetRemaining() const override;

    // Programs count 16-bit words from source (any alignment) at destination; true only when
    // every word was programmed.
    bool WriteWords(uint16_t* destination, const void* source, int32_t count);

    // The bytes a whole record of the object takes: its flash size + 12.
    int32_t RecordSize(Serializable* value);
    // True when a whole record of the object fits between the position and the end.
    bool FitsRecord(Serializable* value) { return value != nullptr && RecordSize(value) <= GetRemaining(); }
    // Appends one record at the position: refused (false, nothing written) unless the whole record
    // fits before the end; Length, Format, the object, the lengths checked against what was
    // written, then the CRC of the bytes as programmed, written last; the flash lock is held across
    // the whole record. False when any word failed:
    // a record without its CRC word never reads back. Construct the writer with the end of the area
    // the loader reads, so nothing is written that is never read back.
    bool WriteRecord(Serializable* value);

    S29GL& Flash() { return _flash; }

private:
    // Programs n bytes (n even) at the position when they fit before the end; counts and advances.
    bool Program(const void* bytes, int32_t n);

    S29GL _flash;
};

class FlashSerializerSizer : public MemorySerializerSizer {
public:
    explicit FlashSerializerSizer(int32_t format) : MemorySerializerSizer(format) {}

    using MemorySerializerSizer::Write;
    using Serializer::GetSize;
    // Characters + 1, raised to the next even number.
    bool Write(std::string name, const std::string& value) override;

    // The bytes the object takes in flash (class ID word and fields), with the writer's format word
    // (writer may be null).
    static int32_t GetSize(Serializable* object, const Serializer* writer);
};

class FlashDeSerializer : public MemoryDeSerializer {
public:
    // start and end are addresses in the mapped flash (or any memory); nothing outside them is read.
    FlashDeSerializer(int32_t format, char* start, char* end);
    ~FlashDeSerializer() override = default;

    using MemoryDeSerializer::Read;
    bool Read(std::string name, char& value) override;
    bool Read(std::string name, uint32_t& value) override;
    // True only for exactly 0xBEEF.
    bool Read(std::string name, bool& value) override;
    // The bytes up to the zero byte; advances characters + 1, raised to the next even number.
    bool Read(std::string name, std::string& value) override;
    // One whole record at the position into an object (caller owns); the position moves to the
    // next record. False with no object when the record holds no readable object.
    bool Read(Serializable*& record) override;
    // The signed, long, class-ID and object reads are the memory reader's, built on the word read
    // above.
    // True when the record header at the position is not valid.
    bool IsEndOfData() override;

    // True when the header at the position is not valid or the position is at or past the end.
    bool IsEndOfFile() const override;
    const char* ReaderName() const override { return "FlashDeSerializer"; }
    int32_t GetRemaining() const override;

    // Presets Length 0 and Format -1, then reads both words (advancing 8).
    virtual bool ReadHeader(SerializationHeader* header);
    // Moves the position to the record's address + Length when its header is valid, else to the end.
    virtual void SkipToNextHeader(const SerializationHeader* header);
    virtual bool ReadCRC(int32_t& crc);
    // CRC-16 of count bytes in the area, 0x0000 and 0xFFFF given as 0xA55A.
    virtual uint16_t ComputeCRC(const void* data, int32_t count) const;
    // The checks below take the address of a record's first byte in the area, not a copy.
    virtual int32_t GetCRCDataLength(const SerializationHeader* header) const;
    virtual const char* GetCRCDataStart(const SerializationHeader* header) const;
    virtual const char* GetCRCLocation(const SerializationHeader* header) const;
    virtual bool IsHeaderLengthValid(const SerializationHeader* header) const;
    virtual bool IsFormatValid(const SerializationHeader* header) const;
    virtual bool IsCRCValid(const SerializationHeader* header) const;
    virtual bool IsHeaderValid(const SerializationHeader* header) const;

private:
    // Reads n bytes at the position when they lie inside the area (and the current record).
    bool TakeBytes(void* out, int32_t n);
    // Reads a big-endian word at an address of the area; false when it does not lie inside.
    bool PeekWord(const char* at, uint32_t* value) const;
    bool Inside(const char* at, int64_t n) const;

    const char* _limit = nullptr;  // while a record is read: its CRC word, which fields stop before
};
