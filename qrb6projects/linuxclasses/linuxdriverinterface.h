// The local half of every card: the device node, the driver requests and the mapped windows, and
// the register access on which every register field of the SDK rests.
#pragma once

#include "qrb6projects/classes/driverinterface.h"

// Calls made through a CQRB6DriverInterface pointer or reference reach the methods marked override
// below; the others are declared by this type.
class CQRB6LinuxDriverInterface : public CQRB6DriverInterface {
public:
    CQRB6LinuxDriverInterface();
    ~CQRB6LinuxDriverInterface() override;

    bool Open(UWord boardNumber, bool displayError, UWord boardType, const char* hostName) override;
    bool SetOptionFlag(ULWord flags) override;
    bool Close() override;
    // With the default mask 0xFFFFFFFF and shift 0 the call covers all 32 bits of register regNum;
    // a narrower mask with a shift addresses one field of it.
    bool WriteRegister(ULWord regNum, ULWord value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0) override;
    // Takes the same mask and shift pair as WriteRegister, so a field is read back with the pair
    // it was written with.
    bool ReadRegister(ULWord regNum, ULWord* value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0) override;
    bool RestoreHardwareProcampRegisters() override;
    // synchronous defaults to true, so a caller that omits it asks for the synchronous form.
    bool DmaTransfer(QRB6DMAEngine engine, bool isRead, ULWord frameNumber, ULWord* frameBuffer, ULWord offsetBytes,
                     ULWord bytes, bool synchronous = true) override;
    bool ReservedUnmap() override;
    bool ReservedOperation1(ULWord value) override;
    bool ReservedOperation2(ULWord value1, ULWord value2) override;
    bool ConfigureInterrupt(bool enable, _INTERRUPT_ENUMS_ type) override;
    bool MapFrameBuffers() override;
    bool UnmapFrameBuffers() override;
    bool MapRegisters() override;
    bool UnmapRegisters() override;
    bool MapPCIFlash() override;
    bool UnmapPCIFlash() override;
    bool ConfigureEventSubscription(bool subscribe, _INTERRUPT_ENUMS_ type, ULWord* handle) override;
    bool GetInterruptCount(_INTERRUPT_ENUMS_ type, ULWord* count) override;
    // timeout defaults to 43 when the caller omits it.
    bool WaitForInterrupt(_INTERRUPT_ENUMS_ type, ULWord timeout = 43) override;
    bool AutoCirculate(AUTOCIRCULATE_DATA& data) override;
    bool ControlDriverDebugMessages(QRB6_DriverDebugMessageSet set, bool enable) override;
    bool GetDriverVersion(ULWord* version) override;
    // Unlike its neighbours Sleep answers an int, so its result is not the success flag the bool
    // calls give.
    int Sleep(ULWord milliseconds) override;
    // kind defaults to QRB6W4_VideoProcBitFile, so a call without it asks about that bitfile.
    bool DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info,
                                     QRB6W4BitFileType kind = QRB6W4_VideoProcBitFile) override;
    bool DisplayError(const char* message) override;

    // Further driver requests and windows.
    bool SetupBoard();
    bool DriverSetBitFileInformation(BITFILE_INFO_STRUCT& info);
    // Replaces the card's FPGA image by the one of `type`, saving and restoring the registers
    // around the load (xilinxprogram.cpp).
    bool SwitchBitfile(QRB6BoardID boardID, QRB6BitfileType type);
    bool GetDriverVersionText(std::string& text);
    bool MapBCSR();
    bool UnmapBCSR();
    bool MapKX9FPGAConfig();
    bool UnmapKX9FPGAConfig();
    // Hands back _pBCSRBase as it stands; it starts as nullptr, so a caller must test it before
    // reading through it.
    uint8_t* GetBCSRBase() { return _pBCSRBase; }
    bool GetBA0MemorySize(ULWord* size);
    bool GetBA1MemorySize(ULWord* size);
    bool GetBA4MemorySize(ULWord* size);
    // Answers BOARDTYPE_KX9 whatever card was opened: it reads no member.
    QRB6BoardType GetDefaultBoardType() { return BOARDTYPE_KX9; }
    // _boardNumber is declared in the base class, not in this one.
    UWord GetBoardNumber() const { return _boardNumber; }

    // Operations without effect on this platform.
    bool DmaTransfer(QRB6DMAEngine engine, bool isRead, ULWord frameNumber, ULWord* frameBuffer, ULWord offsetBytes,
                     ULWord bytes, ULWord segments, ULWord hostPitch, ULWord cardPitch, bool synchronous = true);
    bool DmaWriteFrameDriverBuffer(QRB6DMAEngine engine, ULWord frameNumber, unsigned long frameBuffer,
                                   ULWord offsetBytes, ULWord bytes);
    bool DmaWriteFrameDriverBuffer(QRB6DMAEngine engine, ULWord frameNumber, unsigned long frameBuffer,
                                   ULWord offsetBytes, ULWord bytes, ULWord segments, ULWord pitch);
    bool DmaReadFrameDriverBuffer(QRB6DMAEngine engine, ULWord frameNumber, unsigned long frameBuffer,
                                  ULWord offsetBytes, ULWord bytes, ULWord downSample, ULWord lineOffset);
    bool DmaReadFrameDriverBuffer(QRB6DMAEngine engine, ULWord frameNumber, unsigned long frameBuffer,
                                  ULWord offsetBytes, ULWord bytes, ULWord downSample, ULWord lineOffset,
                                  ULWord segments, ULWord pitch);
    bool DmaWriteWithOffsets(QRB6DMAEngine engine, ULWord frameNumber, ULWord* frameBuffer, ULWord offsetBytes,
                             ULWord bytes, ULWord offset2);
    bool DmaReadWithOffsets(QRB6DMAEngine engine, ULWord frameNumber, ULWord* frameBuffer, ULWord offsetBytes,
                            ULWord bytes, ULWord offset2);
    bool ReservedUnmap2();
    bool ReservedOperation4(ULWord value);
    bool ReservedOperation5(ULWord value);
    bool ReservedOperation6(ULWord value);
    bool ReservedOperation7(ULWord value);
    bool BeginFrameBufferResize();
    bool EndFrameBufferResize(ULWord frameBufferSize);
    bool QueryCachedBoardValue();
    bool GetCachedBoardValue(ULWord* value);
    bool ReadDriverRegister10002(ULWord* value);
    bool ReadDriverRegister10003(ULWord* value);
    bool ReadDriverRegister10007(ULWord* value);
    bool WriteDriverRegister10003(ULWord value);

protected:
    // Starts at -1, which no open device node has, so the value tells whether a node is held.
    int16_t _hDevice = -1;
    // The option flags start at 1 rather than 0.
    ULWord _optionFlags = 1;
    ULWord _cachedBoardValue = 0;
    ULWord _registerWindowSize = 0;
    // Each window base starts as nullptr and each size as 0, so code must check a base before
    // reading through it.
    uint8_t* _pPCIFlashBase = nullptr;
    ULWord _pciFlashSize = 0;
    uint8_t* _pBCSRBase = nullptr;

private:
    bool Request(unsigned long code, void* record);
    bool CloseDevice();
    ULWord _frameBufferWindowSize = 0;  // size the frame-buffer window was mapped with
};
