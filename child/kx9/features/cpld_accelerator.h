// The CPLD that loads the FPGA straight from a flash of its own, and the FPGA images it keeps there.
//
// CXilinxBitfile parses the head of a .bit file (preamble, records 'a' design name, 'b' part,
// 'c' date, 'd' time, 'e' data size, then the sync word FF FF FF FF AA 99 55 66, all within the
// first 128 bytes).
//
// CPLDAccelerator drives the CPLD through its register window at physical 0xC0000000: the flash
// byte at an address (data register 6), control register 7, the tail pointer (8) and the address
// (12), bit 24 of each address in a control bit. The flash's data lines reach the CPLD
// bit-reversed: command bytes are written reversed, data bytes as they are, and the status bits DQ7
// and DQ5 read at bits 0 and 2. The flash holds 13 slots of 0x260000 bytes: a 64-byte
// bitfileFudgeFactor record, then the .bit file at its alignment offset, so that the sync word is
// 16-byte aligned; a load streams from the sync word to the slot's tail.
//
// Without a mapped window every operation fails and nothing is accessed. Every wait on the flash
// or the load is bounded.
#pragma once

#include "qrb6projects/classes/qrb6types.h"
#include "qrb6projects/classes/videoformats.h"

#include <cstdint>
#include <string>

class CXilinxBitfile {
public:
    static constexpr size_t kHeaderBytes = 128;

    CXilinxBitfile() = default;
    virtual ~CXilinxBitfile() = default;

    // Parses the first kHeaderBytes bytes of a .bit file; true when the records parse and a sync
    // word lies within them. The signature offset is the first sync word's position.
    bool ParseHeader(const uint8_t* buffer);
    static bool IsSignatureAt(const uint8_t* bytes);
    ULWord GetSignatureOffset() const { return _signatureOffset; }
    // The driver's record of the loaded image: version 4, size 1024, data size, date, time and
    // design name (16 bytes each), the type; everything else 0.
    void GetBitfileInfo(BITFILE_INFO_STRUCT& info, QRB6BitfileType type) const;
    void PrintInfo() const;
    bool ParseAndPrint(const uint8_t* buffer);

    const std::string& GetDate() const { return _date; }
    const std::string& GetTime() const { return _time; }
    const std::string& GetDesignName() const { return _designName; }
    const std::string& GetPartName() const { return _partName; }
    ULWord GetDataSize() const { return _dataSize; }
    bool IsValid() const { return _valid; }

protected:
    std::string _date;
    std::string _time;
    std::string _designName;
    std::string _partName;
    ULWord _signatureOffset = 0;
    ULWord _dataSize = 0;
    bool _valid = false;
};

// The record at the start of a slot: 16 big-endian words in flash.
struct bitfileFudgeFactor {
    ULWord version;          // 1
    ULWord alignmentOffset;  // 80 - (signature offset mod 16)
    ULWord reserved[13];
    ULWord bucketEmpty;  // 0
};
static_assert(sizeof(bitfileFudgeFactor) == 64);

class CPLDAccelerator : public CXilinxBitfile {
public:
    static constexpr int kSlots = 13;
    static constexpr ULWord kSlotSize = 0x260000;
    static constexpr ULWord kSlotTailOffset = 0x254800;  // also the most a slot's file may hold
    static constexpr ULWord kSectorSize = 0x20000;
    static constexpr int kSectors = 256;
    static constexpr ULWord kLastAddress = 0x1FFFFFF;
    static constexpr int kAttempts = 50;          // per program or erase
    static constexpr int kLoadWaits = 199;        // 10 ms apart
    static constexpr int kProgramPolls = 1000;    // status reads per byte programmed
    static constexpr long kErasePolls = 2000000;  // status reads per sector erase
    static constexpr uint64_t kChipEraseMs = 15000;

    // Status of PollStatus.
    enum { kPollDone = 0, kPollBusy = 1, kPollFailed = 2 };

    CPLDAccelerator();
    ~CPLDAccelerator() override;
    CPLDAccelerator(const CPLDAccelerator&) = delete;
    CPLDAccelerator& operator=(const CPLDAccelerator&) = delete;

    bool IsMapped() const { return _pWindow != nullptr; }

    // Register and byte access (no effect, 0 or false without a window).
    void SetAddress(ULWord address);
    void SetAddressMSB(ULWord address);
    uint8_t ReadByte(ULWord address);
    void WriteByte(ULWord address, uint8_t byte);
    void WriteCommand(ULWord address, uint8_t command);
    bool ReadBytes(ULWord address, uint8_t* buffer, ULWord count);
    UWord ReadWord(ULWord address);
    void SetTailPointer(ULWord address);
    void StartLoad();
    void EndLoad();
    bool IsLoadDone();
    void ClearControlBit1();
    void SetControlBit1();
    void ClearControlBit3();
    void SetControlBit3();
    void ShowControl();
    void SetVerbose(bool on) { _verbose = on; }

    // Slot geometry.
    static ULWord GetSlotStart(int slot);  // 0xFFFFFFFF beyond slot 12
    static ULWord GetSlotTail(int slot);
    static ULWord GetSlotAddress(int slot) { return GetSlotStart(slot); }
    static ULWord GetSlotEndAddress(int slot);  // start + 0x25FFFF
    ULWord GetSectorAddress(int sector) const;
    static ULWord GetAlignmentOffset(ULWord signatureOffset) { return 80 - signatureOffset % 16; }

    // Slots.
    bool ReadFudgeFactor(int slot, bitfileFudgeFactor& record);
    bool ReadSlotHeader(int slot);
    bool AcceleratedLoad(int slot);

    // Writers of the slot format.
    bool ProgramByte(ULWord address, uint8_t byte);
    int PollStatus(ULWord address, uint8_t expected);
    bool ProgramBytes(ULWord address, const uint8_t* data, ULWord count, ULWord& failedAddress);
    bool BurnBitfile(int slot, ULWord offset, const uint8_t* data, ULWord count, ULWord& failedAddress);
    bool VerifyBitfile(int slot, ULWord offset, const uint8_t* data, ULWord count, ULWord& address, ULWord& index);
    bool WriteFudgeFactor(int slot);
    bool EraseSlot(int slot);
    bool EraseSectors(int first, int count);
    bool EraseSectorRange(int first, int count);
    bool ChipErase();
    bool BlankCheck(ULWord address, ULWord count);
    bool SlotBlankCheck(int slot);
    void ShowSlot(int slot);

private:
    void WriteControl(uint8_t value);
    uint8_t ReadControl();
    void SetControlBits(uint8_t set, uint8_t clear);
    void EraseUnlock();
    bool WaitNotBusy(ULWord address, uint8_t expected, long polls);
    void PrintFudgeFactor(const char* title, const bitfileFudgeFactor& record) const;

    volatile uint8_t* _pWindow = nullptr;
    volatile uint8_t* _pData = nullptr;
    volatile uint8_t* _pControl = nullptr;
    volatile uint32_t* _pTail = nullptr;
    volatile uint32_t* _pAddress = nullptr;
    ULWord _sectorAddress[kSectors];
    uint8_t _header[kHeaderBytes] = {};
    bool _verbose = false;
    int _lastControl = -1;  // the control value last printed in verbose mode
    ULWord _slotSignatureOffset = 0;
};
