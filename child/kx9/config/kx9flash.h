// The configuration manager's flash-sector class: the NOR-flash driver plus the map of the
// configuration's files onto the last five sectors of the flash.
//
//   file 0  sector 509  entries from the first byte, no header (the first layout; also "no file")
//   file 1  sector 510  legacy blocks, read only
//   file 2  sector 511  32-byte sector header, then entries (ping-pong file A)
//   file 3  sector 509  32-byte sector header, then entries (ping-pong file B)
//   file 4  sector 508  named only
//   file 5  sector 507  named only
//
// The sector header is eight big-endian 32-bit words: magic 0xABBABABE, header length in 16-bit
// words (16), odometer (higher is newer), configuration version (1), file size (131028), two
// reserved words of all ones, and the CRC-16 of the first 28 bytes. A header counts only when its
// magic and its CRC are both right, so a header torn by a power cut never makes its sector newest.
//
// The current file (where appends go) and the other file are one value per process, shared by
// every KX9Flash. Constructing one maps the flash on the first flash object of the process;
// destroying the last one unmaps it.
#pragma once

#include "pantry/config/s29gl.h"

#include <cstdint>

class KX9Flash : public S29GL {
public:
    KX9Flash() = default;
    ~KX9Flash() override = default;

    enum : int {
        kFileFirstLayout = 0,
        kFileLegacy = 1,
        kFilePingPongA = 2,
        kFilePingPongB = 3,
        kFileSector508 = 4,
        kFileSector507 = 5,
    };

    static constexpr int kFirstConfigSector = 507;
    static constexpr int kLastConfigSector = 511;
    static constexpr int kSectorsPerFile = 1;
    static constexpr int kFileSize = kSectorsPerFile * int(kSectorSize) - 44;  // 131028
    static constexpr int kHeaderBytes = 32;
    static constexpr int kHeaderWords = 8;

    static constexpr uint32_t kHeaderMagic = 0xABBABABEu;
    static constexpr uint32_t kHeaderLength = 0x10;  // 16-bit words programmed
    static constexpr uint32_t kConfigVersion = 1;
    static constexpr uint32_t kOdometerUnset = 0xFFFFFFFFu;

    // The sector of a file; any other file ID is reported and answers 509.
    int GetConfigSector(int fileID);
    // The first data byte of a file (files 2 and 3 after their header); any other file ID is
    // reported and answers sector 511 + 32. Null when the flash is not mapped.
    char* GetConfigFlashDataAddress(int fileID);
    int GetSectorsPerFile(int fileID) const
    {
        (void)fileID;
        return kSectorsPerFile;
    }
    int GetFileSize(int fileID) const
    {
        (void)fileID;
        return kFileSize;
    }

    static int GetCurrentFileID();
    static void SetCurrentFileID(int fileID);
    // Makes file 3 current when file 2 was, and file 2 in every other case; returns it.
    static int SwitchFileID();
    static int GetOtherFileID();

    // Copies the eight header words at the start of a sector (as numbers); false when the sector
    // is no configuration sector or the flash is not mapped.
    bool ReadSectorHeader(int sector, uint32_t header[kHeaderWords]);
    // Programs the header at the start of the sector, big-endian, as many 16-bit words as the low
    // 16 bits of word 1 say (at most 16); true when every word was programmed.
    bool WriteSectorHeader(int sector, const uint32_t header[kHeaderWords]);
    // The file that holds the newest configuration (2 or 3), or 0 when no sector has a header.
    int DetectCurrentFileID();

    // The header words for an odometer, with their CRC.
    static void BuildSectorHeader(uint32_t odometer, uint32_t header[kHeaderWords]);
    // CRC-16 of the first 28 bytes of the header as stored (0 and 0xFFFF given as 0xA55A).
    static uint16_t SectorHeaderCRC(const uint32_t header[kHeaderWords]);
    // Magic and CRC both right.
    static bool IsSectorHeaderValid(const uint32_t header[kHeaderWords]);
    // True for a file whose sector has a valid header (files 2 and 3 only); its odometer in *odometer.
    bool HasValidHeader(int fileID, uint32_t* odometer = nullptr);
};
