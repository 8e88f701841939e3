// The kernel driver's request codes and records for the video card's device node (/dev/kx9).
// Type 0xBB; numbers, directions and record sizes are fixed by the driver. The codes are built by
// this host's ioctl encoding (_IOW/_IOWR/_IO), so the same (type, number, direction, size) reaches
// the driver on every processor. The layout is the driver's interface: the SDK includes it from here,
// and the driver model of the simulated unit serves it.
#pragma once

#include <sys/ioctl.h>
#include <cstdint>

namespace qrb6drv {

constexpr unsigned kIoctlType = 0xBB;

// {regNum, value, mask, shift}: the driver applies mask and shift.
struct RegisterRecord {
    uint32_t regNum;
    uint32_t value;
    uint32_t mask;
    uint32_t shift;
};
static_assert(sizeof(RegisterRecord) == 16);

// {type, enable, count} for interrupt control; {type, timeout ms, success} for the wait;
// {message set, enable, success} for debug messages. The driver writes the third word back,
// although the requests are encoded write-only.
struct ThreeWordRecord {
    uint32_t word0;
    uint32_t word1;
    uint32_t word2;
};
static_assert(sizeof(ThreeWordRecord) == 12);

// The bit-file information record: 1024 bytes in native byte order.
struct BitfileInfoRecord {
    uint8_t bytes[1024];
};
static_assert(sizeof(BitfileInfoRecord) == 1024);

// Count request: the type word of the interrupt-control record that asks for a count.
constexpr uint32_t kInterruptCountRequest = 8;

}  // namespace qrb6drv

#define IOCTL_QRB6_WRITE_REGISTER _IOW(0xBB, 0x30, qrb6drv::RegisterRecord)
#define IOCTL_QRB6_READ_REGISTER _IOWR(0xBB, 0x31, qrb6drv::RegisterRecord)
#define IOCTL_QRB6_INTERRUPT_CONTROL _IOW(0xBB, 0xDC, qrb6drv::ThreeWordRecord)
#define IOCTL_QRB6_WAITFOR_INTERRUPT _IOW(0xBB, 0xDD, qrb6drv::ThreeWordRecord)
#define IOCTL_QRB6_CONTROL_DRIVER_DEBUG_MESSAGES _IOW(0xBB, 0xE6, qrb6drv::ThreeWordRecord)
#define IOCTL_QRB6_SETUP_BOARD _IO(0xBB, 0xE7)
#define IOCTL_QRB6_RESTORE_HARDWARE_PROCAMP_REGISTERS _IO(0xBB, 0xE8)
#define IOCTL_QRB6_SET_BITFILE_INFO _IOWR(0xBB, 0xF0, qrb6drv::BitfileInfoRecord)
#define IOCTL_QRB6_GET_BITFILE_INFO _IOWR(0xBB, 0xF1, qrb6drv::BitfileInfoRecord)

// Window selectors: the mmap offset picks the window.
namespace qrb6drv {
constexpr long kWindowFrameBuffers = 0;
constexpr long kWindowRegisters = 0x1000;
constexpr long kWindowPCIFlash = 0x4000;
constexpr long kWindowBCSR = 0x8000;
constexpr long kWindowFPGAConfig = 0x10000;
constexpr uint32_t kRegisterWindowSize = 0x8000;
constexpr uint32_t kBCSRWindowSize = 0x1000;
constexpr uint32_t kFPGAConfigWindowSize = 0x1000;
}  // namespace qrb6drv
