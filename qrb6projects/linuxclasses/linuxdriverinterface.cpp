/*
 * Gives the board library its Linux path to a card: it opens the device node (or a remote host
 * through the base class), maps the card's windows with mmap and reads and writes registers. On a
 * local KX9, registers other than 17 and below VirtualRegisterBase are read and written straight
 * through the mapped register window, while register 17, higher register numbers and other board
 * types go to the driver as ioctl requests on the device handle. When a remote handle is held,
 * register access, interrupt waits and Close go through the base class first. Open must succeed
 * before any window is mapped, and Close unmaps every window before releasing the handle.
 */
#include "qrb6projects/linuxclasses/linuxdriverinterface.h"

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/driver_requests.h"
#include "platform/window.h"
#include "qrb6projects/classes/boardcaps.h"
#include "qrb6projects/classes/serialtext.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <cstdio>
#include <cstring>

namespace {

// The remote board name skips the first five characters, so "/dev/kx9" + 5 gives "kx9" and a host
// "cam1" yields "cam1:kx9".
constexpr const char* kKX9DeviceNode = "/dev/kx9";
// A write with this mask stores the value as given, with no read-modify-write and no shift.
constexpr ULWord kFullMask = 0xFFFFFFFF;

}  // namespace

CQRB6LinuxDriverInterface::CQRB6LinuxDriverInterface() = default;

CQRB6LinuxDriverInterface::~CQRB6LinuxDriverInterface()
{
    // Runs when either the open flag or a device handle is still held, so a half-finished Open is
    // also released.
    if (_boardOpened || _hDevice != -1)
        CQRB6LinuxDriverInterface::Close();
}

bool CQRB6LinuxDriverInterface::DisplayError(const char* message)
{
    // Messages go to stderr only when display was requested at Open; the return tells the caller
    // whether that was so.
    if (_displayError)
        std::fprintf(stderr, "CQRB6Card: %s\n", message);
    return _displayError != 0;
}

bool CQRB6LinuxDriverInterface::SetOptionFlag(ULWord flags)
{
    _optionFlags = flags;
    return true;
}

int CQRB6LinuxDriverInterface::Sleep(ULWord milliseconds)
{
    // Splits the delay into whole seconds and the remainder: 2500 ms becomes 2 * 10^9 + 500 * 10^6
    // ns. The result is always 0.
    plat::SleepNs(uint64_t(milliseconds / 1000) * 1000000000u + uint64_t(milliseconds % 1000) * 1000000u);
    return 0;
}

// ---- open and close ----

bool CQRB6LinuxDriverInterface::Open(UWord boardNumber, bool displayError, UWord boardType, const char* hostName)
{
    // Opening the board that is already open returns true without touching anything; a different
    // board number closes the current one first.
    if (_boardOpened) {
        if (_boardNumber == boardNumber)
            return true;
        Close();
    }
    // A board type of 0 from the caller means the default board type.
    _boardType = boardType != 0 ? QRB6BoardType(boardType) : GetDefaultBoardType();
    _boardNumber = boardNumber;
    _displayError = displayError;

    // Types 0, 1, 16 and 32 are refused with a message, KX9 continues, and any other type fails
    // silently.
    switch (uint32_t(_boardType)) {
        case 0: DisplayError("Tried to call open with BOARDTYPE_UNKNOWN"); return false;
        case 1:
        case 16:
        case 32: {
            char text[64];
            std::snprintf(text, sizeof text, "Tried to call open with board type %u", unsigned(_boardType));
            DisplayError(text);
            return false;
        }
        case BOARDTYPE_KX9: break;
        default: return false;  // no device node for this board type in this build
    }

    // Remote only when a non-empty host name is given; a null or empty name opens the local node.
    const bool remote = hostName != nullptr && hostName[0] != '\0';
    char boardName[80];
    if (!remote) {
        std::snprintf(boardName, sizeof boardName, "%s", kKX9DeviceNode);
        const int fd = plat::DevOpen(kKX9DeviceNode, O_RDWR);
        // The handle is kept in 16 bits, so a descriptor above INT16_MAX cannot be stored and is
        // closed and treated as a failed open; a negative descriptor becomes -1.
        if (fd > INT16_MAX) {
            plat::DevClose(fd);
            _hDevice = -1;
        } else {
            _hDevice = int16_t(fd < 0 ? -1 : fd);
        }
    } else {
        std::snprintf(boardName, sizeof boardName, "%s:%s", hostName, kKX9DeviceNode + 5);
        // A failed remote open only prints; the check below on both handles decides the result.
        if (!OpenRemote(boardNumber, displayError, boardType, hostName))
            DisplayError("Failed to open board on remote host.");
    }

    if (_hDevice == -1 && _remoteHandle == -1) {
        std::string text = std::string("Couldn't open ") + boardName + "\n";
        // The message is cut to 78 characters.
        DisplayError(text.substr(0, 78).c_str());
        return false;
    }

    // Windows are mapped only for a local device; a remote board is reached through the base class
    // only.
    if (!remote) {
        // A window that cannot be mapped leaves the card closed: release what was taken.
        _pRegisterBase = nullptr;
        if (!MapRegisters()) {
            CloseDevice();
            return false;
        }
        _pBCSRBase = nullptr;
        if (!MapBCSR()) {
            UnmapRegisters();
            CloseDevice();
            return false;
        }
    }

    _boardOpened = 1;
    // On a local KX9 this read is answered with the fixed KX9 board ID, without touching the
    // hardware.
    ReadRegister(50, &_boardID);

    // Frame geometry and frame-buffer format at open: from the FPGA when it is configured.
    ULWord geometry = 2;
    ULWord format = 0;
    ULWord programRegister = 0;
    if (ReadRegister(17, &programRegister)) {
        if (programRegister & 0x200) {
            ULWord low = 0;
            ULWord bit4 = 0;
            ReadRegister(0, &geometry, 0x78, 3);
            ReadRegister(1, &low, 0x1E, 1);
            ReadRegister(1, &bit4, 0x40, 6);
            format = low | (bit4 << 4);
        } else {
            geometry = 0;
        }
    }
    // Channel-2 offset, buffer size and buffer count all follow from the board ID and the geometry
    // and format just read.
    _frameOffsetCh2 = BoardFrameOffsetCh2(_boardID);
    _frameBufferSize = BoardFrameBufferSize(_boardID, QRB6FrameGeometry(geometry), QRB6FrameBufferFormat(format));
    _numFrameBuffers = BoardFrameBufferCount(_boardID, QRB6FrameGeometry(geometry), QRB6FrameBufferFormat(format));
    // Cleared so that MapFrameBuffers and MapKX9FPGAConfig map afresh on demand instead of
    // returning early.
    _pFrameBaseCh1 = nullptr;
    _pFrameBaseCh2 = nullptr;
    _pFrameBufferBase = nullptr;
    _pFPGAConfigBase = nullptr;
    return true;
}

bool CQRB6LinuxDriverInterface::CloseDevice()
{
    if (_hDevice != -1)
        plat::DevClose(_hDevice);
    // The handle is reset even when nothing was open, so later requests see -1 and fail.
    _hDevice = -1;
    return true;
}

bool CQRB6LinuxDriverInterface::Close()
{
    // A remote board is closed through the base class only, with no window unmapped here.
    if (_remoteHandle != -1)
        return CloseRemote();
    // Each unmap does nothing for a window that is not mapped, so Close is safe after a partial
    // Open.
    UnmapFrameBuffers();
    ReservedUnmap();
    UnmapPCIFlash();
    UnmapRegisters();
    UnmapBCSR();
    UnmapKX9FPGAConfig();
    ReservedUnmap2();
    CloseDevice();
    _boardOpened = 0;
    return true;
}

// ---- register access ----

bool CQRB6LinuxDriverInterface::Request(unsigned long code, void* record)
{
    // True only when the ioctl returns 0; false without a call when no device is open.
    if (_hDevice == -1)
        return false;
    return plat::DevIoctl(_hDevice, code, record) == 0;
}

bool CQRB6LinuxDriverInterface::ReadRegister(ULWord regNum, ULWord* value, ULWord mask, ULWord shift)
{
    // Result of a read is (word & mask) >> shift: mask 0x78, shift 3 and word 0x2C give 0x28 >> 3
    // = 5.
    if (_remoteHandle != -1) {
        if (!CQRB6DriverInterface::ReadRegister(regNum, value, mask, shift)) {
            DisplayError("QRB6ReadRegisterRemote failed");
            return false;
        }
        return true;
    }
    if (_boardType == BOARDTYPE_KX9 && regNum != 17 && regNum < VirtualRegisterBase) {
        // A shift of 32 or more would be undefined in C++, so it is refused.
        if (shift >= 32)
            return false;
        ULWord word = 0;
        if (regNum == 50) {
            word = QRB6_BOARDID_KX9;
        } else if (regNum == 54 || regNum == 55) {
            char text[8];
            if (!QRB6UnitSerialText(text))
                return false;
            const unsigned first = regNum == 54 ? 0 : 4;
            for (unsigned i = 0; i < 4; ++i)
                word |= ULWord(uint8_t(text[first + i])) << (8 * i);
        } else if (regNum > BoardRegisterCount(_boardID)) {
            std::fprintf(stderr, "ReadRegister failed due to out of bounds regnum: %d\n", int(regNum));
            return false;
        } else if (_pRegisterBase == nullptr) {
            return false;
        } else if (regNum == 21) {
            // Register 21's low four bits are replaced by byte 1 of the BCSR window minus 0x9F,
            // kept to four bits: a byte of 0xA1 gives 2. Without the BCSR window the read fails.
            if (_pBCSRBase == nullptr)
                return false;
            const uint8_t revision = plat::Load8(_pBCSRBase + 1);
            word = (plat::Load32(_pRegisterBase + 21) & ~ULWord(0xF)) | (ULWord(uint8_t(revision - 0x9F)) & 0xF);
        } else {
            word = plat::Load32(_pRegisterBase + regNum);
        }
        *value = (word & mask) >> shift;
        return true;
    }
    if (_hDevice == -1)
        return false;
    // Mask and shift travel to the driver with the request, and the value it returns is stored as
    // the driver gives it.
    qrb6drv::RegisterRecord record{regNum, 0xDEADBEEF, mask, shift};
    if (!Request(IOCTL_QRB6_READ_REGISTER, &record)) {
        DisplayError("IOCTL_QRB6_READ_REGISTER failed");
        return false;
    }
    *value = record.value;
    return true;
}

bool CQRB6LinuxDriverInterface::WriteRegister(ULWord regNum, ULWord value, ULWord mask, ULWord shift)
{
    if (_remoteHandle != -1) {
        if (!CQRB6DriverInterface::WriteRegister(regNum, value, mask, shift)) {
            DisplayError("QRB6WriteRegisterRemote failed");
            return false;
        }
        return true;
    }
    // On KX9 every register but 17 is written through the mapped window; numbers at or above
    // VirtualRegisterBase are refused rather than sent to the driver.
    if (_boardType == BOARDTYPE_KX9 && regNum != 17) {
        if (regNum >= VirtualRegisterBase)
            return false;
        if (regNum > BoardRegisterCount(_boardID)) {
            std::fprintf(stderr, "WriteRegister failed due to out of bounds regnum: %d\n", int(regNum));
            return false;
        }
        if (_pRegisterBase == nullptr || shift >= 32)
            return false;
        ULWord word = value;
        // Read-modify-write: with mask 0x78, shift 3 and value 5, (5 << 3) & 0x78 = 0x28 is merged
        // with the old bits outside 0x78.
        if (mask != kFullMask) {
            // The shifted value is clipped to its field so it cannot spill into neighbouring bits.
            word = ((value << shift) & mask) | (plat::Load32(_pRegisterBase + regNum) & ~mask);
        }
        plat::Store32(_pRegisterBase + regNum, word);
        return true;
    }
    if (_hDevice == -1)
        return false;
    // Register 17 and other board types are written by the driver.
    qrb6drv::RegisterRecord record{regNum, value, mask, shift};
    if (!Request(IOCTL_QRB6_WRITE_REGISTER, &record)) {
        DisplayError("IOCTL_QRB6_WRITE_REGISTER failed");
        return false;
    }
    return true;
}

// ---- interrupts ----

bool CQRB6LinuxDriverInterface::ConfigureInterrupt(bool enable, _INTERRUPT_ENUMS_ type)
{
    if (_hDevice == -1)
        return false;
    // The record carries the interrupt type, 1 or 0 for enable and an unused third word.
    qrb6drv::ThreeWordRecord record{uint32_t(type), enable ? 1u : 0u, 0};
    if (!Request(IOCTL_QRB6_INTERRUPT_CONTROL, &record)) {
        DisplayError("IOCTL_QRB6_INTERRUPT_CONTROL failed");
        return false;
    }
    return true;
}

// Does nothing on this platform and reports success.
bool CQRB6LinuxDriverInterface::ConfigureEventSubscription(bool, _INTERRUPT_ENUMS_, ULWord*) { return true; }

bool CQRB6LinuxDriverInterface::GetInterruptCount(_INTERRUPT_ENUMS_ type, ULWord* count)
{
    // Only these six interrupt kinds can be counted; any other is refused before the driver is
    // asked.
    switch (type) {
        case eOutputVerticalInterrupt:
        case eInput1VerticalInterrupt:
        case eInput2VerticalInterrupt:
        case eInterrupt12:
        case eInterrupt13:
        case eInterrupt14: break;
        default:
            DisplayError("Unsupported interrupt count request.  Only vertical, input and I2C interrupts are counted.");
            return false;
    }
    if (_hDevice == -1)
        return false;
    // The count request code goes in the first word and the type in the third, where the driver
    // returns the count.
    qrb6drv::ThreeWordRecord record{qrb6drv::kInterruptCountRequest, 0, uint32_t(type)};
    if (!Request(IOCTL_QRB6_INTERRUPT_CONTROL, &record)) {
        DisplayError("IOCTL_QRB6_INTERRUPT_CONTROL failed");
        return false;
    }
    *count = record.word2;
    return true;
}

bool CQRB6LinuxDriverInterface::WaitForInterrupt(_INTERRUPT_ENUMS_ type, ULWord timeout)
{
    if (_remoteHandle != -1)
        return CQRB6DriverInterface::WaitForInterrupt(type, timeout);
    if (_hDevice == -1)
        return false;
    qrb6drv::ThreeWordRecord record{uint32_t(type), timeout, 0};
    if (!Request(IOCTL_QRB6_WAITFOR_INTERRUPT, &record)) {
        DisplayError("IOCTL_QRB6_WAITFOR_INTERRUPT failed");
        return false;
    }
    // A successful ioctl still gives false when the driver leaves the third word at 0.
    return record.word2 != 0;
}

// ---- other driver requests ----

bool CQRB6LinuxDriverInterface::ControlDriverDebugMessages(QRB6_DriverDebugMessageSet set, bool enable)
{
    if (_hDevice == -1)
        return false;
    qrb6drv::ThreeWordRecord record{uint32_t(set), enable ? 1u : 0u, 0};
    if (!Request(IOCTL_QRB6_CONTROL_DRIVER_DEBUG_MESSAGES, &record)) {
        DisplayError("IOCTL_QRB6_CONTROL_DRIVER_DEBUG_MESSAGES failed");
        return false;
    }
    // The result is the driver's third word, not whether the request went through.
    return record.word2 != 0;
}

bool CQRB6LinuxDriverInterface::SetupBoard()
{
    if (_hDevice == -1)
        return false;
    // The request carries no record.
    if (!Request(IOCTL_QRB6_SETUP_BOARD, nullptr)) {
        DisplayError("IOCTL_QRB6_SETUP_BOARD failed");
        return false;
    }
    return true;
}

bool CQRB6LinuxDriverInterface::RestoreHardwareProcampRegisters()
{
    if (_hDevice == -1)
        return false;
    if (!Request(IOCTL_QRB6_RESTORE_HARDWARE_PROCAMP_REGISTERS, nullptr)) {
        DisplayError("IOCTL_QRB6_RESTORE_HARDWARE_PROCAMP_REGISTERS failed");
        return false;
    }
    return true;
}

bool CQRB6LinuxDriverInterface::DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info, QRB6W4BitFileType kind)
{
    if (_remoteHandle != -1) {
        if (!CQRB6DriverInterface::DriverGetBitFileInformation(info, kind)) {
            DisplayError("QRB6DriverGetBitFileInformationRemote failed");
            return false;
        }
        return true;
    }
    // Locally only the video-processing image is answered, and a failed request returns false
    // without a message.
    if (kind != QRB6W4_VideoProcBitFile || _hDevice == -1)
        return false;
    return Request(IOCTL_QRB6_GET_BITFILE_INFO, &info);
}

bool CQRB6LinuxDriverInterface::DriverSetBitFileInformation(BITFILE_INFO_STRUCT& info)
{
    if (_hDevice == -1)
        return false;
    if (!Request(IOCTL_QRB6_SET_BITFILE_INFO, &info)) {
        DisplayError("IOCTL_QRB6_SET_BITFILE_INFO failed");
        return false;
    }
    return true;
}

bool CQRB6LinuxDriverInterface::GetDriverVersion(ULWord* version)
{
    if (_remoteHandle != -1)
        return GetDriverVersionRemote(version);
    // The version comes back as register 10000 through ReadRegister.
    return ReadRegister(10000, version);
}

bool CQRB6LinuxDriverInterface::GetDriverVersionText(std::string& text)
{
    ULWord version = 0;
    if (!GetDriverVersion(&version))
        return false;
    char buffer[31];
    // Bits 4-7 are the major number, bits 0-3 the minor, bits 8-14 a beta number and bit 15 a
    // debug flag: 0x8312 gives "1.2 Beta 3 Debug". Each append checks n so that text past the
    // 31-byte buffer is cut, not overflowed.
    int n = std::snprintf(buffer, sizeof buffer, "%d.%d", int((version >> 4) & 0xF), int(version & 0xF));
    const ULWord beta = (version >> 8) & 0x7F;
    if (beta != 0 && n < int(sizeof buffer))
        n += std::snprintf(buffer + n, sizeof buffer - size_t(n), " Beta %d", int(beta));
    if ((version & 0x8000) && n < int(sizeof buffer))
        std::snprintf(buffer + n, sizeof buffer - size_t(n), " Debug");
    text = buffer;
    return true;
}

// ---- windows ----

namespace {

// Maps one window of the open device read-write and shared; false when the driver refuses it.
template <class T>
bool MapWindow(int device, off_t selector, size_t size, T** base)
{
    // The selector, passed as the mmap offset, tells the driver which of the card's windows to
    // map.
    void* p = plat::DevMmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, device, selector);
    if (p == MAP_FAILED)
        return false;
    *base = static_cast<T*>(p);
    return true;
}

// Unmaps a window when it is mapped.
template <class T>
void UnmapWindow(T** base, size_t size)
{
    // The pointer is cleared so that a second unmap does nothing.
    if (*base) {
        plat::DevMunmap(*base, size);
        *base = nullptr;
    }
}

}  // namespace

bool CQRB6LinuxDriverInterface::GetBA0MemorySize(ULWord* size)
{
    *size = qrb6drv::kRegisterWindowSize;
    return true;
}

// The frame-buffer and PCI-flash window sizes come from registers 10001 and 10005.
bool CQRB6LinuxDriverInterface::GetBA1MemorySize(ULWord* size) { return ReadRegister(10001, size); }
bool CQRB6LinuxDriverInterface::GetBA4MemorySize(ULWord* size) { return ReadRegister(10005, size); }

bool CQRB6LinuxDriverInterface::MapFrameBuffers()
{
    // Mapping is done once; later calls return true while the window stays mapped.
    if (_pFrameBufferBase)
        return true;
    if (_hDevice == -1)
        return false;
    ULWord size = 0;
    if (!GetBA1MemorySize(&size)) {
        DisplayError("MapFrameBuffers failed - couldn't get BA1MemorySize");
        return false;
    }
    // A size of 0 means the driver offers no frame-buffer window, so only driver-buffer DMA
    // remains.
    if (size == 0) {
        DisplayError("BA1MemorySize is 0 -- module loaded with MapFrameBuffers=0?");
        DisplayError("PIO mode not available, only driverbuffer DMA.");
        return false;
    }
    if (!MapWindow(_hDevice, qrb6drv::kWindowFrameBuffers, size, &_pFrameBufferBase)) {
        DisplayError("MapFrameBuffers failed in call to mmap()");
        return false;
    }
    _frameBufferWindowSize = size;
    ULWord boardID = 0;
    ReadRegister(50, &boardID);
    if (boardID == 0)
        return false;
    // On boards with separate channel windows, channel 2 starts _frameOffsetCh2 bytes into the
    // mapped window and channel 1 at its start.
    if (!BoardHasSingleFrameBufferWindow(boardID)) {
        _pFrameBaseCh1 = _pFrameBufferBase;
        _pFrameBaseCh2 = reinterpret_cast<ULWord*>(reinterpret_cast<uint8_t*>(_pFrameBufferBase) + _frameOffsetCh2);
    }
    return true;
}

bool CQRB6LinuxDriverInterface::UnmapFrameBuffers()
{
    if (!_pFrameBufferBase)
        return true;
    ULWord size = 0;
    if (!GetBA1MemorySize(&size)) {
        DisplayError("UnmapFrameBuffers failed - couldn't get BA1MemorySize");
        return false;
    }
    // Unmaps with the size stored when mapping; the size query above only decides whether this
    // step runs.
    UnmapWindow(&_pFrameBufferBase, _frameBufferWindowSize);
    return true;
}

bool CQRB6LinuxDriverInterface::MapRegisters()
{
    if (_pRegisterBase)
        return true;
    if (_hDevice == -1)
        return false;
    // The size is stored so UnmapRegisters can later release exactly this length.
    GetBA0MemorySize(&_registerWindowSize);
    return MapWindow(_hDevice, qrb6drv::kWindowRegisters, _registerWindowSize, &_pRegisterBase);
}

bool CQRB6LinuxDriverInterface::UnmapRegisters()
{
    UnmapWindow(&_pRegisterBase, _registerWindowSize);
    return true;
}

bool CQRB6LinuxDriverInterface::MapPCIFlash()
{
    if (_pPCIFlashBase)
        return true;
    if (_hDevice == -1)
        return false;
    ULWord size = 0;
    if (!GetBA4MemorySize(&size)) {
        DisplayError("MapPCIFlash(): couldn't get BA4MemorySize");
        return false;
    }
    if (size == 0) {
        DisplayError("MapPCIFlash(): BA4MemorySize == 0");
        return false;
    }
    if (!MapWindow(_hDevice, qrb6drv::kWindowPCIFlash, size, &_pPCIFlashBase)) {
        DisplayError("MapPCIFlash(): mmap of BAR4 for PCI Flash failed");
        return false;
    }
    // The size is kept for UnmapPCIFlash and reset to 0 once the window is released.
    _pciFlashSize = size;
    return true;
}

bool CQRB6LinuxDriverInterface::UnmapPCIFlash()
{
    if (_pPCIFlashBase) {
        UnmapWindow(&_pPCIFlashBase, _pciFlashSize);
        _pciFlashSize = 0;
    }
    return true;
}

bool CQRB6LinuxDriverInterface::MapBCSR()
{
    if (_pBCSRBase)
        return true;
    if (_hDevice == -1)
        return false;
    // Register 21 reads need this window as well as the register window.
    return MapWindow(_hDevice, qrb6drv::kWindowBCSR, qrb6drv::kBCSRWindowSize, &_pBCSRBase);
}

bool CQRB6LinuxDriverInterface::UnmapBCSR()
{
    UnmapWindow(&_pBCSRBase, qrb6drv::kBCSRWindowSize);
    return true;
}

bool CQRB6LinuxDriverInterface::MapKX9FPGAConfig()
{
    if (_pFPGAConfigBase)
        return true;
    if (_hDevice == -1)
        return false;
    // The window through which the bitfile loader pushes configuration data into the FPGA.
    return MapWindow(_hDevice, qrb6drv::kWindowFPGAConfig, qrb6drv::kFPGAConfigWindowSize, &_pFPGAConfigBase);
}

bool CQRB6LinuxDriverInterface::UnmapKX9FPGAConfig()
{
    UnmapWindow(&_pFPGAConfigBase, qrb6drv::kFPGAConfigWindowSize);
    return true;
}

// ---- operations without effect on this platform ----

bool CQRB6LinuxDriverInterface::DmaTransfer(QRB6DMAEngine, bool, ULWord, ULWord*, ULWord, ULWord, bool)
{
    // Every DMA variant and AutoCirculate report failure on this platform.
    return false;
}
bool CQRB6LinuxDriverInterface::DmaTransfer(QRB6DMAEngine, bool, ULWord, ULWord*, ULWord, ULWord, ULWord, ULWord,
                                            ULWord, bool)
{
    return false;
}
bool CQRB6LinuxDriverInterface::DmaWriteFrameDriverBuffer(QRB6DMAEngine, ULWord, unsigned long, ULWord, ULWord)
{
    return false;
}
bool CQRB6LinuxDriverInterface::DmaWriteFrameDriverBuffer(QRB6DMAEngine, ULWord, unsigned long, ULWord, ULWord, ULWord,
                                                          ULWord)
{
    return false;
}
bool CQRB6LinuxDriverInterface::DmaReadFrameDriverBuffer(QRB6DMAEngine, ULWord, unsigned long, ULWord, ULWord, ULWord,
                                                         ULWord)
{
    return false;
}
bool CQRB6LinuxDriverInterface::DmaReadFrameDriverBuffer(QRB6DMAEngine, ULWord, unsigned long, ULWord, ULWord, ULWord,
                                                         ULWord, ULWord, ULWord)
{
    return false;
}
bool CQRB6LinuxDriverInterface::DmaWriteWithOffsets(QRB6DMAEngine, ULWord, ULWord*, ULWord, ULWord, ULWord)
{
    return false;
}
bool CQRB6LinuxDriverInterface::DmaReadWithOffsets(QRB6DMAEngine, ULWord, ULWord*, ULWord, ULWord, ULWord)
{
    return false;
}
bool CQRB6LinuxDriverInterface::AutoCirculate(AUTOCIRCULATE_DATA&) { return false; }
bool CQRB6LinuxDriverInterface::ReservedUnmap() { return false; }
bool CQRB6LinuxDriverInterface::ReservedUnmap2() { return false; }
bool CQRB6LinuxDriverInterface::ReservedOperation1(ULWord) { return false; }
bool CQRB6LinuxDriverInterface::ReservedOperation2(ULWord, ULWord) { return false; }
bool CQRB6LinuxDriverInterface::ReservedOperation4(ULWord) { return false; }
bool CQRB6LinuxDriverInterface::ReservedOperation5(ULWord) { return false; }
bool CQRB6LinuxDriverInterface::ReservedOperation6(ULWord) { return false; }
bool CQRB6LinuxDriverInterface::ReservedOperation7(ULWord) { return false; }
// Frame-buffer resizing needs no work here, so both ends report success.
bool CQRB6LinuxDriverInterface::BeginFrameBufferResize() { return true; }
bool CQRB6LinuxDriverInterface::EndFrameBufferResize(ULWord) { return true; }
// Always false, so the cached value below is available only once something has set
// _cachedBoardValue to a nonzero value.
bool CQRB6LinuxDriverInterface::QueryCachedBoardValue() { return false; }

bool CQRB6LinuxDriverInterface::GetCachedBoardValue(ULWord* value)
{
    // A stored value of 0 counts as not cached.
    if (_cachedBoardValue == 0 && !QueryCachedBoardValue())
        return false;
    *value = _cachedBoardValue;
    return true;
}

// These driver registers are read and written through the same ReadRegister and WriteRegister
// paths as any other.
bool CQRB6LinuxDriverInterface::ReadDriverRegister10002(ULWord* value) { return ReadRegister(10002, value); }
bool CQRB6LinuxDriverInterface::ReadDriverRegister10003(ULWord* value) { return ReadRegister(10003, value); }
bool CQRB6LinuxDriverInterface::ReadDriverRegister10007(ULWord* value) { return ReadRegister(10007, value); }
bool CQRB6LinuxDriverInterface::WriteDriverRegister10003(ULWord value) { return WriteRegister(10003, value); }
