// Root of the card class tree: board identity, open state, the remote connection, the card layer's
// interrupt bookkeeping and frame-buffer state, and the pointers to the mapped device windows.
// Virtual operations are declared in their fixed slot order (0-31); the Linux driver interface
// fills every pure slot.
#pragma once

#include "qrb6projects/classes/qrb6types.h"

#include <string>

class CQRB6DriverInterface {
public:
    CQRB6DriverInterface();
    CQRB6DriverInterface(const CQRB6DriverInterface&) = delete;
    CQRB6DriverInterface& operator=(const CQRB6DriverInterface&) = delete;

    // slot 0
    virtual ~CQRB6DriverInterface();
    // slot 1
    virtual bool Open(UWord boardNumber, bool displayError, UWord boardType, const char* hostName) = 0;
    // slot 2
    virtual bool SetOptionFlag(ULWord flags) = 0;
    // slot 3
    virtual bool Close() = 0;
    // slots 4, 5: the root forwards to a board opened over the network.
    virtual bool WriteRegister(ULWord regNum, ULWord value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0);
    virtual bool ReadRegister(ULWord regNum, ULWord* value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0);
    // slot 6
    virtual bool ReadRegisterMulti(ULWord numRegs, ULWord* whichRegisterFailed, QRB6ReadWriteRegisterSingle aRegs[]);
    // slot 7
    virtual bool RestoreHardwareProcampRegisters() = 0;
    // slot 8
    virtual bool DmaTransfer(QRB6DMAEngine engine, bool isRead, ULWord frameNumber, ULWord* frameBuffer,
                             ULWord offsetBytes, ULWord bytes, bool synchronous = true) = 0;
    // slots 9-11
    virtual bool ReservedUnmap() = 0;
    virtual bool ReservedOperation1(ULWord value) = 0;
    virtual bool ReservedOperation2(ULWord value1, ULWord value2) = 0;
    // slot 12
    virtual bool ConfigureInterrupt(bool enable, _INTERRUPT_ENUMS_ type) = 0;
    // slots 13-18
    virtual bool MapFrameBuffers() = 0;
    virtual bool UnmapFrameBuffers() = 0;
    virtual bool MapRegisters() = 0;
    virtual bool UnmapRegisters() = 0;
    virtual bool MapPCIFlash() = 0;
    virtual bool UnmapPCIFlash() = 0;
    // slot 19
    virtual bool ConfigureEventSubscription(bool subscribe, _INTERRUPT_ENUMS_ type, ULWord* handle) = 0;
    // slot 20
    virtual bool GetInterruptCount(_INTERRUPT_ENUMS_ type, ULWord* count) = 0;
    // slot 21
    virtual bool WaitForInterrupt(_INTERRUPT_ENUMS_ type, ULWord timeout = 68);
    // slot 22
    virtual bool AutoCirculate(AUTOCIRCULATE_DATA& data);
    // slot 23
    virtual bool ControlDriverDebugMessages(QRB6_DriverDebugMessageSet set, bool enable) = 0;
    // slot 24
    virtual bool GetDriverVersion(ULWord* version) = 0;
    // slot 25
    virtual int Sleep(ULWord milliseconds);
    // slot 26
    virtual bool DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info,
                                             QRB6W4BitFileType kind = QRB6W4_VideoProcBitFile);
    // slot 27
    virtual bool ReservedOperation3(ULWord value1, ULWord value2);
    // slot 28
    virtual ULWord GetNubProtocolVersion();
    // slot 29
    virtual bool DisplayError(const char* message);
    // slots 30, 31
    virtual bool OpenRemote(UWord boardNumber, bool displayError, UWord boardType, const char* hostName);
    virtual bool CloseRemote();

    bool IsOpen() const { return _boardOpened != 0; }
    // The driver version of a board opened over the network (remote.cpp).
    bool GetDriverVersionRemote(ULWord* version);

protected:
    UWord _boardNumber = 0;
    ULWord _boardOpened = 0;
    QRB6BoardType _boardType = BOARDTYPE_UNKNOWN;
    QRB6BoardID _boardID = 0;
    ULWord _displayError = 0;

    // The network connection; _remoteHandle -1 means a local card.
    int _remoteSocket = -1;
    std::string _hostName;
    int _remoteHandle = -1;
    ULWord _nubProtocolVersion = 0;

    // Card layer: event handles in the order 0, 7, 4, 2, 3, 5, 6, 10, 11, 12, 13, 14 and event
    // counts in the order 0, 2, 3, 4, 5, 6, 12, 13, 14 (a caller's bookkeeping).
    ULWord _eventHandles[12] = {};
    ULWord _eventCounts[9] = {};

    ULWord* _pFrameBufferBase = nullptr;
    ULWord* _pFrameBaseCh1 = nullptr;
    ULWord* _pFrameBaseCh2 = nullptr;
    ULWord* _pRegisterBase = nullptr;
    ULWord* _pFPGAConfigBase = nullptr;
    ULWord _frameOffsetCh2 = 0;
    ULWord _numFrameBuffers = 0;
    ULWord _frameBufferSize = 0;
};
