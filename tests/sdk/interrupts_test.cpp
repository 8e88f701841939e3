// Interrupt events of the card on the simulated unit.
#include "platform/clock.h"
#include "tests/sdk/card_probe.h"
#include "tests/sdk/sim_unit.h"

#include <sys/wait.h>
#include <unistd.h>

namespace card = plat::sim::card;

namespace {

// Checks a card's interrupt requests against the simulated unit. It covers counting, subscribing,
// enabling and disabling, wait timeouts, waits for a field, real-time waits under a stepped clock,
// and enable state shared between processes. The fixture opens its card in SetUp. Tests read what
// the card asked the driver from the request log, filtered by request type, and from the per-type
// enable words in shared state. SetMode picks how the simulated driver answers waits: only when
// fired, at once, or in real time.
class Interrupts : public ::testing::Test {
protected:
    // Board 0, error display off and mask 0.
    void SetUp() override { ASSERT_TRUE(c.Open(0, false, 0, nullptr)); }
    // Removes any clock a test installed, so later tests do not run on a stepped clock.
    void TearDown() override { plat::SetClock(nullptr); }
    size_t Waits()
    {
        size_t n = 0;
        for (const auto& e : unit.card->LogSnapshot())
            n += e.request == card::kReqWaitForInterrupt;
        return n;
    }
    // Reads 1 while the driver has the type enabled and 0 while it is disabled.
    uint32_t Enabled(unsigned type) { return unit.Shared().irq[type].enabled.load(); }

    kx9test::SimUnit unit;
    CardProbe c;
};

}  // namespace

TEST_F(Interrupts, DriverCountsOnlyForCountedTypes)
{
    // In manual mode interrupts happen only when fired, so the count is exactly 3.
    unit.card->SetMode(card::kModeManual);
    for (int i = 0; i < 3; ++i)
        unit.card->Fire(0);
    // n starts at 99, so an unchanged value proves a refused getter wrote nothing.
    ULWord n = 99;
    EXPECT_TRUE(c.GetOutputVerticalInterruptCount(&n));
    EXPECT_EQ(n, 3u);
    for (auto get : {&CQRB6Card::GetInterrupt4Count, &CQRB6Card::GetInterrupt5Count, &CQRB6Card::GetInterrupt6Count}) {
        n = 99;
        EXPECT_FALSE((c.*get)(&n));
        EXPECT_EQ(n, 99u);
    }
    // A second card with the error display on shows the refusal's message.
    CardProbe loud;
    ASSERT_TRUE(loud.Open(0, true, 0, nullptr));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loud.GetInterrupt4Count(&n));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "CQRB6Card: Unsupported interrupt count request.  Only vertical, input and I2C interrupts are counted.\n");
}

TEST_F(Interrupts, SubscribeClearsTheEventCountOfType0ButNotOf12)
{
    ULWord n = 0;
    // Both counts start at 7; subscribing resets type 0 to 0, while type 12 keeps 7.
    c.SetOutputVerticalEventCount(7);
    c.SetInterrupt12EventCount(7);
    EXPECT_TRUE(c.SubscribeOutputVerticalEvent());
    EXPECT_TRUE(c.SubscribeInterrupt12Event());
    c.GetOutputVerticalEventCount(&n);
    EXPECT_EQ(n, 0u);
    c.GetInterrupt12EventCount(&n);
    EXPECT_EQ(n, 7u);
}

TEST_F(Interrupts, EnableAndDisableSwitchTheDriversEnableWord)
{
    const struct {
        bool (CQRB6Card::*disable)();
        bool (CQRB6Card::*enable)();
        unsigned type;
    } rows[] = {
        {&CQRB6Card::DisableOutputVerticalInterrupt, &CQRB6Card::EnableOutputVerticalInterrupt, 0},
        {&CQRB6Card::DisableInput1VerticalInterrupt, &CQRB6Card::EnableInput1VerticalInterrupt, 2},
        {&CQRB6Card::DisableInput2VerticalInterrupt, &CQRB6Card::EnableInput2VerticalInterrupt, 3},
        {&CQRB6Card::DisableInterrupt4, &CQRB6Card::EnableInterrupt4, 4},
        {&CQRB6Card::DisableInterrupt5, &CQRB6Card::EnableInterrupt5, 5},
        {&CQRB6Card::DisableInterrupt6, &CQRB6Card::EnableInterrupt6, 6},
        {&CQRB6Card::DisableInterrupt10, &CQRB6Card::EnableInterrupt10, 10},
        {&CQRB6Card::DisableInterrupt11, &CQRB6Card::EnableInterrupt11, 11},
        {&CQRB6Card::DisableInterrupt12, &CQRB6Card::EnableInterrupt12, 12},
        {&CQRB6Card::DisableInterrupt13, &CQRB6Card::EnableInterrupt13, 13},
        {&CQRB6Card::DisableInterrupt14, &CQRB6Card::EnableInterrupt14, 14},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        // Each row disables and then enables, so every type ends enabled for the rows and tests
        // after it.
        EXPECT_TRUE((c.*r.disable)());
        EXPECT_EQ(Enabled(r.type), 0u);
        EXPECT_TRUE((c.*r.enable)());
        EXPECT_EQ(Enabled(r.type), 1u);
    }
}

TEST_F(Interrupts, WaitsPassTheirTimeoutsUnchanged)
{
    // Instant mode answers every wait at once, so only the logged timeouts are checked.
    unit.card->SetMode(card::kModeInstant);
    EXPECT_TRUE(c.WaitForInterrupt10(250));
    EXPECT_TRUE(c.WaitForInterrupt5());
    EXPECT_TRUE(c.WaitForOutputVerticalInterrupt());
    const auto log = unit.card->LogSnapshot();
    ASSERT_GE(log.size(), 3u);
    // words[1] holds the timeout: the explicit 250, the default 3000 of WaitForInterrupt5, and 43
    // for the output vertical wait.
    EXPECT_EQ(log[log.size() - 3].words[1], 250u);
    EXPECT_EQ(log[log.size() - 2].words[1], 3000u);
    EXPECT_EQ(log[log.size() - 1].words[1], 43u);
}

TEST_F(Interrupts, FieldWaitWaitsAgainOnlyForTheOtherField)
{
    unit.card->SetMode(card::kModeInstant);
    // Each pair gives a register 21 value and the number of waits: with 0x800000 one wait already
    // yields field 1, while with 0 the card waits once more.
    for (const auto& r : {std::pair{0x800000u, 1u}, std::pair{0u, 2u}}) {
        unit.SetReg(21, r.first);
        const size_t before = Waits();
        EXPECT_TRUE(c.WaitForOutputVerticalFieldID(1));
        EXPECT_EQ(Waits() - before, r.second);
    }
}

TEST_F(Interrupts, RealtimeWaitWakesOnTheNextTick)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    unit.SetReg(0, 7);  // 23.98 frames per second
    unit.card->SetMode(card::kModeRealtime);
    const uint64_t start = clock.MonotonicNs();
    EXPECT_TRUE(c.WaitForOutputVerticalInterrupt());
    // One frame at 23.98 per second lasts 1001/24000 s, about 41708333 ns, so the first wait ends
    // within one frame.
    EXPECT_LE(clock.MonotonicNs() - start, 41708334u);
    c.DisableOutputVerticalInterrupt();
    EXPECT_FALSE(c.WaitForOutputVerticalInterrupt());  // a disabled interrupt never comes
    // The disabled wait runs out its full timeout: the exact total is that one frame plus 43000000
    // ns.
    EXPECT_EQ(clock.MonotonicNs() - start, 41708333u + 43000000u);
}

// The flash erase switches 0, 2, 13, 14, 12 off and on, in this order, on a card of its own in
// another process; the enable state is the driver's, so every process sees it.
TEST_F(Interrupts, EraseSequenceFromASecondProcessIsSeenByThisOne)
{
    // The child signals on toParent once it has disabled the five types, and waits on toChild
    // before enabling them again.
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char b = 0;
        // The child opens its own card and descriptor on the same simulated unit.
        CQRB6Card eraser(0, false, 0xCF, nullptr);
        bool ok = eraser.BoardOpened() && eraser.DisableOutputVerticalInterrupt() &&
                  eraser.DisableInput1VerticalInterrupt() && eraser.DisableInterrupt13() &&
                  eraser.DisableInterrupt14() && eraser.DisableInterrupt12();
        // ok is combined after each pipe call, so the signal is sent and awaited even if a disable
        // failed, and the parent is not left blocked.
        ok = write(toParent[1], "d", 1) == 1 && ok;
        ok = read(toChild[0], &b, 1) == 1 && ok;
        ok = eraser.EnableOutputVerticalInterrupt() && eraser.EnableInput1VerticalInterrupt() &&
             eraser.EnableInterrupt13() && eraser.EnableInterrupt14() && eraser.EnableInterrupt12() && ok;
        eraser.Close();
        // _exit ends the child without running exit handlers or static destructors inherited from
        // the test process.
        _exit(ok ? 0 : 1);
    }
    char b = 0;
    ASSERT_EQ(read(toParent[0], &b, 1), 1);
    for (unsigned type : {0u, 2u, 13u, 14u, 12u})
        EXPECT_EQ(Enabled(type), 0u) << type;
    EXPECT_EQ(Enabled(3), 1u);  // input 2 is not switched
    unit.card->SetMode(card::kModeInstant);
    // The wait fails even in instant mode, since type 0 is off in the shared enable word.
    EXPECT_FALSE(c.WaitForInterrupt(eOutputVerticalInterrupt, 1));  // this process's card sees it off
    ASSERT_EQ(write(toChild[1], "e", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (unsigned type : {0u, 2u, 13u, 14u, 12u})
        EXPECT_EQ(Enabled(type), 1u) << type;

    std::vector<std::pair<uint32_t, uint32_t>> seen;  // (type, enable) of the child's requests
    // Only the child's interrupt control requests are kept; words[0] is the type and words[1] the
    // enable flag.
    for (const auto& e : unit.card->LogSnapshot())
        if (e.pid == uint32_t(pid) && e.request == card::kReqInterruptControl)
            seen.emplace_back(e.words[0], e.words[1]);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 0}, {2, 0}, {13, 0}, {14, 0}, {12, 0},
                                                                 {0, 1}, {2, 1}, {13, 1}, {14, 1}, {12, 1}};
    EXPECT_EQ(seen, expected);
    // Only the fixture's card remains open.
    EXPECT_EQ(unit.Shared().openCount.load(), 1u);  // the child's card closed its descriptor
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}
