// Firmware images and their burning into the unit's NOR flash.
//
// An image is a 1024-byte header (32-bit big-endian words) followed by the payload the boot loader
// starts. It goes to one of three regions: the lifeboat region at the start of the flash, or one of
// the application regions A and B, used in turn. KX9Upgrader checks an image in memory, chooses its
// region, erases the region's sectors, programs the image section by section and marks the region
// valid last (retiring the other application region). Every erase and program goes through S29GL
// and so holds the unit's flash lock, one operation at a time.
//
// Also here: the twenty upgrade states with their messages and progress ranges.
#pragma once

#include "pantry/config/s29gl.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Header fields (byte offsets into the image and into a region's start in flash).
constexpr size_t kImageHeaderSize = 1024;
constexpr size_t kImageVersionOffset = 8;
constexpr size_t kImageActiveOffset = 12;
constexpr size_t kImageLifeboatOffset = 16;
constexpr size_t kImageDigestOffset = 20;
constexpr size_t kImageDigestChars = 32;
constexpr size_t kImageValidOffset = 1020;

// The slot directory: 1 lifeboat region, 2 application region A, 3 application region B, 4 the end
// of the application area. Any other slot has the address 0.
constexpr int kSlotLifeboat = 1;
constexpr int kSlotA = 2;
constexpr int kSlotB = 3;
constexpr int kSlotEnd = 4;
uint32_t GetImageSlotAddress(int slot);
// Offset into the flash: the address plus 0x04000000, modulo 2^32 (0x4000000 for address 0).
uint32_t GetImageSlotOffset(int slot);
// A region holds a usable image when its valid marker is 0 and its active flag is not. The header
// is 1024 bytes as stored; false for none.
bool IsImageSlotValid(const uint8_t* header);

// Code 0: the image does not fit its region; 1: the flash driver cannot be created.
class UpgraderException {
public:
    explicit UpgraderException(uint32_t code) : _code(code) {}
    uint32_t Code() const { return _code; }

private:
    uint32_t _code;
};

class KX9Upgrader {
public:
    static constexpr uint32_t kSectorBytes = S29GL::kSectorSize;

    // Over the image (owned by the caller). Throws UpgraderException 1 when the flash cannot be
    // driven, 0 when the image does not fit its region (or is shorter than its header). The
    // sectors the image needs go to *sectorsRequired (0 for no image).
    KX9Upgrader(const uint8_t* image, size_t size, uint32_t* sectorsRequired);
    virtual ~KX9Upgrader();
    KX9Upgrader(const KX9Upgrader&) = delete;
    KX9Upgrader& operator=(const KX9Upgrader&) = delete;

    // True when the first 32 characters of the text equal the header's digest (case matters).
    virtual bool CheckMD5(const char* hexDigest) const;
    // The version field as "A.B.C.D", most significant byte first.
    virtual std::string GetVersionString() const;
    virtual bool IsLifeboatImage() const;
    // Erases up to n more sectors of the region: the number erased (0 when all are done), or -1
    // when the sectors erased do not read blank afterwards.
    virtual int EraseSectors(int n);
    // Programs up to numBytes more bytes (even) of the image; *written is what was done. The
    // valid marker is left erased: FinalizeImage programs it. The last byte of an odd-length image
    // goes out as a word padded with 0xFF.
    virtual bool BurnImageSection(uint32_t numBytes, uint32_t* written);
    // Programs the valid marker to 0, then (application images) the other region's active flag.
    virtual bool FinalizeImage();
    // Erases the first sector of the slot's region.
    virtual void EraseRegionHeader(int slot);
    // Slot 2 or 3 for an application image, from the headers in flash.
    virtual int ChooseRegion() const;

    uint32_t TargetOffset() const { return _targetOffset; }
    uint32_t OtherOffset() const { return _otherOffset; }
    uint32_t SectorsRequired() const { return _sectorsRequired; }
    int FirstSector() const { return _firstSector; }
    uint32_t BytesProgrammed() const { return _bytesProgrammed; }

protected:
    virtual void AnalyseImage();

private:
    uint32_t HeaderWord(size_t offset) const;
    bool ProgramBytes(uint32_t offset, const uint8_t* source, uint32_t count);
    bool ProgramZeroWord(uint32_t offset);

    std::unique_ptr<S29GL> _flash;
    const uint8_t* _image;
    size_t _size;
    uint32_t _targetOffset = 0;
    uint32_t _otherOffset = 0;
    uint32_t _sectorsRequired = 0;
    int _firstSector = 0;
    int _nextSector = 0;
    uint32_t _bytesProgrammed = 0;
};

// The upgrade states 0 to 19: what the pages show and the part of the overall progress bar each
// covers.
struct UpgradeState {
    const char* message;
    int startPercent;
    int endPercent;
};
constexpr int kUpgradeStates = 20;
extern const UpgradeState kUpgradeStateTable[kUpgradeStates];
// The row of a state (state 0's row for a number outside 0-19).
const UpgradeState& GetUpgradeState(int state);
