// Reading the legacy configuration sector.
#include "child/kx9/config/legacy_flash.h"

#include "child/kx9/config/cfgmgr_kx9_flashv2.h"
#include "pantry/config/config_value.h"
#include "pantry/config/memory_serializer.h"
#include "pantry/config/s29gl_lock.h"
#include "platform/window.h"

#include <cstdio>

// Passes the legacy format tag and the area bounds to FlashDeSerializer, which keeps the area
// start, end and read position used by every method here.
LegacyFlashDeSerializer::LegacyFlashDeSerializer(char* start, char* end)
    : FlashDeSerializer(kFormatLegacyFlash, start, end)
{}

// Returns word `word` of entry `entry`, counted from `block`. The bounds check is against the
// reader's whole area, not one block. For example, entry 2 word 1 is bytes 28 to 31 from the
// block.
bool LegacyFlashDeSerializer::EntryWord(const char* block, int entry, int word, uint32_t* value) const
{
    *value = 0;
    if (block == nullptr || entry < 0 || word < 0 || word > 2)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(GetFileStart());
    const uintptr_t end = reinterpret_cast<uintptr_t>(GetFileEnd());
    const uintptr_t b = reinterpret_cast<uintptr_t>(block);
    // Computed in 64 bits, so a large entry index cannot wrap around before the bound check.
    const uint64_t offset = uint64_t(entry) * kEntryBytes + uint64_t(word) * 4;
    // end - b cannot underflow because b <= end is checked first. The four bytes must fit in what
    // remains after the block pointer.
    if (b < start || b > end || offset + 4 > end - b)
        return false;
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = plat::Load8(block + offset + i);
    *value = GetBigEndian32(bytes);
    return true;
}

bool LegacyFlashDeSerializer::IsEndOfFile() const
{
    const uintptr_t pos = reinterpret_cast<uintptr_t>(GetPos());
    const uintptr_t end = reinterpret_cast<uintptr_t>(GetFileEnd());
    // Fewer than 12 bytes left counts as the end, so a partial trailing entry is never read.
    return pos >= end || end - pos < uintptr_t(kEntryBytes);
}

bool LegacyFlashDeSerializer::IsEndOfData()
{
    for (int w = 0; w < 3; ++w) {
        uint32_t word = 0;
        // An entry that cannot be read counts as the end of the data, so the caller stops there.
        if (!EntryWord(GetPos(), 0, w, &word))
            return true;
        if (word != 0xFFFFFFFFu)
            return false;
    }
    return true;
}

// Reads paramID, value and type through the base reader's 32-bit reads, in that order. The created
// object is deleted on any failure, so the caller either owns a complete IntegerValue or gets
// null.
bool LegacyFlashDeSerializer::Read(std::string, Serializable*& value)
{
    value = nullptr;
    Serializable* object = ClassFactory::Create(kClassID_IntegerValue);
    auto* integer = dynamic_cast<IntegerValue*>(object);
    if (integer == nullptr) {
        std::printf("pValue == NULL after ClassFactory::Create() for classID = %d\n", int(kClassID_IntegerValue));
        delete object;
        return false;
    }
    int32_t paramID = 0, paramValue = 0, paramType = 0;
    if (!FlashDeSerializer::Read(std::string("paramID"), paramID) ||
        !FlashDeSerializer::Read(std::string("paramValue"), paramValue) ||
        !FlashDeSerializer::Read(std::string("paramType"), paramType)) {
        delete integer;
        return false;
    }
    // Legacy entries carry no configuration number, so every value is assigned to configuration 0.
    integer->SetConfigID(0);
    integer->SetParamID(eParam_t(paramID));
    integer->SetParamType(paramType);
    integer->SetValue(paramValue);
    value = integer;
    return true;
}

bool LegacyFlashDeSerializer::Read(Serializable*& record)
{
    record = nullptr;
    if (IsEndOfFile()) {
        std::printf("Read: reached end of file\n");
        return false;
    }
    if (IsEndOfData()) {
        std::printf("Read: reached end of data\n");
        return false;
    }
    Serializable* object = nullptr;
    // The bool result is ignored because a null object already signals failure.
    Read(std::string("Serializable"), object);
    if (object == nullptr) {
        std::printf("pValue returned by source->Read() is NULL\n");
        return false;
    }
    record = object;
    return true;
}

bool LegacyFlashDeSerializer::IsLegacyBlock(const char* block)
{
    if (block == nullptr)
        return false;
    const uintptr_t b = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(GetFileStart());
    const uintptr_t end = reinterpret_cast<uintptr_t>(GetFileEnd());
    // More than 1536 bytes must remain after the block pointer. A block whose last byte is the
    // area's last byte is therefore refused.
    if (b < start || b >= end || end - b <= uintptr_t(kBlockBytes))
        return false;
    // The EntryWord results are not checked because the range test above already places entries 0
    // to 2 (the first 36 bytes) inside the area.
    uint32_t first = 0, versionID = 0, versionType = 0, countID = 0, count = 0, countType = 0;
    EntryWord(block, 0, 0, &first);
    EntryWord(block, 1, 0, &versionID);
    EntryWord(block, 1, 2, &versionType);
    EntryWord(block, 2, 0, &countID);
    EntryWord(block, 2, 1, &count);
    EntryWord(block, 2, 2, &countType);
    return first == 0 && versionID == kVersionID && versionType == 9 && countID == kCountID && countType == 5 &&
           count >= 1 && count <= uint32_t(kEntriesPerBlock);
}

uint32_t LegacyFlashDeSerializer::GetFlashCRC(const char* block)
{
    uint32_t countWord = 0;
    if (!EntryWord(block, 2, 1, &countWord))
        return 0;
    // Read as signed and then incremented. For example, count 5 gives CRC entry 6. A negative
    // count, or one of 127 or more, returns 0.
    const int64_t index = int64_t(int32_t(countWord)) + 1;
    if (index < 1 || index > kEntriesPerBlock - 1)
        return 0;
    uint32_t id = 0, crc = 0;
    // The entry must carry paramID 0xFF000000. With count 0 the index is 1, the version entry, so
    // the result is 0.
    if (!EntryWord(block, int(index), 0, &id) || id != kCRCID || !EntryWord(block, int(index), 1, &crc))
        return 0;
    return crc;
}

// Advances a full 1536 bytes whatever the block's count, because blocks are laid out at fixed
// size.
void LegacyFlashDeSerializer::SkipBlock(const char* block) { SetPos(const_cast<char*>(block) + kBlockBytes); }

bool LegacyFlashDeSerializer::GetFlashConfigVersion(const char* block, uint32_t* version)
{
    uint32_t v = 0;
    bool valid = EntryWord(block, 1, 1, &v) && v != 0 && v != 0xFFFFFFFFu;
    if (!valid) {
        // Fallback scan over all 128 entries. The first entry with the version paramID supplies
        // the value, even if that value is 0 or all ones.
        for (int e = 0; e < kEntriesPerBlock; ++e) {
            uint32_t id = 0;
            if (EntryWord(block, e, 0, &id) && id == kVersionID && EntryWord(block, e, 1, &v)) {
                valid = true;
                break;
            }
        }
    }
    std::printf("::GetFlashConfigVersion() returning flashVersion = %d, bValid = %s\n", int(v),
                valid ? "true" : "false");
    *version = v;
    return valid;
}

// Needs a readable version, a non-zero stored CRC and a positive count. It then recomputes the CRC
// over count x 12 bytes, one entry at a time, and compares the result with the stored value.
bool LegacyFlashDeSerializer::CheckVersionAndCRC(const char* block)
{
    std::printf("Getting flash config version\n");
    uint32_t version = 0;
    if (!GetFlashConfigVersion(block, &version))
        return false;
    std::printf("Flash Version = %d\n", int(version));
    const uint32_t flashCRC = GetFlashCRC(block);
    uint32_t countWord = 0;
    EntryWord(block, 2, 1, &countWord);
    const int32_t count = int32_t(countWord);
    std::printf("flashCRC = %d, length = %d\n", int(flashCRC), int(count));
    // A non-zero CRC implies a count of at most 126, so the bytes lie inside the block.
    if (flashCRC != 0 && count > 0) {
        // For example, count 5 gives 60 bytes, which is entries 0 to 4.
        const int32_t bytes = count * kEntryBytes;
        uint32_t lastWord = 0;
        // Reading the last covered entry's final word confirms that all the bytes to be checked
        // lie inside the area.
        if (!EntryWord(block, count - 1, 2, &lastWord)) {
            std::printf("BAD CRC\n");
            return false;
        }
        // _crc is a member reused across calls, so it must start fresh for each block.
        _crc.Reset();
        unsigned char chunk[kEntryBytes];
        for (int32_t done = 0; done < bytes; done += kEntryBytes) {
            for (int32_t i = 0; i < kEntryBytes; ++i)
                chunk[i] = plat::Load8(block + done + i);
            _crc.Update(chunk, kEntryBytes);
        }
        // Updating with no data yields the running CRC, which is then converted to the stored
        // form.
        const uint16_t computed = CRC16StoredForm(_crc.Update(nullptr, 0));
        std::printf("computed CRC = %d\n", int(computed));
        // The 16-bit result is compared zero-extended against the 32-bit stored word.
        if (uint32_t(computed) == flashCRC)
            return true;
        std::printf("BAD CRC\n");
        return false;
    }
    std::printf("CRC == 0 OR LENGTH < 1\n");
    return false;
}

// ---- loading the legacy sector -----------------------------------------------------------------

bool CConfigFlashV2::ReadFromLegacyFlash(CConfig_KX9V2* config)
{
    // Walks the sector from its first byte under the flash lock. Every block must look like a
    // legacy block, and retired blocks (CRC 0) are skipped. The first block with a non-zero CRC
    // stops the walk, and it must pass the version and CRC check before its entries are loaded.
    std::printf("ReadFromLegacyFlash start\n");
    S29GLLock lock("legacy configuration load");
    char* start = GetFileAddress(KX9Flash::kFileLegacy);
    if (start == nullptr || !lock.Held()) {
        std::printf("ReadFromLegacyFlash returning false\n");
        return false;
    }
    LegacyFlashDeSerializer reader(start, start + kReadableBytes);
    // If the walk stops at the end of the file or data instead of at a live block, the check below
    // runs at that position.
    while (!reader.IsEndOfFile() && !reader.IsEndOfData()) {
        const char* block = reader.GetPos();
        if (!reader.IsLegacyBlock(block)) {
            std::printf("ReadFromLegacyFlash encountered non-config - returning false\n");
            return false;
        }
        if (reader.GetFlashCRC(block) != 0) {
            std::printf("Found a non-zero crc\n");
            break;
        }
        std::printf("ReadFromLegacyFlash skipping config\n");
        reader.SkipBlock(block);
    }
    std::printf("Checking the crc\n");
    if (!reader.CheckVersionAndCRC(reader.GetPos())) {
        std::printf("ReadFromLegacyFlash returning false\n");
        return false;
    }
    // The position is still at the live block's start, so ReadFromFlash reads its entries from
    // entry 0 through this reader.
    const bool ok = ReadFromFlash(config, &reader);
    std::printf("ReadFromLegacyFlash returning %s\n", ok ? "true" : "false");
    return ok;
}
