/*
 * Finds an image's target region in NOR flash, erases it, programs the image section by section
 * and then marks it valid, working on an image buffer the caller keeps. The constructor reads the
 * header words and picks the lifeboat region, or the application region that is free or holds the
 * older version, and sets the target offset and sector count. EraseSectors, BurnImageSection and
 * FinalizeImage are then called in that order, the first two until they report nothing left. The
 * file also holds the table of upgrade states.
 */
#include "steward/portald/kx9_upgrader.h"

#include "pantry/config/s29gl_lock.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Used only to print a physical address, since flash offsets are counted from this base.
constexpr uint32_t kFlashWindow = S29GL::kPhysicalBase;
// Added to a slot address to give its flash offset, and the sum wraps: the lifeboat region lands
// at offset 0, A at 0x00B00000, B at 0x01B00000 and the end at 0x03EFFFFF.
constexpr uint32_t kSlotOffsetBias = 0x04000000u;

uint32_t BigEndianWord(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The 1024-byte header at a flash offset, read through the window while no other program has the
// chip in a command sequence. False when the flash cannot be read there.
bool ReadRegionHeader(const S29GL& flash, uint32_t offset, uint8_t* header)
{
    // The bound check keeps the whole 1024-byte read inside the device, and the lock is taken only
    // for the copy.
    const uint16_t* at = flash.GetAddress(offset);
    if (!at || offset > S29GL::kDeviceSize - kImageHeaderSize)
        return false;
    S29GLLock lock("read");
    if (!lock.Held())
        return false;
    // The flash is read in 16-bit units through the window and copied bytewise, so the header
    // bytes keep the order the flash holds them in.
    for (size_t i = 0; i < kImageHeaderSize / 2; ++i) {
        const uint16_t word = plat::Load16(at + i);
        std::memcpy(header + 2 * i, &word, 2);
    }
    return true;
}

}  // namespace

uint32_t GetImageSlotAddress(int slot)
{
    switch (slot) {
        case kSlotLifeboat: return 0xFC000000u;
        case kSlotA: return 0xFCB00000u;
        case kSlotB: return 0xFDB00000u;
        case kSlotEnd: return 0xFFEFFFFFu;
        default: return 0;
    }
}

uint32_t GetImageSlotOffset(int slot)
{
    return GetImageSlotAddress(slot) + kSlotOffsetBias;  // modulo 2^32
}

bool IsImageSlotValid(const uint8_t* header)
{
    if (!header)
        return false;
    // A programmed valid marker reads 0, and a region retired by another image's FinalizeImage has
    // its active flag zeroed. An erased region reads nonzero at the marker and so counts as
    // invalid.
    return BigEndianWord(header + kImageValidOffset) == 0 && BigEndianWord(header + kImageActiveOffset) != 0;
}

KX9Upgrader::KX9Upgrader(const uint8_t* image, size_t size, uint32_t* sectorsRequired) : _image(image), _size(size)
{
    // The driver is created before the mapping check, so an unmapped window throws code 1 with
    // nothing else set.
    _flash = std::make_unique<S29GL>();
    if (!S29GL::IsMapped())
        throw UpgraderException(1);
    if (_image && _size)
        AnalyseImage();
    if (sectorsRequired)
        *sectorsRequired = _sectorsRequired;
}

KX9Upgrader::~KX9Upgrader() = default;

uint32_t KX9Upgrader::HeaderWord(size_t offset) const
{
    if (!_image || _size < offset + 4)
        return 0;
    return BigEndianWord(_image + offset);
}

bool KX9Upgrader::CheckMD5(const char* hexDigest) const
{
    if (!hexDigest || !_image || _size < kImageDigestOffset + kImageDigestChars)
        return false;
    if (std::strlen(hexDigest) < kImageDigestChars)
        return false;
    return std::memcmp(hexDigest, _image + kImageDigestOffset, kImageDigestChars) == 0;
}

std::string KX9Upgrader::GetVersionString() const
{
    // A header too short for the field gives 0.0.0.0. Sixteen characters hold the longest form,
    // 255.255.255.255.
    const uint32_t v = HeaderWord(kImageVersionOffset);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

bool KX9Upgrader::IsLifeboatImage() const { return HeaderWord(kImageLifeboatOffset) != 0; }

int KX9Upgrader::ChooseRegion() const
{
    uint8_t a[kImageHeaderSize], b[kImageHeaderSize];
    const bool aValid = ReadRegionHeader(*_flash, GetImageSlotOffset(kSlotA), a) && IsImageSlotValid(a);
    const bool bValid = ReadRegionHeader(*_flash, GetImageSlotOffset(kSlotB), b) && IsImageSlotValid(b);
    if (aValid && !bValid)
        return kSlotB;  // the valid A stays as the fallback
    // An invalid A is overwritten whatever B holds.
    if (!aValid)
        return kSlotA;
    // When both regions are valid, the one with the lower version is overwritten, and equal
    // versions send the image to A.
    return BigEndianWord(b + kImageVersionOffset) < BigEndianWord(a + kImageVersionOffset) ? kSlotB : kSlotA;
}

void KX9Upgrader::AnalyseImage()
{
    int target, limit, other;
    if (_size < kImageHeaderSize) {
        std::cout << "Firmware image of " << _size << " bytes is shorter than its header.  Exiting." << std::endl;
        throw UpgraderException(0);
    }
    // A lifeboat image may reach up to region A and retires nothing. An application image in A is
    // bounded by B, and one in B by the end of the application area.
    if (IsLifeboatImage()) {
        target = kSlotLifeboat;
        limit = kSlotA;
        other = 0;
    } else {
        target = ChooseRegion();
        limit = target == kSlotA ? kSlotB : kSlotEnd;
        other = target == kSlotA ? kSlotB : kSlotA;
    }
    _targetOffset = GetImageSlotOffset(target);
    _otherOffset = GetImageSlotOffset(other);
    // Sectors are rounded up, so an image one byte past a whole number of sectors needs one more.
    // The room is rounded down, so a partial sector before the limit does not count.
    const uint64_t required = (uint64_t(_size) + kSectorBytes - 1) / kSectorBytes;
    const uint32_t room = (GetImageSlotOffset(limit) - _targetOffset) >> S29GL::kSectorShift;
    if (required > room) {
        std::cout << required << " flash sectors required, only " << room << " available.  Exiting." << std::endl;
        throw UpgraderException(0);
    }
    _sectorsRequired = static_cast<uint32_t>(required);
    _firstSector = _nextSector = static_cast<int>(_targetOffset >> S29GL::kSectorShift);
    _bytesProgrammed = 0;
}

int KX9Upgrader::EraseSectors(int n)
{
    // Example: with 5 sectors required and 3 erased, a request for 4 erases 2, and the next call
    // erases none.
    const int left = static_cast<int>(_sectorsRequired) - (_nextSector - _firstSector);
    const int count = std::max(0, std::min(n, left));
    if (count == 0)
        return 0;
    _flash->EraseSectorRange(_nextSector, count);
    const bool blank = _flash->BlankCheck(_nextSector, count);
    // The position advances even when the blank check fails, so a retry does not erase the same
    // sectors again.
    _nextSector += count;
    return blank ? count : -1;
}

bool KX9Upgrader::ProgramBytes(uint32_t offset, const uint8_t* source, uint32_t count)
{
    if (count == 0)
        return true;
    uint16_t* at = _flash->GetAddress(offset);
    // PGMblk counts 16-bit words, so an odd count leaves one byte for the padded word below.
    const uint32_t words = count / 2;
    if (!at || _flash->PGMblk(at, source, static_cast<int>(words)) != 0) {
        _flash->ReportProgramFailure();
        return false;
    }
    if (count % 2) {
        // The last byte of an odd-length image, with an erased byte beside it.
        const uint8_t last[2] = {source[count - 1], 0xFF};
        if (_flash->PGMblk(at + words, last, 1) != 0) {
            _flash->ReportProgramFailure();
            return false;
        }
    }
    return true;
}

bool KX9Upgrader::BurnImageSection(uint32_t numBytes, uint32_t* written)
{
    if (written)
        *written = 0;
    if (numBytes % 2) {
        std::cout << "KX9Upgrader::BurnImageSection(): numBytes must be even, but is " << numBytes << std::endl;
        return false;
    }
    // Once the whole image is programmed, further calls succeed and write nothing.
    if (!_image || _bytesProgrammed >= _size)
        return true;
    const uint32_t start = _bytesProgrammed;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(numBytes, _size - start));
    const uint32_t end = start + n;
    // One section is one operation under the flash lock: a configuration save waits at most this long.
    S29GLLock lock("program");
    if (!lock.Held())
        return false;
    bool ok;
    // Example: a first section of 2048 bytes programs bytes 0 to 1019, skips the four marker bytes
    // and programs bytes 1024 to 2047.
    if (start < kImageValidOffset + 4 && end > kImageValidOffset) {
        // The valid marker stays erased whatever the file holds; FinalizeImage programs it last.
        const uint32_t before = std::min<uint32_t>(end, kImageValidOffset);
        const uint32_t after = std::max<uint32_t>(start, kImageValidOffset + 4);
        ok = ProgramBytes(_targetOffset + start, _image + start, before - start);
        if (ok && end > after)
            ok = ProgramBytes(_targetOffset + after, _image + after, end - after);
    } else {
        ok = ProgramBytes(_targetOffset + start, _image + start, n);
    }
    if (!ok)
        return false;
    // The count includes the skipped marker bytes, so the next section starts after them.
    _bytesProgrammed = end;
    if (written)
        *written = n;
    return true;
}

bool KX9Upgrader::ProgramZeroWord(uint32_t offset)
{
    static const uint8_t zero[4] = {0, 0, 0, 0};
    uint16_t* at = _flash->GetAddress(offset);
    if (at && _flash->PGMblk(at, zero, 2) == 0)
        return true;
    // The sum is widened to 64 bits so the printed address does not wrap.
    std::cout << "PGMblk failed at physical address " << (uint64_t(offset) + kFlashWindow) << ".  Exiting."
              << std::endl;
    return false;
}

bool KX9Upgrader::FinalizeImage()
{
    // The target's marker is programmed first, so a failure between the two steps leaves both
    // regions valid rather than neither.
    if (!ProgramZeroWord(_targetOffset + kImageValidOffset))
        return false;
    if (!IsLifeboatImage() && !ProgramZeroWord(_otherOffset + kImageActiveOffset))
        return false;
    return true;
}

void KX9Upgrader::EraseRegionHeader(int slot)
{
    const uint32_t offset = GetImageSlotOffset(slot);
    if (offset < S29GL::kDeviceSize)
        _flash->EraseSectorRange(static_cast<int>(offset >> S29GL::kSectorShift), 1);
}

const UpgradeState kUpgradeStateTable[kUpgradeStates] = {
    {"Check software version for correctness.", 0, 1},
    {"Remote control disabled - use the Remote button to allow remote access.", 0, 1},
    {"Uploading Firmware Image", 1, 20},
    {"Firmware Upload Error.  Please try to upload again", 1, 100},
    {"Firmware Image Uploaded", 1, 20},
    {"Verifying Firmware", 20, 90},
    {"Firmware Failed Verification, Please try to upload again", 20, 100},
    {"Firmware Verified", 20, 90},
    {"Saving Firmware", 90, 100},
    {"Error Saving Firmware", 90, 100},
    {"Firmware Saved Successfully", 90, 100},
    {"Reading Firmware", 0, 10},
    {"Error Reading Firmware", 0, 100},
    {"Reading Firmware Complete", 0, 10},
    {"Preparing Flash For Writing", 10, 30},
    {"Flash Preparation Failed, Please try to upload again", 10, 100},
    {"Flash Preparation Finished", 10, 30},
    {"Writing Firmware to Flash", 30, 100},
    {"Writing Firmware Failed, Please try to upload again", 30, 100},
    {"Writing Firmware Completed Successfully", 30, 100},
};

const UpgradeState& GetUpgradeState(int state)
{
    return kUpgradeStateTable[state >= 0 && state < kUpgradeStates ? state : 0];
}
