// Device calls of the simulated unit. /dev/kx9 opens only while the unit exists; each open is a
// real descriptor of the card file, so descriptors are distinct and a leak shows in the card's
// open-descriptor count. Requests are served by the card model, windows are mappings of the card
// file's stores.
#include "platform/device.h"

#include "platform/driver_requests.h"
#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "platform/sim/unit_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace plat {

namespace card = sim::card;

namespace {

// What DevMmap mapped at an address: its length and its window index.
struct Mapping {
    size_t length;
    unsigned window;
};

std::mutex g_mutex;
std::map<int, std::shared_ptr<card::CCard>> g_open;  // descriptor -> the card it opened
// Keyed by mapping address; DevMunmap releases only addresses found here.
std::map<void*, Mapping> g_mappings;

std::shared_ptr<card::CCard> CardOf(int fd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_open.find(fd);
    // Returns a copy of the shared pointer, so the card stays alive for the caller's request even
    // if DevClose runs at the same time.
    return it == g_open.end() ? nullptr : it->second;
}

int Fail(int err)
{
    errno = err;
    return -1;
}

// Unknown driver codes become kReqUnknown, which DevIoctl answers with ENOTTY.
unsigned RequestOf(unsigned long request)
{
    switch (request) {
        case IOCTL_QRB6_WRITE_REGISTER: return card::kReqWriteRegister;
        case IOCTL_QRB6_READ_REGISTER: return card::kReqReadRegister;
        case IOCTL_QRB6_INTERRUPT_CONTROL: return card::kReqInterruptControl;
        case IOCTL_QRB6_WAITFOR_INTERRUPT: return card::kReqWaitForInterrupt;
        case IOCTL_QRB6_CONTROL_DRIVER_DEBUG_MESSAGES: return card::kReqDebugMessages;
        case IOCTL_QRB6_SETUP_BOARD: return card::kReqSetupBoard;
        case IOCTL_QRB6_RESTORE_HARDWARE_PROCAMP_REGISTERS: return card::kReqRestoreProcamp;
        case IOCTL_QRB6_SET_BITFILE_INFO: return card::kReqSetBitfileInfo;
        case IOCTL_QRB6_GET_BITFILE_INFO: return card::kReqGetBitfileInfo;
        default: return card::kReqUnknown;
    }
}

// How many 32-bit words of the argument are copied into the request log; 0 for bitfile info and
// requests with no record.
size_t RecordWords(unsigned request)
{
    switch (request) {
        case card::kReqWriteRegister:
        case card::kReqReadRegister: return 4;
        case card::kReqInterruptControl:
        case card::kReqWaitForInterrupt:
        case card::kReqDebugMessages: return 3;
        default: return 0;
    }
}

// Serves one request; 0 or an errno.
int Serve(card::CCard& c, unsigned request, void* arg)
{
    card::CardShared& s = c.Shared();
    int err = 0;
    switch (request) {
        case card::kReqWriteRegister: {
            auto* r = static_cast<qrb6drv::RegisterRecord*>(arg);
            // Shifting a 32-bit value by 32 or more is undefined, so such a shift is refused.
            if (r->shift >= 32)
                return EINVAL;
            uint32_t word = r->value;
            // A full mask writes value unshifted. Otherwise it is a read-modify-write: mask
            // 0xFF00, shift 8, value 0x12 and current 0xAABBCCDD give 0xAABB12DD.
            if (r->mask != 0xFFFFFFFFu) {
                uint32_t current = 0;
                if (!c.DriverRead(r->regNum, &current, &err))
                    return err;
                word = ((r->value << r->shift) & r->mask) | (current & ~r->mask);
            }
            return c.DriverWrite(r->regNum, word, &err) ? 0 : err;
        }
        case card::kReqReadRegister: {
            auto* r = static_cast<qrb6drv::RegisterRecord*>(arg);
            if (r->shift >= 32)
                return EINVAL;
            uint32_t word = 0;
            if (!c.DriverRead(r->regNum, &word, &err))
                return err;
            // For example, mask 0xFF00, shift 8 and word 0x1234 give 0x12.
            r->value = (word & r->mask) >> r->shift;
            return 0;
        }
        case card::kReqInterruptControl: {
            auto* r = static_cast<qrb6drv::ThreeWordRecord*>(arg);
            // Count request: word2 names the interrupt type on input and holds its count on
            // return.
            if (r->word0 == qrb6drv::kInterruptCountRequest) {
                if (r->word2 >= card::kIrqTypes)
                    return EINVAL;
                r->word2 = c.Count(r->word2);
                return 0;
            }
            if (r->word0 >= card::kIrqTypes)
                return EINVAL;
            c.CatchUpRealtime();
            s.irq[r->word0].enabled.store(r->word1 != 0);
            return 0;
        }
        case card::kReqWaitForInterrupt: {
            auto* r = static_cast<qrb6drv::ThreeWordRecord*>(arg);
            if (r->word0 >= card::kIrqTypes)
                return EINVAL;
            // word1 is passed to Wait, and word2 reports 1 when Wait returns true, otherwise 0.
            r->word2 = c.Wait(r->word0, r->word1) ? 1 : 0;
            return 0;
        }
        case card::kReqDebugMessages: {
            auto* r = static_cast<qrb6drv::ThreeWordRecord*>(arg);
            // Always reports 1 and changes nothing.
            r->word2 = 1;
            return 0;
        }
        case card::kReqSetupBoard:
        case card::kReqRestoreProcamp: return 0;
        // Both directions copy the full fixed size; DevIoctl has already refused a null argument.
        case card::kReqSetBitfileInfo: std::memcpy(s.bitfileInfo, arg, sizeof s.bitfileInfo); return 0;
        case card::kReqGetBitfileInfo: std::memcpy(arg, s.bitfileInfo, sizeof s.bitfileInfo); return 0;
        default: return ENOTTY;
    }
}

}  // namespace

int DevOpen(const char* unitPath, int flags)
{
    (void)flags;  // the card node is always opened for reading and writing
    // Only the exact path /dev/kx9 opens, and only while the unit exists.
    if (!unitPath || std::strcmp(unitPath, "/dev/kx9") != 0 || !UnitExists())
        return Fail(ENOENT);
    // Each open gets a fresh descriptor of the card file, sized to kFileSize.
    const int fd = sim::OpenStateFile(card::CardPath(), true, card::kFileSize);
    if (fd < 0)
        return -1;
    auto c = std::make_shared<card::CCard>(fd);
    if (!c->Ok()) {
        close(fd);
        return Fail(ENODEV);
    }
    int err = 0;
    // An armed open fault fails the call with its errno after the descriptor is closed.
    if (card::FaultHits(c->Shared().openFault, &err)) {
        close(fd);
        return Fail(err);
    }
    // openCount rises only on a successful open and falls in DevClose, so a leaked descriptor
    // leaves it raised.
    c->Shared().openCount.fetch_add(1);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_open[fd] = std::move(c);
    return fd;
}

int DevClose(int fd)
{
    std::shared_ptr<card::CCard> c;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_open.find(fd);
        if (it == g_open.end())
            return Fail(EBADF);
        // The card is moved out under the lock; the count and the close happen after it is
        // released.
        c = std::move(it->second);
        g_open.erase(it);
    }
    c->Shared().openCount.fetch_sub(1);
    return close(fd);
}

int DevIoctl(int fd, unsigned long request, void* arg)
{
    std::shared_ptr<card::CCard> c = CardOf(fd);
    if (!c)
        return Fail(EBADF);
    const unsigned req = RequestOf(request);
    const size_t words = RecordWords(req);
    const bool needsArg = req == card::kReqSetBitfileInfo || req == card::kReqGetBitfileInfo || words > 0;
    uint32_t logged[4] = {0, 0, 0, 0};
    // Copied before serving, so the log shows the caller's input rather than what Serve writes
    // back.
    if (arg && words > 0)
        std::memcpy(logged, arg, words * 4);
    int err = 0;
    // Checked in order: unknown request, missing argument, armed fault, then serving. Every
    // outcome, failures included, is logged.
    if (req == card::kReqUnknown)
        err = ENOTTY;
    else if (needsArg && !arg)
        err = EFAULT;
    else if (!card::FaultHits(c->Shared().requestFault[req], &err))
        err = Serve(*c, req, arg);
    card::LogRequest(c->Shared(), req, request, logged, err);
    return err ? Fail(err) : 0;
}

void* DevMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    std::shared_ptr<card::CCard> c = CardOf(fd);
    if (!c) {
        errno = EBADF;
        return MAP_FAILED;
    }
    unsigned window = card::kWindowCount;
    // The mmap offset selects a window by matching a region's selector; it is not a file offset.
    for (unsigned w = 0; w < card::kWindowCount; ++w)
        if (card::WindowRegion(w).selector == offset)
            window = w;
    // Needs a known selector, a nonzero length within the region, and MAP_SHARED so the mapping
    // reaches the card file's store.
    if (window == card::kWindowCount || length == 0 || length > card::WindowRegion(window).size ||
        !(flags & MAP_SHARED)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    int err = 0;
    if (card::FaultHits(c->Shared().windowFault[window], &err)) {
        errno = err;
        return MAP_FAILED;
    }
    // Maps the card file at the window's real file offset.
    void* p = mmap(addr, length, prot, flags, fd, off_t(card::WindowRegion(window).fileOffset));
    if (p == MAP_FAILED)
        return MAP_FAILED;
    if (!card::AttachWindow(window, p, length, fd)) {
        munmap(p, length);
        errno = ENOMEM;
        return MAP_FAILED;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_mappings[p] = Mapping{length, window};
    return p;
}

int DevMunmap(void* addr, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_mappings.find(addr);
        if (it == g_mappings.end())
            return Fail(EINVAL);  // only mappings made here are released here
        g_mappings.erase(it);
    }
    // The window is detached before its memory is unmapped.
    card::DetachWindow(addr);
    return munmap(addr, length);
}

}  // namespace plat
