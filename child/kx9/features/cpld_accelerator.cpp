/*
 * Parses the head of FPGA bitstream files and drives a CPLD that programs, verifies, erases and
 * boots FPGA images kept in slots of its own flash. CXilinxBitfile::ParseHeader reads the text
 * records and locates the sync word, and its signature offset fixes where each image is placed in
 * its slot. CPLDAccelerator reaches the flash one byte at a time: each access first writes the
 * address (bit 24 into a control bit) and then the data register. Writers follow a fixed order:
 * erase the slot, burn the first piece at offset 0 so that the header sets the alignment, burn the
 * later pieces, then write the slot's record. AcceleratedLoad reads that record back, points the
 * CPLD at the sync word and the slot's tail, and polls a done bit.
 */
#include "child/kx9/features/cpld_accelerator.h"

#include "platform/clock.h"
#include "platform/physmem.h"
#include "platform/window.h"
#include "qrb6projects/classes/xilinxprogram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// ParseHeader requires the buffer to begin with kPreamble. It searches for kSync anywhere in the
// header and also requires it directly after the 'e' record.
const uint8_t kPreamble[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
const uint8_t kSync[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};

// Byte offsets inside the mapped window. Tail and address are 32-bit registers at 8 and 12, so all
// four registers fit in the 16 mapped bytes.
constexpr size_t kWindowSize = 16;
constexpr size_t kRegData = 6;
constexpr size_t kRegControl = 7;
constexpr size_t kRegTail = 8;
constexpr size_t kRegAddress = 12;

// Bits of control register 7. kLoadDone is only ever read: every write path masks it out of the
// value it reads back before writing.
constexpr uint8_t kStartLoad = 0x01;
constexpr uint8_t kBit1 = 0x02;
constexpr uint8_t kAddressMsb = 0x04;
constexpr uint8_t kBit3 = 0x08;
constexpr uint8_t kTailMsb = 0x10;
constexpr uint8_t kLoadDone = 0x20;

constexpr ULWord kUnlock1 = 0xAAA;
constexpr ULWord kUnlock2 = 0x555;

// Command bytes go out bit-reversed: the flash's data lines reach the CPLD the other way round.
constexpr struct ReverseTable {
    uint8_t entry[256];
    constexpr ReverseTable() : entry()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (unsigned b = 0; b < 8; ++b)
                r |= ((i >> b) & 1u) << (7 - b);
            entry[i] = uint8_t(r);
        }
    }
} kReverse;

// Assembles four bytes, most significant first; for example the bytes 00 25 48 00 give 0x00254800.
ULWord BigEndianWord(const uint8_t* p) { return ULWord(p[0]) << 24 | ULWord(p[1]) << 16 | ULWord(p[2]) << 8 | p[3]; }

// One text record of the header: tag, 16-bit big-endian length, the text (with its NUL). False
// when it does not lie within the buffer.
bool TextRecord(const uint8_t* buffer, size_t& at, char tag, std::string& text)
{
    // The bound check comes before the tag is read, so a record starting within the last two
    // header bytes is rejected rather than read past the 128-byte buffer.
    if (at + 3 > CXilinxBitfile::kHeaderBytes || buffer[at] != uint8_t(tag))
        return false;
    const size_t length = size_t(buffer[at + 1]) << 8 | buffer[at + 2];
    at += 3;
    // Rejects a length that would run past the header. strnlen below stops at the first NUL inside
    // the record, so the stored text excludes the terminator.
    if (length > CXilinxBitfile::kHeaderBytes - at)
        return false;
    const char* p = reinterpret_cast<const char*>(buffer + at);
    text.assign(p, strnlen(p, length));
    at += length;
    return true;
}

}  // namespace

// ---- CXilinxBitfile ----

bool CXilinxBitfile::IsSignatureAt(const uint8_t* bytes) { return std::memcmp(bytes, kSync, sizeof kSync) == 0; }

bool CXilinxBitfile::ParseHeader(const uint8_t* buffer)
{
    // Cleared first so that any failed parse leaves the object invalid, even after an earlier
    // successful one.
    _valid = false;
    bool found = false;
    // Records the position of the first sync word anywhere in the header, which can differ from
    // the one checked after the 'e' record.
    for (size_t i = 0; i + sizeof kSync <= kHeaderBytes; ++i) {
        if (IsSignatureAt(buffer + i)) {
            _signatureOffset = ULWord(i);
            found = true;
            break;
        }
    }
    if (std::memcmp(buffer, kPreamble, sizeof kPreamble) != 0)
        return false;
    size_t at = sizeof kPreamble;
    if (!TextRecord(buffer, at, 'a', _designName) || !TextRecord(buffer, at, 'b', _partName) ||
        !TextRecord(buffer, at, 'c', _date) || !TextRecord(buffer, at, 'd', _time))
        return false;
    // The 'e' record is a tag plus a 4-byte big-endian size, and the sync word must follow it
    // within the header.
    if (at + 5 + sizeof kSync > kHeaderBytes || buffer[at] != 'e')
        return false;
    _dataSize = BigEndianWord(buffer + at + 1);
    at += 5;
    if (!IsSignatureAt(buffer + at))
        return false;
    // Validity also needs the scan to have found a sync word. Here that always holds, because the
    // sync word after 'e' lies inside the scanned range.
    _valid = found;
    return _valid;
}

void CXilinxBitfile::GetBitfileInfo(BITFILE_INFO_STRUCT& info, QRB6BitfileType type) const
{
    FillBitfileInfo(info, _dataSize, _date, _time, _designName, type);
}

void CXilinxBitfile::PrintInfo() const
{
    std::printf("\n\r");
    std::printf("\tDesign Name : %s\n\r", _designName.c_str());
    std::printf("\tDate        : %s\n\r", _date.c_str());
    std::printf("\tTime        : %s\n\r", _time.c_str());
    std::printf("\tPart Name   : %s\n\r", _partName.c_str());
    std::printf("\tData Size   : %u\n\r", _dataSize);
}

bool CXilinxBitfile::ParseAndPrint(const uint8_t* buffer)
{
    if (!ParseHeader(buffer)) {
        std::printf("\tInvalid fpga file header\n\r");
        return false;
    }
    PrintInfo();
    return true;
}

// ---- CPLDAccelerator: window and registers ----

CPLDAccelerator::CPLDAccelerator()
{
    // Sector addresses are filled in before mapping, so geometry queries still work when the
    // window cannot be mapped; sector s starts at s * 0x20000.
    for (int s = 0; s < kSectors; ++s)
        _sectorAddress[s] = ULWord(s) * kSectorSize;
    void* window = plat::PhysMap(plat::kPhysCPLD, kWindowSize);
    // On failure every register pointer stays null, which turns each accessor below into a no-op
    // or a failure.
    if (!window) {
        std::fprintf(stderr, "CPLDAccelerator: cannot map the CPLD window at %#llx\n",
                     static_cast<unsigned long long>(plat::kPhysCPLD));
        return;
    }
    _pWindow = static_cast<volatile uint8_t*>(window);
    _pData = _pWindow + kRegData;
    _pControl = _pWindow + kRegControl;
    _pTail = reinterpret_cast<volatile uint32_t*>(_pWindow + kRegTail);
    _pAddress = reinterpret_cast<volatile uint32_t*>(_pWindow + kRegAddress);
}

CPLDAccelerator::~CPLDAccelerator()
{
    if (_pWindow)
        plat::PhysUnmap(const_cast<uint8_t*>(_pWindow), kWindowSize);
}

void CPLDAccelerator::WriteControl(uint8_t value)
{
    if (_pControl)
        plat::Store8(_pControl, value);
}

uint8_t CPLDAccelerator::ReadControl() { return _pControl ? plat::Load8(_pControl) : 0; }

void CPLDAccelerator::ShowControl()
{
    if (_verbose && _pControl)
        std::printf("CPLD Control reg: %02x\n", ReadControl());
}

// One control change, framed by ShowControl.
void CPLDAccelerator::SetControlBits(uint8_t set, uint8_t clear)
{
    if (!_pControl)
        return;
    ShowControl();
    // Read-modify-write: bits not named in set or clear keep their current value.
    WriteControl(uint8_t((ReadControl() & ~kLoadDone & ~clear) | set));
    ShowControl();
}

void CPLDAccelerator::SetAddressMSB(ULWord address)
{
    if (!_pControl)
        return;
    // Bit 24 of the address goes to control bit 2; for example 0x1234567 sets it and 0x0234567
    // clears it. _lastControl limits verbose output to values that differ from the last one
    // printed.
    const uint8_t before = ReadControl() & ~kLoadDone;
    const uint8_t after = (address & 0x1000000) ? (before | kAddressMsb) : (before & ~kAddressMsb);
    WriteControl(after);
    if (_verbose && after != _lastControl) {
        std::printf("CPLD Control reg: %02x\n", after);
        _lastControl = after;
    }
}

void CPLDAccelerator::SetAddress(ULWord address)
{
    if (!_pAddress)
        return;
    // The control bit is updated before the 32-bit address register is written, so both halves of
    // the address are in place before the data register is touched.
    SetAddressMSB(address);
    plat::Store32(_pAddress, address);
}

uint8_t CPLDAccelerator::ReadByte(ULWord address)
{
    if (!_pData)
        return 0;
    SetAddress(address);
    return plat::Load8(_pData);
}

void CPLDAccelerator::WriteByte(ULWord address, uint8_t byte)
{
    if (!_pData)
        return;
    SetAddress(address);
    plat::Store8(_pData, byte);
}

// Commands are bit-reversed to match the reversed data lines, while WriteByte passes data through
// unchanged.
void CPLDAccelerator::WriteCommand(ULWord address, uint8_t command) { WriteByte(address, kReverse.entry[command]); }

bool CPLDAccelerator::ReadBytes(ULWord address, uint8_t* buffer, ULWord count)
{
    // The subtraction form avoids overflowing address + count: at 0x1FFFFF0 a count of 16 passes
    // and 17 fails.
    if (!_pData || address > kLastAddress || count > kLastAddress + 1 - address)
        return false;
    for (ULWord i = 0; i < count; ++i)
        buffer[i] = ReadByte(address + i);
    return true;
}

UWord CPLDAccelerator::ReadWord(ULWord address)
{
    // Reading the low byte into its own variable fixes the order of the two reads; the result is
    // little-endian.
    const uint8_t low = ReadByte(address);
    return UWord(low | ReadByte(address + 1) << 8);
}

void CPLDAccelerator::SetTailPointer(ULWord address)
{
    if (!_pTail)
        return;
    const bool msb = (address & 0x1000000) != 0;
    // Bit 24 of the tail goes to control bit 4, the counterpart of what SetAddressMSB does for the
    // address.
    SetControlBits(msb ? kTailMsb : 0, msb ? 0 : kTailMsb);
    plat::Store32(_pTail, address);
    if (_verbose)
        std::printf("Tail pointer set: %08x (msb = %ld)\n", address, long(msb));
}

void CPLDAccelerator::StartLoad() { SetControlBits(kStartLoad, 0); }
void CPLDAccelerator::EndLoad() { SetControlBits(0, kStartLoad); }
bool CPLDAccelerator::IsLoadDone() { return (ReadControl() & kLoadDone) != 0; }
void CPLDAccelerator::ClearControlBit1() { SetControlBits(0, kBit1); }
void CPLDAccelerator::SetControlBit1() { SetControlBits(kBit1, 0); }
void CPLDAccelerator::ClearControlBit3() { SetControlBits(0, kBit3); }
void CPLDAccelerator::SetControlBit3() { SetControlBits(kBit3, 0); }

// ---- slot geometry ----

ULWord CPLDAccelerator::GetSlotStart(int slot)
{
    // Slot n starts at n * 0x260000; the last slot, 12, starts at 0x1C80000 and ends at 0x1EDFFFF,
    // inside the flash. Out-of-range slots return the all-ones marker that callers test for.
    return slot < 0 || slot >= kSlots ? 0xFFFFFFFFu : ULWord(slot) * kSlotSize;
}

ULWord CPLDAccelerator::GetSlotTail(int slot)
{
    return slot < 0 || slot >= kSlots ? 0xFFFFFFFFu : GetSlotStart(slot) + kSlotTailOffset;
}

ULWord CPLDAccelerator::GetSlotEndAddress(int slot)
{
    return slot < 0 || slot >= kSlots ? 0xFFFFFFFFu : GetSlotStart(slot) + kSlotSize - 1;
}

ULWord CPLDAccelerator::GetSectorAddress(int sector) const
{
    return sector < 0 || sector >= kSectors ? 0xFFFFFFFFu : _sectorAddress[sector];
}

// ---- slots ----

void CPLDAccelerator::PrintFudgeFactor(const char* title, const bitfileFudgeFactor& record) const
{
    std::printf(title, int(sizeof record));
    std::printf("\tversion: %d\n", int(record.version));
    std::printf("\talignmentOffset: %d\n", int(record.alignmentOffset));
    std::printf("\tbucketEmpty: %d\n", int(record.bucketEmpty));
}

bool CPLDAccelerator::ReadFudgeFactor(int slot, bitfileFudgeFactor& record)
{
    const ULWord start = GetSlotStart(slot);
    uint8_t bytes[sizeof record];
    if (start == 0xFFFFFFFFu || !ReadBytes(start, bytes, sizeof bytes)) {
        std::printf("Failed reading fudgeFactor from address %p\n", reinterpret_cast<void*>(uintptr_t(start)));
        return false;
    }
    // Overwrites the record in place word by word, turning the 64 big-endian flash bytes into
    // host-order fields.
    ULWord* words = reinterpret_cast<ULWord*>(&record);
    for (size_t i = 0; i < sizeof record / 4; ++i)
        words[i] = BigEndianWord(bytes + 4 * i);
    if (_verbose)
        PrintFudgeFactor("Read bitfileFudgeFactor (size %d bytes):\n", record);
    return true;
}

bool CPLDAccelerator::ReadSlotHeader(int slot)
{
    if (slot < 0 || slot >= kSlots || !IsMapped())
        return false;
    // Control bit 1 is cleared before any flash read of the slot.
    ClearControlBit1();
    bitfileFudgeFactor record;
    if (!ReadFudgeFactor(slot, record))
        return false;
    // An alignment offset from an erased or foreign slot must not send the read elsewhere.
    if (record.alignmentOffset > kSlotSize - kHeaderBytes)
        return false;
    if (!ReadBytes(GetSlotStart(slot) + record.alignmentOffset, _header, kHeaderBytes))
        return false;
    // Parsing here replaces the object's strings, signature offset and validity with those of the
    // slot's image.
    if (!ParseHeader(_header))
        return false;
    _slotSignatureOffset = _signatureOffset;
    return true;
}

bool CPLDAccelerator::AcceleratedLoad(int slot)
{
    if (!IsMapped())
        return false;
    ClearControlBit1();
    ClearControlBit3();
    if (!ReadSlotHeader(slot))
        return false;
    // Alignment plus signature offset always lands on a 16-byte boundary at least 80 bytes into
    // the slot. For example, signature offset 75 gives alignment 80 - 11 = 69, and the sync word
    // sits at slot start + 144 (0x90), past the 64-byte record.
    const ULWord start = GetSlotStart(slot) + GetAlignmentOffset(_signatureOffset) + _signatureOffset;
    SetAddress(start);
    if (_verbose) {
        std::printf("Start address set: %08x (msb = %ld)\n", start, long((start & 0x1000000) != 0));
        std::printf("Expected 0xFFFFFFFFAA995566 signature at %p, found:\n", reinterpret_cast<void*>(uintptr_t(start)));
        for (ULWord i = 0; i < 8; ++i)
            std::printf("%p: %02x\n", reinterpret_cast<void*>(uintptr_t(start + i)), ReadByte(start + i));
        // The dump above moved the address register, so it is set back to the sync word before the
        // load starts.
        SetAddress(start);
    }
    SetTailPointer(GetSlotTail(slot));
    StartLoad();
    bool done = false;
    // Waits at most 199 polls 10 ms apart, about 2 s. EndLoad then clears the start bit whether or
    // not the load finished.
    for (int wait = 0; wait < kLoadWaits && !done; ++wait) {
        plat::SleepMs(10);
        done = IsLoadDone();
    }
    EndLoad();
    return done;
}

// ---- writers of the slot format ----

int CPLDAccelerator::PollStatus(ULWord address, uint8_t expected)
{
    // Bit 0 of the status byte holds DQ7 and bit 2 holds DQ5. A DQ7 that matches the written
    // value's corresponding bit means the operation is done; erase polls pass 0xFF.
    uint8_t status = ReadByte(address);
    if ((status & 0x01) == (expected & 0x01))
        return kPollDone;
    if (!(status & 0x04))
        return kPollBusy;
    // Once DQ5 is set, DQ7 is read again, because it can change at the same time as DQ5. A second
    // mismatch counts as a failure, and the chip is sent the reset command.
    status = ReadByte(address);
    if ((status & 0x01) == (expected & 0x01))
        return kPollDone;
    WriteCommand(address, 0xF0);
    return kPollFailed;
}

// Polls until the operation ends; false when it failed or the polls ran out (the chip is then
// reset to reading).
bool CPLDAccelerator::WaitNotBusy(ULWord address, uint8_t expected, long polls)
{
    for (long i = 0; i < polls; ++i) {
        const int status = PollStatus(address, expected);
        if (status != kPollBusy)
            return status == kPollDone;
    }
    WriteCommand(address, 0xF0);
    return false;
}

bool CPLDAccelerator::ProgramByte(ULWord address, uint8_t byte)
{
    if (!IsMapped() || address > kLastAddress)
        return false;
    // Each attempt repeats the full three-command sequence before writing the byte. Up to 50
    // attempts of 1000 polls each are made.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        WriteCommand(kUnlock1, 0xAA);
        WriteCommand(kUnlock2, 0x55);
        WriteCommand(kUnlock1, 0xA0);
        WriteByte(address, byte);
        if (WaitNotBusy(address, byte, kProgramPolls))
            return true;
    }
    return false;
}

bool CPLDAccelerator::ProgramBytes(ULWord address, const uint8_t* data, ULWord count, ULWord& failedAddress)
{
    if (address > kLastAddress || count > kLastAddress + 1 - address) {
        failedAddress = address;
        return false;
    }
    // Stops at the first byte that fails and reports its flash address; bytes before it stay
    // programmed.
    for (ULWord i = 0; i < count; ++i) {
        if (!ProgramByte(address + i, data[i])) {
            failedAddress = address + i;
            return false;
        }
    }
    return true;
}

bool CPLDAccelerator::BurnBitfile(int slot, ULWord offset, const uint8_t* data, ULWord count, ULWord& failedAddress)
{
    failedAddress = 0;
    // offset and count are relative to the start of the .bit file. The checks keep offset + count
    // within kSlotTailOffset without overflow.
    if (slot < 0 || slot >= kSlots || count > kSlotTailOffset || offset > kSlotTailOffset - count || !IsMapped())
        return false;
    if (offset == 0) {
        std::printf("BurnBitfile(): checking first %d bytes for header...\n", int(kHeaderBytes));
        // The first piece carries the whole header; anything shorter cannot be parsed safely.
        if (count < kHeaderBytes || !ParseHeader(data)) {
            std::printf("BurnBitfile(): Couldn't parse bitfile header, _signatureOffset not set\n");
            return false;
        }
    } else if (!_valid) {
        // Later pieces go at the alignment the first piece set; without it they would land at a
        // stale one.
        return false;
    }
    // Shifts the file by the alignment offset, so its sync word ends up 16-byte aligned in flash.
    const ULWord address = GetSlotStart(slot) + GetAlignmentOffset(_signatureOffset) + offset;
    return ProgramBytes(address, data, count, failedAddress);
}

bool CPLDAccelerator::WriteFudgeFactor(int slot)
{
    const ULWord start = GetSlotStart(slot);
    if (start == 0xFFFFFFFFu || !IsMapped())
        return false;
    bitfileFudgeFactor record{};
    record.version = 1;
    // Uses the signature offset of the most recent parse, so it belongs after the first
    // BurnBitfile piece (or a ReadSlotHeader) for this slot.
    record.alignmentOffset = GetAlignmentOffset(_signatureOffset);
    record.bucketEmpty = 0;
    uint8_t bytes[sizeof record];
    const ULWord* words = reinterpret_cast<const ULWord*>(&record);
    // Serialises each word most significant byte first, the inverse of ReadFudgeFactor.
    for (size_t i = 0; i < sizeof record / 4; ++i) {
        bytes[4 * i] = uint8_t(words[i] >> 24);
        bytes[4 * i + 1] = uint8_t(words[i] >> 16);
        bytes[4 * i + 2] = uint8_t(words[i] >> 8);
        bytes[4 * i + 3] = uint8_t(words[i]);
    }
    ULWord failed = 0;
    if (!ProgramBytes(start, bytes, sizeof bytes, failed)) {
        std::printf("Failed writing fudgeFactor at address %p\n", reinterpret_cast<void*>(uintptr_t(start)));
        return false;
    }
    if (_verbose)
        PrintFudgeFactor("Wrote bitfileFudgeFactor (size %d bytes):\n", record);
    return true;
}

bool CPLDAccelerator::VerifyBitfile(int slot, ULWord offset, const uint8_t* data, ULWord count, ULWord& address,
                                    ULWord& index)
{
    address = 0;
    index = 0;
    if (slot < 0 || slot >= kSlots || count > kSlotTailOffset || offset > kSlotTailOffset - count || !IsMapped())
        return false;
    // A piece at offset 0 reloads the signature offset from the slot's own record and header.
    // Later pieces reuse whatever offset is current.
    if (offset == 0 && !ReadSlotHeader(slot))
        return false;
    const ULWord base = GetSlotStart(slot) + GetAlignmentOffset(_signatureOffset) + offset;
    for (ULWord i = 0; i < count; ++i) {
        if (ReadByte(base + i) != data[i]) {
            address = base + i;
            index = i;
            return false;
        }
    }
    return true;
}

// Unlock cycles, the erase setup command, then a second pair of unlock cycles. The caller writes
// the sector or chip erase command next.
void CPLDAccelerator::EraseUnlock()
{
    WriteCommand(kUnlock1, 0xAA);
    WriteCommand(kUnlock2, 0x55);
    WriteCommand(kUnlock1, 0x80);
    WriteCommand(kUnlock1, 0xAA);
    WriteCommand(kUnlock2, 0x55);
}

bool CPLDAccelerator::EraseSectors(int first, int count)
{
    if (!IsMapped() || first < 0 || count < 0 || first >= kSectors || count > kSectors - first)
        return false;
    std::printf("Erasing sector ");
    for (int sector = first; sector < first + count; ++sector) {
        std::printf("%d... ", sector);
        std::fflush(stdout);
        bool erased = false;
        for (int attempt = 0; attempt < kAttempts && !erased; ++attempt) {
            EraseUnlock();
            WriteCommand(_sectorAddress[sector], 0x30);
            // An erased sector reads 0xFF, so that is the value DQ7 polling expects.
            erased = WaitNotBusy(_sectorAddress[sector], 0xFF, kErasePolls);
        }
        if (!erased) {
            std::printf("\nFailed to erase sector %d after %d attempts\n", sector, kAttempts);
            return false;
        }
    }
    std::printf("done.\n");
    return true;
}

bool CPLDAccelerator::EraseSlot(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return false;
    // Each slot spans exactly 19 sectors (0x260000 / 0x20000), and slot n begins at sector 19 * n.
    return EraseSectors(int(GetSlotStart(slot) / kSectorSize), int(kSlotSize / kSectorSize));
}

bool CPLDAccelerator::EraseSectorRange(int first, int count)
{
    if (!IsMapped() || first < 0 || count < 0 || first >= kSectors || count > kSectors - first)
        return false;
    // A single unlock is followed by sector commands for every sector in the range, and the call
    // returns without polling, so the erase may still be running when it returns.
    EraseUnlock();
    for (int sector = first; sector < first + count; ++sector)
        WriteCommand(_sectorAddress[sector], 0x30);
    return true;
}

bool CPLDAccelerator::ChipErase()
{
    if (!IsMapped())
        return false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        EraseUnlock();
        WriteCommand(kUnlock1, 0x10);
        const uint64_t start = plat::MonotonicMs();
        int status = kPollBusy;
        // The chip erase is bounded by elapsed time (15 s), not by a poll count. A failed poll has
        // already reset the chip; only a timeout needs the reset below.
        while (status == kPollBusy && plat::MonotonicMs() - start <= kChipEraseMs)
            status = PollStatus(0, 0xFF);
        if (status == kPollDone)
            return true;
        if (status == kPollBusy)
            WriteCommand(0, 0xF0);  // gave up on this attempt
    }
    return false;
}

bool CPLDAccelerator::BlankCheck(ULWord address, ULWord count)
{
    if (!IsMapped() || address > kLastAddress || count > kLastAddress + 1 - address)
        return false;
    for (ULWord i = 0; i < count; ++i) {
        // Erased flash reads 0xFF; the check stops at the first byte that differs.
        if (ReadByte(address + i) != 0xFF)
            return false;
    }
    return true;
}

bool CPLDAccelerator::SlotBlankCheck(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return false;
    // Covers the whole slot, including the 64-byte record area.
    return BlankCheck(GetSlotStart(slot), kSlotSize);
}

void CPLDAccelerator::ShowSlot(int slot)
{
    std::printf("Bitfile %d: ", slot);
    // Re-reading the header overwrites the parsed fields, so PrintInfo shows this slot's image.
    if (ReadSlotHeader(slot))
        PrintInfo();
    else
        std::printf("No bitfile found.\n");
}
