// The simulated card through the device and window seam: descriptors, request encodings, the
// request log, windows, faults and interrupt modes.
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/driver_requests.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/sdk/sim_unit.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <thread>

namespace card = plat::sim::card;

namespace {

// Each test gets its own SimUnit. /dev/kx9 opens only while it exists, as CardDeviceNoUnit shows.
class CardDevice : public ::testing::Test {
protected:
    kx9test::SimUnit unit;
};

}  // namespace

TEST(CardDeviceNoUnit, OpensOnlyWhileTheUnitExists)
{
    // Only a TempRoot is made here, with no unit, so the device path does not exist.
    kx9test::TempRoot root;
    errno = 0;
    EXPECT_EQ(plat::DevOpen("/dev/kx9", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(CardDevice, EachOpenIsADistinctCountedDescriptor)
{
    // Only the card's own path is served.
    EXPECT_EQ(plat::DevOpen("/dev/other", O_RDWR), -1);
    const int a = plat::DevOpen("/dev/kx9", O_RDWR);
    const int b = plat::DevOpen("/dev/kx9", O_RDWR);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    // openCount lives in the unit's shared state and rises and falls with each open and close.
    EXPECT_EQ(unit.Shared().openCount.load(), 2u);
    EXPECT_EQ(plat::DevClose(a), 0);
    EXPECT_EQ(plat::DevClose(b), 0);
    EXPECT_EQ(unit.Shared().openCount.load(), 0u);
    EXPECT_EQ(plat::DevClose(a), -1);  // closed twice: refused, not a foreign descriptor closed
    EXPECT_EQ(errno, EBADF);
}

// The host codes carry the same (type, number, direction, size) as the board's PowerPC codes
// (direction in the top three bits there: 1 none, 2 read, 4 write).
TEST(CardRequestCodes, MatchTheBoardsTypeNumberDirectionAndSize)
{
    struct Row {
        unsigned long host;
        uint32_t board;
    } const rows[] = {
        {IOCTL_QRB6_WRITE_REGISTER, 0x8010BB30},
        {IOCTL_QRB6_READ_REGISTER, 0xC010BB31},
        {IOCTL_QRB6_INTERRUPT_CONTROL, 0x800CBBDC},
        {IOCTL_QRB6_WAITFOR_INTERRUPT, 0x800CBBDD},
        {IOCTL_QRB6_CONTROL_DRIVER_DEBUG_MESSAGES, 0x800CBBE6},
        {IOCTL_QRB6_SETUP_BOARD, 0x2000BBE7},
        {IOCTL_QRB6_RESTORE_HARDWARE_PROCAMP_REGISTERS, 0x2000BBE8},
        {IOCTL_QRB6_SET_BITFILE_INFO, 0xC400BBF0},
        {IOCTL_QRB6_GET_BITFILE_INFO, 0xC400BBF1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.board);
        // Worked row: 0xC010BB31 >> 29 is 6, so read and write; (>> 16) & 0x1FFF is 16; (>> 8) &
        // 0xFF is 0xBB; the low byte is 0x31.
        const uint32_t dir = r.board >> 29;
        // Board direction 1 (none) maps to no host bits. Bits 2 and 4 map to _IOC_READ and
        // _IOC_WRITE.
        const unsigned hostDir = (dir & 2 ? _IOC_READ : 0) | (dir & 4 ? _IOC_WRITE : 0);
        EXPECT_EQ(_IOC_DIR(r.host), hostDir);
        EXPECT_EQ(_IOC_SIZE(r.host), (r.board >> 16) & 0x1FFF);
        EXPECT_EQ(_IOC_TYPE(r.host), (r.board >> 8) & 0xFF);
        EXPECT_EQ(_IOC_NR(r.host), r.board & 0xFF);
    }
}

TEST_F(CardDevice, RequestsAreServedAndLoggedUnknownOnesRefused)
{
    const int fd = plat::DevOpen("/dev/kx9", O_RDWR);
    ASSERT_GE(fd, 0);
    // Writing 0xAB with mask 0xFF00 and shift 8 stores 0xAB00 in register 3. The read below, with
    // mask 0xFFFF and shift 0, returns that 0xAB00.
    qrb6drv::RegisterRecord write{3, 0xAB, 0xFF00, 8};
    ASSERT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_WRITE_REGISTER, &write), 0);
    // The 0xDEADBEEF passed in is overwritten by the read.
    qrb6drv::RegisterRecord read{3, 0xDEADBEEF, 0xFFFF, 0};
    ASSERT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_READ_REGISTER, &read), 0);
    EXPECT_EQ(read.value, 0xAB00u);
    qrb6drv::RegisterRecord version{10000, 0, 0xFFFFFFFF, 0};
    ASSERT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_READ_REGISTER, &version), 0);
    EXPECT_NE(version.value, 0u);
    qrb6drv::RegisterRecord readOnly{10001, 5, 0xFFFFFFFF, 0};
    EXPECT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_WRITE_REGISTER, &readOnly), -1);
    EXPECT_EQ(errno, EINVAL);
    // A shift of 32 is refused with EINVAL.
    qrb6drv::RegisterRecord badShift{3, 0, 0xFFFFFFFF, 32};
    EXPECT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_READ_REGISTER, &badShift), -1);
    EXPECT_EQ(errno, EINVAL);
    uint32_t junk[4] = {};
    // The type and size are valid but the number is unknown, so the request is refused with
    // ENOTTY.
    EXPECT_EQ(plat::DevIoctl(fd, _IOW(0xBB, 0x99, qrb6drv::RegisterRecord), junk), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_READ_REGISTER, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);

    const auto log = unit.card->LogSnapshot();
    // All seven requests are logged, including the refused ones. That is why the unknown request
    // sits at index 5.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].request, card::kReqWriteRegister);
    EXPECT_EQ(log[0].words[1], 0xABu);
    EXPECT_EQ(log[1].words[1], 0xDEADBEEFu);  // logged as passed in
    EXPECT_EQ(log[5].request, card::kReqUnknown);
    EXPECT_EQ(log[5].err, ENOTTY);
    EXPECT_EQ(log[0].pid, uint32_t(getpid()));
    plat::DevClose(fd);
}

// The pid in the log is kept by the process after its first request; a child made by fork logs
// its own (the configurator and the stand-ins fork).
TEST_F(CardDevice, ARequestOfAForkedChildIsLoggedWithTheChildsPid)
{
    const int fd = plat::DevOpen("/dev/kx9", O_RDWR);
    ASSERT_GE(fd, 0);
    qrb6drv::RegisterRecord read{3, 0, 0xFFFFFFFF, 0};
    ASSERT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_READ_REGISTER, &read), 0);
    const pid_t child = fork();
    if (child == 0)
        _exit(plat::DevIoctl(fd, IOCTL_QRB6_READ_REGISTER, &read) == 0 && plat::ProcessId() == getpid() ? 0 : 1);
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_READ_REGISTER, &read), 0);
    const auto log = unit.card->LogSnapshot();
    // The parent made one request before the fork and one after, and the child made one in
    // between.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].pid, uint32_t(getpid()));
    EXPECT_EQ(log[1].pid, uint32_t(child));
    EXPECT_EQ(log[2].pid, uint32_t(getpid()));
    EXPECT_EQ(plat::ProcessId(), getpid());
    plat::DevClose(fd);
}

TEST_F(CardDevice, WindowsHaveTheirSizesAndAliasOneStore)
{
    const int a = plat::DevOpen("/dev/kx9", O_RDWR);
    const int b = plat::DevOpen("/dev/kx9", O_RDWR);
    const struct {
        long offset;
        size_t size;
    } windows[] = {{0x1000, 0x8000}, {0x8000, 0x1000}, {0x10000, 0x1000}, {0x4000, 0x20000}, {0, 0x100000}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.offset);
        void* p = plat::DevMmap(nullptr, w.size + 1, PROT_READ | PROT_WRITE, MAP_SHARED, a, w.offset);
        EXPECT_EQ(p, MAP_FAILED);
        EXPECT_EQ(errno, EINVAL);
        void* q = plat::DevMmap(nullptr, w.size, PROT_READ | PROT_WRITE, MAP_SHARED, a, w.offset);
        void* r = plat::DevMmap(nullptr, w.size, PROT_READ | PROT_WRITE, MAP_SHARED, b, w.offset);
        ASSERT_NE(q, MAP_FAILED);
        ASSERT_NE(r, MAP_FAILED);
        plat::Store32(static_cast<uint8_t*>(q) + 16, 0x5A5A1234);
        // A store through one mapping is seen through the other, so both descriptors alias one
        // store.
        EXPECT_EQ(plat::Load32(static_cast<uint8_t*>(r) + 16), 0x5A5A1234u);
        EXPECT_EQ(plat::DevMunmap(q, w.size), 0);
        EXPECT_EQ(plat::DevMunmap(r, w.size), 0);
    }
    // 0x2000 is not the start of any window, so the map fails.
    EXPECT_EQ(plat::DevMmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, a, 0x2000), MAP_FAILED);
    EXPECT_EQ(unit.Reg(4), 0x5A5A1234u);  // word 4 of the register window
    plat::DevClose(a);
    plat::DevClose(b);
}

TEST_F(CardDevice, RegisterWindowModelsTheCountersTheDriverInterfaceWaitsOn)
{
    const int fd = plat::DevOpen("/dev/kx9", O_RDWR);
    // Mapped as uint32_t words, regs + 50 is byte offset 200 of the register window at 0x1000.
    auto* regs = static_cast<uint32_t*>(plat::DevMmap(nullptr, 0x8000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0x1000));
    ASSERT_NE(static_cast<void*>(regs), MAP_FAILED);
    EXPECT_EQ(plat::Load32(regs + 50), 0x10207701u);
    const uint32_t first = plat::Load32(regs + 28);
    EXPECT_NE(plat::Load32(regs + 28), first);                    // 28 advances on every read
    EXPECT_EQ(plat::Load32(regs + 18), plat::Load32(regs + 18));  // 18 holds still
    plat::DevMunmap(regs, 0x8000);
    plat::DevClose(fd);
}

TEST_F(CardDevice, FaultsFailTheArmedRequestOrWindow)
{
    // With arguments 1, 1, the first interrupt control request passes, the second fails with EIO
    // and the third passes again. With 0, 1, the window fault fails the very first map of offset
    // 0x8000 with ENOMEM.
    card::ArmFault(unit.Shared().requestFault[card::kReqInterruptControl], EIO, 1, 1);
    card::ArmFault(unit.Shared().windowFault[card::kBCSR], ENOMEM, 0, 1);
    const int fd = plat::DevOpen("/dev/kx9", O_RDWR);
    qrb6drv::ThreeWordRecord rec{0, 0, 0};
    EXPECT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_INTERRUPT_CONTROL, &rec), 0);  // skipped
    EXPECT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_INTERRUPT_CONTROL, &rec), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(plat::DevIoctl(fd, IOCTL_QRB6_INTERRUPT_CONTROL, &rec), 0);  // used up
    EXPECT_EQ(plat::DevMmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, fd, 0x8000), MAP_FAILED);
    EXPECT_EQ(errno, ENOMEM);
    void* p = plat::DevMmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, fd, 0x8000);
    EXPECT_NE(p, MAP_FAILED);
    plat::DevMunmap(p, 0x1000);
    // Index 1 is the second request, the one the armed fault failed.
    EXPECT_EQ(unit.card->LogSnapshot()[1].err, EIO);
    plat::DevClose(fd);
}

// ---- interrupts ----

class CardInterrupts : public CardDevice {
protected:
    // Later tests must not keep a pointer to a stepped clock that was a local in the finished
    // test.
    void TearDown() override { plat::SetClock(nullptr); }
    bool Wait(unsigned type, uint32_t timeoutMs) { return unit.card->Wait(type, timeoutMs); }
};

TEST_F(CardInterrupts, ModesDecideWhetherAWaitWakes)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    unit.card->SetMode(card::kModeStopped);
    // In stopped mode nothing fires. The wait gives up only after 43 ms of the stepped clock,
    // 43,000,000 ns, has been slept.
    EXPECT_FALSE(Wait(0, 43));
    EXPECT_GE(clock.SleptNs(), 43000000u);

    unit.card->SetMode(card::kModeInstant);
    // Instant mode wakes at once and counts the interrupt.
    EXPECT_TRUE(Wait(2, 43));
    EXPECT_EQ(unit.card->Count(2), 1u);

    unit.card->SetMode(card::kModeManual);
    unit.card->Fire(12);  // before the wait: not the next occurrence
    EXPECT_FALSE(Wait(12, 43));
    EXPECT_EQ(unit.card->Count(12), 1u);

    // Disabling interrupt 13 in the shared state makes the fire below a no-op.
    unit.Shared().irq[13].enabled.store(0);
    unit.card->Fire(13);  // dropped while disabled
    EXPECT_EQ(unit.card->Count(13), 0u);
}

TEST_F(CardInterrupts, ManualWaitWakesOnAFireFromElsewhere)
{
    unit.card->SetMode(card::kModeManual);
    // A separate CCard in another thread fires interrupt 3 after 5 ms. The long 5000 ms timeout
    // only bounds a failure.
    std::thread firer([] {
        plat::SleepMs(5);
        card::CCard other;
        other.Fire(3);
    });
    EXPECT_TRUE(Wait(3, 5000));
    firer.join();
}

TEST_F(CardInterrupts, RealtimeWaitWakesOnTheNextTickOfRegister0sRate)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    unit.SetReg(0, 5);  // 25 frames per second: 40 ms
    unit.card->SetMode(card::kModeRealtime);
    // Ticks fall every 40 ms from here. After 10 ms the next tick is 30 ms away, and the wait
    // wakes then rather than at its 43 ms timeout.
    unit.card->CatchUpRealtime();  // tick 0 now
    clock.Advance(10000000);
    const uint64_t before = clock.MonotonicNs();
    EXPECT_TRUE(Wait(0, 43));
    EXPECT_EQ(clock.MonotonicNs() - before, 30000000u);  // woke on the tick, not at the timeout
    EXPECT_EQ(unit.card->Count(0), 1u);
    // After 120 ms more, three further 40 ms frames have passed, so the count reaches 4.
    clock.Advance(120000000);
    EXPECT_EQ(unit.card->Count(0), 4u);  // every passed frame counts
}

// In lockstep a wait on another program (a child taking 300 ms of host time) takes no simulated
// time, however busy the host: the unit's clock moves by frames and the program's own waits only.
TEST_F(CardDevice, InLockstepAWaitOnAChildLeavesTheSimulatedClockAlone)
{
    unit.card->SetMode(card::kModeLockstep);
    ASSERT_TRUE(plat::InLockstep());
    const uint64_t before = plat::MonotonicNs();
    // Both children sleep 300 ms of host time, yet the simulated clock must still read before.
    EXPECT_EQ(plat::RunAndWait({"sleep", "0.3"}, 60000), 0);
    std::string out;
    EXPECT_EQ(plat::RunCapture({"sh", "-c", "sleep 0.3; echo done"}, &out, 100, 60000), 0);
    EXPECT_EQ(out, "done\n");
    EXPECT_EQ(plat::MonotonicNs(), before);
    plat::SleepNs(5000000);  // a wait of the program's own is simulated time
    EXPECT_EQ(plat::MonotonicNs(), before + 5000000);
    // Leaving lockstep mode also makes InLockstep report false.
    unit.card->SetMode(card::kModeRealtime);
    EXPECT_FALSE(plat::InLockstep());
}
