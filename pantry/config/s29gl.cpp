/*
 * Drives a 16-bit NOR flash mapped from physical memory through its command sequences. Each
 * program, erase or identify writes the two unlock words and then a command; program and erase
 * then poll the target word until bit 0x80 shows the expected data, bit 0x20 reports a timeout, or
 * the poll limit runs out. All instances share one mapping, created by the first instance and
 * released by the last, and each instance keeps its own command and sector pointers into it.
 * Program, erase, blank check and identify hold an S29GLLock, and program and erase retry up to
 * kMaxAttempts times.
 */
#include "pantry/config/s29gl.h"

#include "pantry/config/s29gl_lock.h"
#include "platform/physmem.h"
#include "platform/priority.h"
#include "platform/window.h"
#include "qrb6projects/classes/card.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int S29GL::_instanceCount = 0;
uint8_t* S29GL::_mappedBase = nullptr;

namespace {

constexpr uint32_t kFirstCommandOffset = 0xAAA;   // word 0x555
constexpr uint32_t kSecondCommandOffset = 0x554;  // word 0x2AA
constexpr uint16_t kReset = 0xF0;
constexpr int kEraseSectorPriority = -20;

inline bool DQ7Matches(uint16_t status, uint16_t expected) { return ((status ^ expected) & 0x80) == 0; }

}  // namespace

S29GL::S29GL()
{
    // Only the first instance maps the device; if that mapping fails, later instances find the
    // count nonzero and do not try again, so _mappedBase stays null until every instance is gone.
    if (_instanceCount == 0) {
        void* p = plat::PhysMap(kPhysicalBase, kDeviceSize);
        if (p) {
            _mappedBase = static_cast<uint8_t*>(p);
        } else {
            std::printf(
                "S29GL::S29GL(): cannot map the flash at physical address %08x (%s); "
                "flash operations will fail\n",
                kPhysicalBase, std::strerror(errno));
            _mappedBase = nullptr;
        }
    }
    // Without a mapping the command and sector pointers are not set here; the methods that use
    // them check _mappedBase first.
    if (_mappedBase) {
        _firstCommandAddress = reinterpret_cast<uint16_t*>(_mappedBase + kFirstCommandOffset);
        _secondCommandAddress = reinterpret_cast<uint16_t*>(_mappedBase + kSecondCommandOffset);
        for (int n = 0; n < kSectorCount; ++n)
            _sectorAddresses[n] = reinterpret_cast<uint16_t*>(_mappedBase + static_cast<size_t>(n) * kSectorSize);
    }
    ++_instanceCount;
}

S29GL::~S29GL()
{
    // The last instance to be destroyed unmaps the shared window.
    if (--_instanceCount == 0 && _mappedBase) {
        plat::PhysUnmap(_mappedBase, kDeviceSize);
        _mappedBase = nullptr;
    }
}

uint16_t* S29GL::GetSectorAddress(int sector) const
{
    if (!_mappedBase || sector < 0 || sector >= kSectorCount)
        return nullptr;
    return _sectorAddresses[sector];
}

uint16_t* S29GL::GetAddress(uint32_t offset) const
{
    if (!_mappedBase || offset >= kDeviceSize)
        return nullptr;
    return reinterpret_cast<uint16_t*>(_mappedBase + offset);
}

int S29GL::GetSectorOfAddress(const void* address) const
{
    return static_cast<int>((reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(_mappedBase)) >>
                            kSectorShift);
}

int S29GL::GetSectorOfPhysicalAddress(uint32_t physicalAddress)
{
    if (physicalAddress < kPhysicalBase)
        return -1;
    return static_cast<int>((physicalAddress - kPhysicalBase) >> kSectorShift);
}

bool S29GL::InDevice(const void* address, size_t bytes) const
{
    if (!_mappedBase || !address)
        return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const uintptr_t base = reinterpret_cast<uintptr_t>(_mappedBase);
    // Written with subtractions so that nothing overflows: the start may equal the device's end
    // only for zero bytes, and the byte count must fit in what remains; two bytes at offset
    // kDeviceSize - 2 pass, four do not.
    return a >= base && a - base <= kDeviceSize && bytes <= kDeviceSize - (a - base);
}

void S29GL::WriteCommand(volatile uint16_t* address, uint16_t value) { plat::Store16(address, value); }

void S29GL::Unlock()
{
    WriteCommand(_firstCommandAddress, 0xAA);
    WriteCommand(_secondCommandAddress, 0x55);
}

// Returns 0 when bit 0x80 of the word matches the expected data and 1 while bit 0x20 is clear. It
// returns 2 when bit 0x20 is set and a second read still does not match, after sending the reset
// command, and also for an address outside the device.
int S29GL::Wait(uint16_t* address, uint16_t expected)
{
    if (!InDevice(address, 2))
        return 2;
    uint16_t status = plat::Load16(address);
    if (DQ7Matches(status, expected))
        return 0;
    if ((status & 0x20) == 0)
        return 1;
    // Bit 0x20 is set: the word is read once more, and the operation counts as failed only if bit
    // 0x80 still differs.
    status = plat::Load16(address);
    if (DQ7Matches(status, expected))
        return 0;
    WriteCommand(address, kReset);
    return 2;
}

int S29GL::PGMword(uint16_t* address, uint16_t data)
{
    _failedAddress = nullptr;
    // The address must be an even byte address inside the mapping; otherwise _failedAddress
    // records it for ReportProgramFailure.
    if (!InDevice(address, 2) || (reinterpret_cast<uintptr_t>(address) & 1) != 0) {
        std::printf("S29GL::PGMword(): %p is no word of the mapped flash\n", static_cast<void*>(address));
        _failedAddress = address;
        return 1;
    }
    S29GLLock lock("program");
    if (!lock.Held()) {
        _failedAddress = address;
        return 1;
    }
    int failed = 0;
    while (failed < kMaxAttempts) {
        Unlock();
        WriteCommand(_firstCommandAddress, 0xA0);
        WriteCommand(address, data);
        int result = 1;
        // Polls until Wait stops returning 1 or kProgramPolls reads have passed; both a 2 and an
        // exhausted poll limit count as one failed attempt.
        for (int poll = 0; poll < kProgramPolls && result == 1; ++poll)
            result = Wait(address, data);
        if (result == 0) {
            if (failed > 0)
                std::printf("S29GL::PGMword(): Succeeded writing data to %p after %d retries\n",
                            static_cast<void*>(address), failed);
            return 0;
        }
        ++failed;
    }
    // The word as the 16-bit bus carries it: the byte at the lower address is the more significant.
    uint8_t bytes[2];
    // On a little-endian host the data 0x1234 is printed as 0x3412.
    std::memcpy(bytes, &data, 2);
    std::printf("S29GL::PGMword(): Failed to write data 0x%04x to %p after %d retries\n",
                unsigned(bytes[0]) << 8 | bytes[1], static_cast<void*>(address), kMaxAttempts);
    _failedAddress = address;
    return 1;
}

// count is in 16-bit words, so 2 * count bytes are read from source through memcpy, which needs no
// alignment. The first failing word stops the block, leaving earlier words programmed and
// _failedAddress set by PGMword. Each PGMword takes the program lock again inside this one.
int S29GL::PGMblk(uint16_t* destination, const void* source, int count)
{
    if (count <= 0)
        return 0;
    S29GLLock lock("program");
    if (!lock.Held()) {
        _failedAddress = destination;
        return 1;
    }
    const auto* src = static_cast<const uint8_t*>(source);
    for (int i = 0; i < count; ++i) {
        uint16_t word;
        std::memcpy(&word, src + static_cast<size_t>(i) * 2, 2);
        if (PGMword(destination + i, word) != 0)
            return 1;
    }
    return 0;
}

void S29GL::ReportProgramFailure() const
{
    // Maps the failed pointer back to a physical address: a word at the mapped base + 0x100
    // reports kPhysicalBase + 0x100; the result is 0 when nothing failed or the flash is unmapped.
    const uint32_t physical = _failedAddress && _mappedBase
                                  ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(_failedAddress) -
                                                          reinterpret_cast<uintptr_t>(_mappedBase)) +
                                        kPhysicalBase
                                  : 0;
    std::printf("S29GL programming failed at physical address %08x\n", physical);
}

void S29GL::DisableCardInterrupts(CQRB6Card* card)
{
    if (!card)
        return;
    card->DisableOutputVerticalInterrupt();
    card->DisableInput1VerticalInterrupt();
    card->DisableInterrupt13();
    card->DisableInterrupt14();
    card->DisableInterrupt12();
}

void S29GL::EnableCardInterrupts(CQRB6Card* card)
{
    if (!card)
        return;
    card->EnableOutputVerticalInterrupt();
    card->EnableInput1VerticalInterrupt();
    card->EnableInterrupt13();
    card->EnableInterrupt14();
    card->EnableInterrupt12();
}

void S29GL::EraseSector(uint16_t* const* sectors, int count)
{
    if (!_mappedBase) {
        std::printf("S29GL::EraseSector(): the flash is not mapped; nothing erased\n");
        return;
    }
    S29GLLock lock("sector erase");
    if (!lock.Held())
        return;

    // A card object used only to switch its interrupts off for the erase and on again afterwards.
    CQRB6Card* card = new CQRB6Card(0, false, 0xCF, nullptr);
    DisableCardInterrupts(card);

    const int oldPriority = plat::GetPriority();
    // If the priority cannot be changed, the erase still goes on at the current priority.
    if (!plat::SetPriority(kEraseSectorPriority))
        std::printf("EraseSector: Error calling setpriority(), leaving priority unchanged.\n");

    for (int i = 0; i < count; ++i) {
        uint16_t* sector = sectors[i];
        // Each pointer must be the start of a sector inside the mapping; any other pointer is
        // reported and skipped without stopping the rest.
        if (!InDevice(sector, kSectorSize) ||
            (reinterpret_cast<uintptr_t>(sector) - reinterpret_cast<uintptr_t>(_mappedBase)) % kSectorSize != 0) {
            std::printf("S29GL::EraseSector(): %p is no sector of the mapped flash; skipped\n",
                        static_cast<void*>(sector));
            continue;
        }
        int failed = 0;
        bool erased = false;
        while (!erased && failed < kMaxAttempts) {
            Unlock();
            WriteCommand(_firstCommandAddress, 0x80);
            Unlock();
            WriteCommand(sector, 0x30);
            int result = 1;
            for (long poll = 0; poll < kSectorErasePolls && result == 1; ++poll)
                result = Wait(sector, 0xFFFF);
            if (result == 0)
                erased = true;
            else
                ++failed;
        }
        if (!erased)
            std::printf("S29GL::EraseSector(): Failed to erase sector after %d retries\n", kMaxAttempts);
        else if (failed > 0)
            std::printf("S29GL::EraseSector(): Succeeded erasing sectors after %d retries\n", failed);
    }

    // The priority is restored before the interrupts are turned back on, even when SetPriority
    // failed earlier.
    plat::SetPriority(oldPriority);
    EnableCardInterrupts(card);
    delete card;
}

void S29GL::EraseSectorRange(int first, int count)
{
    if (!_mappedBase) {
        std::printf("S29GL::EraseSectorRange(): the flash is not mapped; nothing erased\n");
        return;
    }
    if (count <= 0)
        return;
    // Written as count > kSectorCount - first so that first + count cannot overflow; for example,
    // first = kSectorCount - 2 with count 3 is rejected.
    if (first < 0 || first >= kSectorCount || count > kSectorCount - first) {
        std::printf("S29GL::EraseSectorRange(): sectors %d to %d lie outside 0 to %d; nothing erased\n", first,
                    first + count - 1, kSectorCount - 1);
        return;
    }
    EraseSector(&_sectorAddresses[first], count);
}

bool S29GL::BlankCheck(int first, int count)
{
    // An empty range passes even when the flash is unmapped.
    if (count <= 0)
        return true;
    if (!_mappedBase) {
        std::printf("S29GL::BlankCheck(): the flash is not mapped\n");
        return false;
    }
    S29GLLock lock("blank check");
    if (!lock.Held())
        return false;
    for (int i = 0; i < count; ++i) {
        uint16_t* address = GetSectorAddress(first + i);
        std::printf("Blank Check Verify for sector %d, address %p\n", first + i, static_cast<void*>(address));
        // A sector number outside the device gives a null address and fails the check.
        if (!address || !IsBlank(address, kSectorSize / 2)) {
            std::printf("Blank Check fails on sector %p\n", static_cast<void*>(address));
            return false;
        }
    }
    return true;
}

// Issues one erase setup, then the sector command for every listed sector inside the mapping, and
// returns without polling, so the erase may still be running after the lock is released. Pointers
// outside the mapping are skipped silently.
void S29GL::StartSectorErase(uint16_t* const* sectors, int count)
{
    if (!_mappedBase) {
        std::printf("S29GL::StartSectorErase(): the flash is not mapped; nothing erased\n");
        return;
    }
    S29GLLock lock("sector erase");
    if (!lock.Held())
        return;
    Unlock();
    WriteCommand(_firstCommandAddress, 0x80);
    Unlock();
    for (int i = 0; i < count; ++i) {
        if (InDevice(sectors[i], 2))
            WriteCommand(sectors[i], 0x30);
    }
}

void S29GL::EraseChip()
{
    if (!_mappedBase) {
        std::printf("S29GL::EraseChip(): the flash is not mapped; nothing erased\n");
        return;
    }
    S29GLLock lock("chip erase");
    if (!lock.Held())
        return;
    uint16_t* first = reinterpret_cast<uint16_t*>(_mappedBase);
    int failed = 0;
    while (failed < kMaxAttempts) {
        Unlock();
        WriteCommand(_firstCommandAddress, 0x80);
        Unlock();
        // Chip erase goes to the first command address rather than to a sector; completion is
        // polled on the first word of the device.
        WriteCommand(_firstCommandAddress, 0x10);
        int result = 1;
        for (long poll = 0; poll < kChipErasePolls && result == 1; ++poll)
            result = Wait(first, 0xFFFF);
        if (result == 0) {
            if (failed > 0)
                std::printf("S29GL::EraseChip(): Succeeded erasing chip after %d retries\n", failed);
            return;
        }
        // A result of 1 here means every poll passed without Wait seeing bit 0x20.
        if (result == 1)
            std::printf("S29GL::EraseChip stuck... Wait() never detected the timeout condition.\n");
        ++failed;
    }
    std::printf("S29GL::EraseChip(): Failed to erase chip after %d retries\n", kMaxAttempts);
}

bool S29GL::IsBlank(const uint16_t* address, int count) const
{
    if (count <= 0)
        return true;
    // count is in 16-bit words; a range that leaves the mapping is not blank.
    if (!InDevice(address, static_cast<size_t>(count) * 2))
        return false;
    for (int i = 0; i < count; ++i) {
        if (plat::Load16(address + i) != 0xFFFF)
            return false;
    }
    return true;
}

uint16_t S29GL::ReadDeviceID()
{
    if (!_mappedBase) {
        std::printf("S29GL::ReadDeviceID(): the flash is not mapped\n");
        return 0;
    }
    S29GLLock lock("identify");
    if (!lock.Held())
        return 0;
    Unlock();
    WriteCommand(_firstCommandAddress, 0x90);
    // After the identify command the word at byte offset 2 is read, and the reset command returns
    // the device to reading data.
    const uint16_t id = plat::Load16(_mappedBase + 2);
    WriteCommand(reinterpret_cast<uint16_t*>(_mappedBase), kReset);
    return id;
}

int S29GL::Identify()
{
    // The ID is read but not kept, and the method always returns 0.
    ReadDeviceID();
    _identified = 1;
    return 0;
}
