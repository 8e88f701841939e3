// Flash persistence of the configuration: an append-only log of entries in a ping-pong pair of
// NOR-flash sectors (file 2 in sector 511, file 3 in sector 509), the legacy sector as a read-only
// fallback, and the sector utilities of the -config commands.
//
// A configuration file is a 32-byte sector header followed by entries; each entry is one flash
// record (Length, Format 0x200, the serialized value, CRC-16). Saving appends an entry for every
// changed, stored value; loading applies the entries in order, so a later entry of a parameter
// overrides an earlier one. When the current file is full or an append fails, the whole
// configuration is rewritten into the other file after erasing it ("ping-pong"), and a header with
// the odometer raised by one, written last, makes that file the newest.
//
// What keeps the configuration safe when power goes at any moment:
//   - a file counts only once its header (magic and CRC) is complete, and the header is the last
//     thing a ping-pong writes, so the older file stays the newest until the new one is whole;
//   - an entry counts only with its CRC, written last, so a torn entry ends the log and the values
//     before it stand;
//   - loading falls back from an unreadable newest file to the other ping-pong file (which then
//     becomes current, so the next ping-pong erases the unreadable one, never the good one), then to
//     the legacy sector, then to factory values;
//   - an append that fails part-way closes the file for appending (nothing written after a broken
//     entry could ever be read back), so the next save ping-pongs;
//   - a failed ping-pong leaves no writer at all: nothing is appended to a sector without a header,
//     and nothing is ever written to the legacy sector (510); the old file, when it holds a
//     complete copy, becomes current again, so a retry erases the failed sector, never that copy;
//   - a ping-pong carries the stored configurations (IDs other than 0) of the old file across;
//   - only configuration 0 ever ping-pongs;
//   - an entry is appended only when the whole of it, Length, Format and CRC words included, fits
//     before the end of the area the loader reads;
//   - every flash operation holds the cross-process flash lock.
//
// CConfigFlashV2 holds this persistence for one active configuration; it works over any
// CConfig_KX9V2 and needs no hardware feature. The configuration manager owns one and drives it:
// LoadAtStart and SettleAfterLoad at start, WriteToConfigFlash when a menu item is left,
// SaveWithFallback for the deferred save. The odometer and the current file are one value per
// process (the current file lives in KX9Flash).
#pragma once

#include "child/kx9/config/config_kx9v2.h"
#include "child/kx9/config/kx9flash.h"
#include "pantry/config/crc16.h"
#include "pantry/config/serializer_flash.h"

#include <cstdint>
#include <string>
#include <vector>

class CConfigFlashV2 {
public:
    // The active configuration that saves write and that the start-up load fills (not owned).
    explicit CConfigFlashV2(CConfig_KX9V2* active);
    virtual ~CConfigFlashV2();
    CConfigFlashV2(const CConfigFlashV2&) = delete;
    CConfigFlashV2& operator=(const CConfigFlashV2&) = delete;

    // ---- start-up and saving, as the configuration manager drives them
    // Detects the newest file ("detectedFlashFileID = %d"), loads the active configuration
    // (ReadCurrentFromFlash), makes the file used current, takes the odometer from its header (0
    // for a file without one) and opens the writer at the end of its valid data (files 2 and 3
    // only). False when nothing could be read: the caller sets the factory values.
    bool LoadAtStart(int* fileUsed = nullptr);
    // Moves the configuration to a fresh ping-pong file when the odometer is 0 (configuration 0
    // only) (headerless or
    // legacy data, nothing read, or a header with a zero odometer). True when nothing was needed
    // or the ping-pong succeeded.
    bool SettleAfterLoad();
    // The deferred save: an append to the current file, else a ping-pong, else one more ping-pong
    // back toward the first file. True when the changes are in flash.
    bool SaveWithFallback();

    // ---- the operations of the flash persistence
    // Appends the changed, stored values of the active configuration to the current file; false
    // when the current file is not a ping-pong file or the append fails.
    virtual bool WriteToConfigFlash();
    // Moves the whole active configuration to the other file, with the newest stored value of
    // every other configuration of the old file after it: true when its header was written. When
    // it fails, an old file that holds a complete copy becomes current again (no writer open), so
    // no retry ever erases it. Refused for a configuration other than 0.
    virtual bool PingPong();
    // Loads one file into the configuration; *endPos is where the valid data ends.
    virtual bool ReadFileFromFlash(CConfig_KX9V2* config, int fileID, char** endPos);
    // Write of the configuration through the writer of the current file (the file ID is not used).
    virtual bool WriteToFlash(CConfig_KX9V2* config, int fileID);
    // A stored configuration (ID other than 0): written through the writer of the current file,
    // read from the current file (the only file such entries are ever written to).
    virtual bool WriteConfig(CConfig_KX9V2* config);
    virtual bool ReadConfig(CConfig_KX9V2* config);
    // Loads the active configuration at start: the detected file, the other ping-pong file, the
    // legacy sector. *fileID is the file used (0 when nothing could be read, 1 for the legacy
    // sector); *endPos the end of its valid data (the data address of file 2 for files 0 and 1).
    virtual bool ReadCurrentFromFlash(int* fileID, char** endPos);
    // Loads the live block of the legacy sector.
    virtual bool ReadFromLegacyFlash(CConfig_KX9V2* config);
    // Applies every entry the reader yields to the configuration.
    virtual bool ReadFromFlash(CConfig_KX9V2* config, FlashDeSerializer* reader);
    // Appends every changed, stored value (indices 0 to 326) through the writer.
    virtual bool Write(CConfig_KX9V2* config, FlashSerializer* writer);
    // Appends one entry: Length and Format, the object, the CRC of what was programmed.
    virtual bool WriteEntry(Serializable* value, FlashSerializer* writer);
    virtual bool WriteHeader(FlashSerializer* writer, int32_t length, int32_t format);
    virtual bool WriteCRC(FlashSerializer* writer, int32_t crc);
    // Conversion hook for every loaded value of the right configuration ID: accepts it unchanged.
    virtual bool ConvertFlashValue(ConfigValue* value);

    // Persistence class 0 or 2 of the value's parameter.
    static bool IsFlashable(const ConfigValue* value);
    // Erases and blank-checks the sector of file 2 or 3.
    bool EraseConfigFlash(int fileID);
    // Raises the odometer and writes a new header at the start of the file's sector.
    bool WriteFileHeader(int fileID);
    // Data address of files 0 to 3; any other is reported and answers null.
    char* GetFileAddress(int fileID);

    static uint32_t GetOdometer();
    static void SetOdometer(uint32_t odometer);

    // The append writer (null when no file is open for appending) and the file it serves.
    FlashSerializer* GetWriter() const { return _writer; }
    int GetWriterFileID() const { return _writerFileID; }
    KX9Flash& Flash() { return _flash; }
    CConfig_KX9V2* GetActiveConfig() const { return _active; }

    // ---- sector utilities of the -config commands (each uses a short-lived KX9Flash of its own)
    // Erases one of the sectors 507 to 511; true when it reads blank afterwards.
    static bool EraseConfigSector(int sector);
    // Programs a file of at most 131072 bytes into one of the sectors 507 to 511 after erasing it.
    static bool ImportConfigSector(int sector, const std::string& fileName);
    // Writes the 131072 bytes of one of the sectors 507 to 511 to a file.
    static bool ExportConfigSector(int sector, const std::string& fileName);

    // The loader reads a file up to here (data address + 131028 - 4); the writer's end is the same.
    static constexpr int32_t kReadableBytes = KX9Flash::kFileSize - 4;

private:
    // The newest entry of every (configuration ID, parameter) other than configuration 0 in a
    // file (0, 2 or 3), in the order of their first appearance; the caller deletes them.
    std::vector<ConfigValue*> CollectStoredEntries(int fileID);
    // Appends them after the active configuration; values that do not fit are dropped, counted
    // in one message. False when an append fails.
    bool WriteStoredEntries(const std::vector<ConfigValue*>& stored);
    // A writer over the data area of file 2 or 3, at pos (the data start when null).
    bool OpenWriter(int fileID, char* pos);
    void CloseWriter();

    CConfig_KX9V2* _active;
    KX9Flash _flash;
    CRC16 _crc;
    FlashSerializer* _writer = nullptr;
    int _writerFileID = -1;
};
