// The legacy configuration sector (sector 510, file 1): earlier firmware stored the configuration
// there in blocks of 128 fixed 12-byte entries {paramID, value, type}, big-endian:
//
//   entry 0          paramID 0
//   entry 1          0xFF020000, the configuration version, type 9
//   entry 2          0xFF030000, the count (1 to 128), type 5
//   entries 3..count a parameter ID, its integer value, its parameter kind
//   entry count + 1  0xFF000000, the block CRC
//
// The block CRC is the CRC-16 of the first count x 12 bytes of the block (so the last parameter
// entry is not covered: real blocks were written that way and are read that way). A block whose
// CRC entry holds 0 is retired; the first block with a non-zero CRC is the live one. An entry of
// three all-ones words ends the data. Only integer values exist in this format.
//
// The sector is only ever read here; every read stays inside the area the reader was built over.
#pragma once

#include "pantry/config/crc16.h"
#include "pantry/config/serializer_flash.h"

#include <cstdint>
#include <string>

class LegacyFlashDeSerializer : public FlashDeSerializer {
public:
    static constexpr int32_t kEntryBytes = 12;
    static constexpr int32_t kEntriesPerBlock = 128;
    static constexpr int32_t kBlockBytes = kEntryBytes * kEntriesPerBlock;  // 1536
    static constexpr uint32_t kVersionID = 0xFF020000u;
    static constexpr uint32_t kCountID = 0xFF030000u;
    static constexpr uint32_t kCRCID = 0xFF000000u;

    LegacyFlashDeSerializer(char* start, char* end);
    ~LegacyFlashDeSerializer() override = default;

    using FlashDeSerializer::Read;
    // One entry as an IntegerValue of configuration 0 (paramID, value, kind), advancing 12 bytes.
    bool Read(std::string name, Serializable*& value) override;
    // One entry; false with no object at the end of the file or of the data.
    bool Read(Serializable*& record) override;
    // The entry at the position is three all-ones words (or cannot be read).
    bool IsEndOfData() override;
    // No whole entry is left between the position and the end.
    bool IsEndOfFile() const override;

    // The value of the CRC entry (index count + 1, when that is 1 to 127 and its paramID is
    // 0xFF000000); 0 otherwise.
    virtual uint32_t GetFlashCRC(const char* block);
    virtual void SkipBlock(const char* block);
    virtual bool CheckVersionAndCRC(const char* block);
    // The block lies before the end and carries the marks of entries 0 to 2 with a count of 1 to 128.
    virtual bool IsLegacyBlock(const char* block);
    // Entry 1's version when neither 0 nor all ones, else the first entry with paramID 0xFF020000.
    bool GetFlashConfigVersion(const char* block, uint32_t* version);

private:
    // Word 0 to 2 of an entry of a block; false when it lies outside the area.
    bool EntryWord(const char* block, int entry, int word, uint32_t* value) const;

    CRC16 _crc;
};
