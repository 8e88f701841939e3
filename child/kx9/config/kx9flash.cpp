// The configuration manager's flash-sector class: file IDs to sectors, sector headers, and the
// detection of the file that holds the newest configuration.
#include "child/kx9/config/kx9flash.h"

#include "pantry/config/crc16.h"
#include "pantry/config/memory_serializer.h"
#include "pantry/config/s29gl_lock.h"
#include "platform/window.h"

#include <cstdio>

namespace {

// One value for the whole process, shared by every KX9Flash. It is changed only by
// SetCurrentFileID and SwitchFileID.
int g_currentFileID = 0;
int g_otherFileID = 0;

// Indexed by file ID. Files 0 and 3 both map to sector 509, so they are two ways of reading the
// same sector.
constexpr int kSectorOfFile[] = {509, 510, 511, 509, 508, 507};

// Stores word i at bytes 4i to 4i+3, most significant byte first. Both programming the header and
// computing its CRC use this same byte form.
void EncodeHeader(const uint32_t header[KX9Flash::kHeaderWords], unsigned char bytes[KX9Flash::kHeaderBytes])
{
    for (int i = 0; i < KX9Flash::kHeaderWords; ++i)
        PutBigEndian32(bytes + 4 * i, header[i]);
}

}  // namespace

// The table has six entries. An ID such as -1 or 6 is reported and falls back to 509 rather than
// failing.
int KX9Flash::GetConfigSector(int fileID)
{
    if (fileID < 0 || fileID >= int(sizeof(kSectorOfFile) / sizeof(kSectorOfFile[0]))) {
        std::fprintf(stderr, "No identifiable Modern Sector.  Trying sector 509 anyway.\n");
        return 509;
    }
    // The first layout carries no header: it is not a modern (headed) sector, though it lives in 509.
    if (fileID == kFileFirstLayout)
        std::fprintf(stderr, "No identifiable Modern Sector.  Trying sector 509 anyway.\n");
    return kSectorOfFile[fileID];
}

char* KX9Flash::GetConfigFlashDataAddress(int fileID)
{
    const int sector = GetConfigSector(fileID);
    char* start = reinterpret_cast<char*>(GetSectorAddress(sector));
    switch (fileID) {
        case kFileFirstLayout:
        case kFileLegacy: return start;
        case kFilePingPongA:
        // Skips the 32-byte header. A null sector address stays null rather than turning into the
        // address 32.
        case kFilePingPongB: return start ? start + kHeaderBytes : nullptr;
        default:
            std::printf("FileID (%d) passed to GetConfigFlashDataAddress is not a Config File.\n", fileID);
            // Any other file ID is redirected to ping-pong file A's data area in sector 511.
            start = reinterpret_cast<char*>(GetSectorAddress(511));
            return start ? start + kHeaderBytes : nullptr;
    }
}

int KX9Flash::GetCurrentFileID() { return g_currentFileID; }

void KX9Flash::SetCurrentFileID(int fileID) { g_currentFileID = fileID; }

int KX9Flash::SwitchFileID()
{
    // Any value other than file 2, including 0 and 3, switches to file 2.
    g_currentFileID = g_currentFileID == kFilePingPongA ? kFilePingPongB : kFilePingPongA;
    return g_currentFileID;
}

int KX9Flash::GetOtherFileID() { return g_otherFileID; }

bool KX9Flash::ReadSectorHeader(int sector, uint32_t header[kHeaderWords])
{
    // Pre-filled with all ones, the content of an erased sector, so every early return leaves a
    // header that fails the magic check.
    for (int i = 0; i < kHeaderWords; ++i)
        header[i] = 0xFFFFFFFFu;
    if (sector < kFirstConfigSector || sector > kLastConfigSector)
        return false;
    const char* start = reinterpret_cast<const char*>(GetSectorAddress(sector));
    if (start == nullptr)
        return false;
    unsigned char bytes[kHeaderBytes];
    for (int i = 0; i < kHeaderBytes; ++i)
        bytes[i] = plat::Load8(start + i);
    for (int i = 0; i < kHeaderWords; ++i)
        header[i] = GetBigEndian32(bytes + 4 * i);
    return true;
}

bool KX9Flash::WriteSectorHeader(int sector, const uint32_t header[kHeaderWords])
{
    // The low 16 bits of word 1 give how many 16-bit words to program. A header from
    // BuildSectorHeader says 16, which is all 32 bytes; a value above 16 is refused before
    // anything is written.
    const int words = int(header[1] & 0xFFFF);
    if (sector < kFirstConfigSector || sector > kLastConfigSector || words > kHeaderBytes / 2) {
        std::printf("KX9Flash::WriteSectorHeader() - refused: sector %d, %d words\n", sector, words);
        return false;
    }
    uint16_t* start = GetSectorAddress(sector);
    if (start == nullptr)
        return false;
    unsigned char bytes[kHeaderBytes];
    EncodeHeader(header, bytes);
    return PGMblk(start, bytes, words) == 0;
}

// Fills the fields in header order. Word 7 is zeroed before the CRC is computed, though the CRC
// covers only words 0 to 6. The 16-bit CRC ends up in the low half of word 7.
void KX9Flash::BuildSectorHeader(uint32_t odometer, uint32_t header[kHeaderWords])
{
    header[0] = kHeaderMagic;
    header[1] = kHeaderLength;
    header[2] = odometer;
    header[3] = kConfigVersion;
    header[4] = uint32_t(kFileSize);
    header[5] = 0xFFFFFFFFu;
    header[6] = 0xFFFFFFFFu;
    header[7] = 0;
    header[7] = SectorHeaderCRC(header);
}

uint16_t KX9Flash::SectorHeaderCRC(const uint32_t header[kHeaderWords])
{
    unsigned char bytes[kHeaderBytes];
    EncodeHeader(header, bytes);
    CRC16 crc;
    // Covers kHeaderBytes - 4 = 28 bytes, which is words 0 to 6 in stored byte order. The result
    // goes through CRC16StoredForm before it is returned.
    return CRC16StoredForm(crc.Update(bytes, kHeaderBytes - 4));
}

bool KX9Flash::IsSectorHeaderValid(const uint32_t header[kHeaderWords])
{
    // Word 7 is compared with the CRC zero-extended, so a word 7 with any bit set in its upper
    // half never validates.
    return header[0] == kHeaderMagic && header[7] == uint32_t(SectorHeaderCRC(header));
}

bool KX9Flash::HasValidHeader(int fileID, uint32_t* odometer)
{
    if (fileID != kFilePingPongA && fileID != kFilePingPongB)
        return false;
    uint32_t header[kHeaderWords];
    // Reads the sector fixed for the file, 511 for file 2 and 509 for file 3, whatever the current
    // file is.
    if (!ReadSectorHeader(kSectorOfFile[fileID], header) || !IsSectorHeaderValid(header))
        return false;
    if (odometer)
        *odometer = header[2];
    return true;
}

// Under the flash lock, a sector counts only with a valid header. If only one is valid, that file
// wins. If both are valid, an all-ones odometer loses, two all-ones odometers give 0, and
// otherwise the higher odometer wins.
int KX9Flash::DetectCurrentFileID()
{
    S29GLLock lock("configuration file detection");
    // If the lock cannot be held, the answer is file 0, the same as when no sector has a header.
    if (!lock.Held())
        return kFileFirstLayout;
    uint32_t odometerA = 0, odometerB = 0;
    const bool presentA = HasValidHeader(kFilePingPongA, &odometerA);  // sector 511
    const bool presentB = HasValidHeader(kFilePingPongB, &odometerB);  // sector 509
    if (!presentA && !presentB)
        return kFileFirstLayout;
    if (!presentB)
        return kFilePingPongA;
    if (!presentA)
        return kFilePingPongB;
    const bool unsetA = odometerA == kOdometerUnset;
    const bool unsetB = odometerB == kOdometerUnset;
    if (unsetA && unsetB)
        return kFileFirstLayout;
    if (unsetB)
        return kFilePingPongA;
    if (unsetA)
        return kFilePingPongB;
    // Ties go to file 2. For example, A 7 and B 7 gives 2, while A 4 and B 9 gives 3.
    return odometerB > odometerA ? kFilePingPongB : kFilePingPongA;
}
