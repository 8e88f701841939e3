// The driver of the unit's 64 MB NOR flash (an S29GL-family device in 16-bit mode) from user
// space: the whole device is mapped once per process at its physical address and programmed,
// erased, polled and identified with the device's 16-bit command sequences. Reading needs no
// driver call: the mapping is read like memory (through the window-access seam).
//
// Every erase, program, blank check and command sequence holds the unit's cross-process flash lock
// (an flock on the unit's flash.lock), so no two programs, and no two threads of one program,
// interleave their command cycles.
//
// When the device cannot be mapped, every operation reports it and fails: programming answers 1,
// a blank check false, an erase does nothing, and no address is handed out (null).
//
// All messages go to standard output.
#pragma once

#include <cstddef>
#include <cstdint>

class CQRB6Card;

class S29GL {
public:
    static constexpr uint32_t kPhysicalBase = 0xFC000000u;
    static constexpr uint32_t kDeviceSize = 0x4000000u;  // 64 MB
    static constexpr uint32_t kSectorSize = 0x20000u;    // 128 KB
    static constexpr int kSectorCount = 512;
    static constexpr int kSectorShift = 17;
    static constexpr int kMaxAttempts = 50;
    static constexpr int kProgramPolls = 1000;
    static constexpr long kSectorErasePolls = 2000000;
    static constexpr long kChipErasePolls = 50000000;

    // Maps the device on the first instance of the process and counts the instance.
    S29GL();
    // Uncounts the instance; the last one unmaps the device.
    virtual ~S29GL();
    S29GL(const S29GL&) = delete;
    S29GL& operator=(const S29GL&) = delete;

    // True while the device is mapped in this process.
    static bool IsMapped() { return _mappedBase != nullptr; }

    // The mapped address of a sector's first word; null for a sector outside 0-511 or when the
    // device is not mapped.
    uint16_t* GetSectorAddress(int sector) const;
    // Mapped base + byte offset; null when the device is not mapped or the offset lies outside it.
    uint16_t* GetAddress(uint32_t offset) const;
    // The sector that holds a mapped address.
    int GetSectorOfAddress(const void* address) const;
    // -1 below the device's physical base, else the sector of the physical address.
    static int GetSectorOfPhysicalAddress(uint32_t physicalAddress);

    // Programs one word with retries: 0 written, 1 failed (the address is kept as the failed one).
    int PGMword(uint16_t* address, uint16_t data);
    // PGMword for each of count words in turn (the source may be unaligned), stopping at the first
    // failure: 0 all written, 1 a word failed.
    int PGMblk(uint16_t* destination, const void* source, int count);
    // Prints the failed address as a physical address.
    void ReportProgramFailure() const;
    uint16_t* GetFailedAddress() const { return _failedAddress; }

    // One status poll of an operation at the address: 0 done, 1 busy, 2 failed (reset written).
    int Wait(uint16_t* address, uint16_t expected);

    // Erases the listed sectors (with retries) at priority -20 and with the card's interrupts
    // switched off; the outcome is seen only through BlankCheck.
    void EraseSector(uint16_t* const* sectors, int count);
    void EraseSectorRange(int first, int count);
    // True when every word of the count sectors from first reads erased.
    bool BlankCheck(int first, int count);
    // Starts the erase of the listed sectors without waiting.
    void StartSectorErase(uint16_t* const* sectors, int count);
    // Erases the whole device with retries.
    void EraseChip();
    // True when every one of count words from the address reads 0xFFFF (count 0: true).
    bool IsBlank(const uint16_t* address, int count) const;

    // Autoselect, the word at byte offset 2, reset. 0 when the device is not mapped.
    uint16_t ReadDeviceID();
    // ReadDeviceID, then marks the device identified whatever the ID. Returns 0.
    int Identify();
    bool IsIdentified() const { return _identified != 0; }

    // The five interrupts a sector erase switches: output vertical, input 1 vertical, 13, 14, 12.
    void DisableCardInterrupts(CQRB6Card* card);
    void EnableCardInterrupts(CQRB6Card* card);

private:
    void WriteCommand(volatile uint16_t* address, uint16_t value);
    void Unlock();
    bool InDevice(const void* address, size_t bytes) const;

    static int _instanceCount;
    static uint8_t* _mappedBase;

    uint16_t* _firstCommandAddress = nullptr;   // mapped base + 0xAAA (word 0x555)
    uint16_t* _secondCommandAddress = nullptr;  // mapped base + 0x554 (word 0x2AA)
    uint16_t* _sectorAddresses[kSectorCount] = {};
    uint32_t _identified = 0;
    uint16_t* _failedAddress = nullptr;
};
