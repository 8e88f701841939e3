/*
 * Drives the front-panel display by writing command and character bytes, one at a time, to a
 * single mapped byte of physical memory. The port pointer and the mapping flags are static, so all
 * instances share one mapping: the first constructor maps it and resets the module, later
 * constructors only count themselves, and the last destructor unmaps it. Each command method is a
 * fixed byte sequence pushed through Send. BusyWait polls follow the steps where the module must
 * finish before the next byte.
 */
#include "child/kx9/display/noritake.h"

#include "platform/clock.h"
#include "platform/physmem.h"
#include "platform/window.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

volatile uint8_t* CNoritake::_port = nullptr;
bool CNoritake::_portMapped = false;
bool CNoritake::_mapFailed = false;
int CNoritake::_instanceCount = 0;

namespace {
constexpr int kSettleIterations = 512;
constexpr int kMaxWriteChars = 20;
}  // namespace

CNoritake::CNoritake()
{
    // Mapping is tried at most once while instances exist. After a failure, _mapFailed stops
    // retries until the instance count returns to zero.
    if (!_portMapped && !_mapFailed) {
        void* p = plat::PhysMap(plat::kPhysDisplay, 1);
        if (p) {
            _port = static_cast<volatile uint8_t*>(p);
            // Init runs only after _port is set, because Send and BusyWait do nothing while it is
            // null.
            Init();
            _portMapped = true;
        } else {
            // Without the port nothing can be drawn; every operation then sends nothing.
            std::printf(
                "CNoritake::CNoritake(): cannot map the display at physical address %08llx (%s); "
                "nothing will be drawn\n",
                static_cast<unsigned long long>(plat::kPhysDisplay), std::strerror(errno));
            _mapFailed = true;
        }
    }
    ++_instanceCount;
}

CNoritake::~CNoritake()
{
    // Only the last instance releases the port. Clearing _mapFailed as well lets a later
    // constructor try the mapping again.
    if (--_instanceCount == 0) {
        if (_portMapped)
            plat::PhysUnmap(const_cast<uint8_t*>(_port), 1);
        _port = nullptr;
        _portMapped = false;
        _mapFailed = false;
    }
}

void CNoritake::Send(uint8_t byte)
{
    if (!_port)
        return;
    plat::Store8(_port, byte);
    // The empty asm with a memory clobber keeps the compiler from removing this loop, which spaces
    // each byte from the next.
    for (int i = 0; i < kSettleIterations; ++i)
        asm volatile("" ::: "memory");
}

void CNoritake::Send16(int value)
{
    // Low byte first: 300 goes out as 0x2C, then 0x01.
    Send(static_cast<uint8_t>(value & 0xFF));
    Send(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void CNoritake::BusyWait(int pollLimit)
{
    if (!_port || pollLimit <= 0)
        return;
    int reads = 0;
    bool busy = true;
    while (reads < pollLimit) {
        const uint8_t status = plat::Load8(_port);
        ++reads;
        // Bit 7 of the status means busy, and the first read with it clear ends the wait. A limit
        // of 0 or less returns without any read.
        if ((status & 0x80) == 0) {
            busy = false;
            break;
        }
    }
    if (busy)
        std::printf("Noritake BusyWait timed out at %d.\n", reads);
}

void CNoritake::Init()
{
    Send(0x1B);
    Send(0x40);
    BusyWait(500);
}

void CNoritake::Clear()
{
    SelectWindow(0);
    SetCursor(0, 0);
    Send(0x0C);
}

void CNoritake::Write(const char* text)
{
    // Stops at the terminator or after 20 characters. A null text sends nothing, but the final
    // one-read poll still runs.
    for (int n = 0; text && text[n] != '\0' && n < kMaxWriteChars; ++n) {
        Send(static_cast<uint8_t>(text[n]));
        BusyWait(77777);
    }
    BusyWait(1);
}

void CNoritake::ClearWindow() { Send(0x0C); }

void CNoritake::SelectWindow(int window)
{
    BusyWait(10000);
    Send(0x1F);
    Send(0x28);
    Send(0x77);
    Send(0x01);
    Send(static_cast<uint8_t>(window));
    BusyWait(100000);
}

void CNoritake::DefineWindow(int window, int x, int y, int width, int height)
{
    Send(0x1F);
    Send(0x28);
    Send(0x77);
    Send(0x02);
    Send(static_cast<uint8_t>(window));
    Send(0x01);
    Send16(x);
    Send16(y);
    Send16(width);
    Send16(height);
    BusyWait(10000);
}

void CNoritake::SetCursor(int x, int y)
{
    Send(0x1F);
    Send(0x24);
    Send16(x);
    Send16(y);
}

void CNoritake::SetFontWidth(int code)
{
    Send(0x1F);
    Send(0x28);
    Send(0x67);
    Send(0x03);
    Send(static_cast<uint8_t>(code));
}

void CNoritake::SetMagnify(int x, int y)
{
    Send(0x1F);
    Send(0x28);
    Send(0x67);
    Send(0x40);
    Send(static_cast<uint8_t>(x));
    Send(static_cast<uint8_t>(y));
}

void CNoritake::SetBrightness(int level)
{
    // Only the low byte counts, and it is then clamped to 1..8. For example, 12 gives 8, 0 gives
    // 1, 0x105 gives 5, and 256 (low byte 0) gives 1.
    uint8_t n = static_cast<uint8_t>(level & 0xFF);
    if (n > 8)
        n = 8;
    if (n == 0)
        n = 1;
    Send(0x1F);
    Send(0x58);
    Send(n);
}

void CNoritake::SetReverse()
{
    Send(0x1F);
    Send(0x72);
    Send(0x01);
}

void CNoritake::SetHorizontalScroll(int speed)
{
    Send(0x1F);
    Send(0x73);
    Send(static_cast<uint8_t>(speed));
    // Fixed 10 ms sleeps follow each half of this sequence instead of status polls.
    plat::SleepMs(10);
    Send(0x1F);
    Send(0x03);
    plat::SleepMs(10);
}

void CNoritake::BeginBitImage(int width, int height)
{
    Send(0x1F);
    Send(0x28);
    Send(0x66);
    Send(0x11);
    Send16(width);
    Send16(height);
    Send(0x01);
    BusyWait(100000);
}

void CNoritake::WriteBitImageData(const uint8_t* bytes, int count)
{
    if (!bytes || count <= 0)
        return;
    // The image bytes go out paced only by Send's settle loop, with one short poll after the whole
    // block.
    for (int i = 0; i < count; ++i)
        Send(bytes[i]);
    BusyWait(500);
}

void CNoritake::ScrollAction(int count, int speed)
{
    Send(0x1F);
    Send(0x28);
    Send(0x61);
    Send(0x10);
    Send(0x02);
    Send(0x00);
    Send16(count);
    Send(static_cast<uint8_t>(speed));
}
