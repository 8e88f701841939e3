// Basic types of the video-card SDK: words, board identity, interrupt types and the driver
// records that cross the class interfaces.
#pragma once

#include <cstdint>

using ULWord = uint32_t;
using UWord = uint16_t;

// One bit per board family; the unit's board is BOARDTYPE_KX9 (device node /dev/kx9).
enum QRB6BoardType : uint32_t {
    BOARDTYPE_UNKNOWN = 0,
    BOARDTYPE_KX9 = 64,
};

// The value of card register 50.
using QRB6BoardID = uint32_t;
constexpr QRB6BoardID QRB6_BOARDID_KX9 = 0x10207701;

// The card's interrupt types. 8 is not an interrupt: it is the count-request code of the driver's
// interrupt-control request.
enum _INTERRUPT_ENUMS_ : uint32_t {
    eOutputVerticalInterrupt = 0,
    eInterrupt1 = 1,
    eInput1VerticalInterrupt = 2,
    eInput2VerticalInterrupt = 3,
    eInterrupt4 = 4,
    eInterrupt5 = 5,
    eInterrupt6 = 6,
    eInterrupt7 = 7,
    eGetInterruptCount = 8,
    eInterrupt10 = 10,
    eInterrupt11 = 11,
    eInterrupt12 = 12,
    eInterrupt13 = 13,
    eInterrupt14 = 14,
};

// Video vocabulary, 32-bit values; their enumerators live with the format tables.
enum QRB6VideoFormat : uint32_t;
enum QRB6FrameGeometry : uint32_t;
enum QRB6FrameBufferFormat : uint32_t;
enum QRB6BitfileType : uint32_t;

enum QRB6DMAEngine : uint32_t { QRB6_DMA_FIRST_AVAILABLE = 0 };
enum QRB6_DriverDebugMessageSet : uint32_t { QRB6_DRIVER_ALL_DEBUG_MESSAGES = 0 };
enum QRB6W4BitFileType : uint32_t { QRB6W4_VideoProcBitFile = 0 };

// The 1024-byte record that tells the driver which FPGA image is loaded (native byte order).
struct BITFILE_INFO_STRUCT {
    ULWord reserved0;
    ULWord structVersion;
    ULWord structSize;
    ULWord numBytes;
    char dateStr[16];
    char timeStr[16];
    char designNameStr[16];
    ULWord bitFileType;
    ULWord reserved[239];
};
static_assert(sizeof(BITFILE_INFO_STRUCT) == 1024);

// One entry of a multi-register read: {register, value, mask, shift}.
struct QRB6ReadWriteRegisterSingle {
    ULWord registerNumber;
    ULWord registerValue;
    ULWord registerMask;
    ULWord registerShift;
};

struct AUTOCIRCULATE_DATA;

constexpr ULWord VirtualRegisterBase = 10000;
