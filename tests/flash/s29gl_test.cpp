// The NOR-flash driver against the simulated chip: sector arithmetic, programming with retries and
// DQ5 failures, the erase's priority and interrupt switching, blank check, identify, the flash lock
// and a unit without flash.
#include "pantry/config/s29gl.h"

#include <cstring>
#include "pantry/config/s29gl_lock.h"
#include "platform/paths.h"
#include "platform/priority.h"
#include "platform/window.h"
#include "tests/flash/flash_fixture.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using kx9test::FlashUnit;
using plat::sim::FlashFaults;
using testing::HasSubstr;

namespace {

// Formats a pointer with printf's %p, the same form the driver's messages are matched against
// below. Thirty-two bytes hold any %p text of a 64-bit pointer.
std::string Pointer(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

// The table pins the sector arithmetic: the flash starts at physical 0xFC000000, each sector spans
// 0x20000 bytes, and addresses below the base give -1. For example, 0xFFF60000 - 0xFC000000 =
// 0x3F60000, and 0x3F60000 / 0x20000 = 507. The last byte 0xFFFFFFFF falls in sector 511.
TEST(S29GLSectors, PhysicalAddressToSector)
{
    const struct {
        uint32_t physical;
        int sector;
    } cases[] = {
        {0x00000000, -1},  {0xFBFFFFFF, -1},  {0xFC000000, 0},   {0xFC01FFFF, 0},   {0xFC020000, 1},
        {0xFFF60000, 507}, {0xFDF60000, 251}, {0xFDFFFFFE, 255}, {0xFFFE0000, 511}, {0xFFFFFFFF, 511},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S29GL::GetSectorOfPhysicalAddress(c.physical), c.sector) << std::hex << c.physical;
}

// 0x3FFFFFF is the last byte of the 64 MiB array, so it lies in sector 511. Index 512 and offset
// 0x4000000 are one past the end, and both give nullptr. The later objects share the first's base
// address. The mapping stays as long as any object lives and is gone once the last one is
// destroyed.
TEST_F(FlashUnit, SectorAddressesAndOneMappingPerProcess)
{
    auto first = std::make_unique<S29GL>();
    ASSERT_TRUE(S29GL::IsMapped());
    auto* base = reinterpret_cast<uint8_t*>(first->GetAddress(0));
    EXPECT_EQ(first->GetSectorOfAddress(base + 0x3FFFFFF), 511);
    EXPECT_EQ(first->GetSectorAddress(507), first->GetAddress(507 * 0x20000));
    EXPECT_EQ(first->GetSectorOfAddress(first->GetSectorAddress(507)), 507);
    EXPECT_EQ(first->GetSectorAddress(512), nullptr);
    EXPECT_EQ(first->GetAddress(0x4000000), nullptr);

    auto second = std::make_unique<S29GL>();
    auto third = std::make_unique<S29GL>();
    EXPECT_EQ(second->GetAddress(0), first->GetAddress(0));
    first.reset();
    second.reset();
    ASSERT_TRUE(S29GL::IsMapped());
    EXPECT_EQ(third->PGMword(third->GetAddress(0x100), 0x1234), 0);
    EXPECT_EQ(plat::Load16(third->GetAddress(0x100)), 0x1234);
    third.reset();
    EXPECT_FALSE(S29GL::IsMapped());
}

// Programming can only clear bits, so the word holds the AND of what was written: 0xF0FF & 0x70F0
// = 0x70F0. Offset 0x20006 lies in sector 1, so that sector's counter takes both programs.
TEST_F(FlashUnit, ProgrammingAndsAndTakesOneProgramPerWord)
{
    S29GL flash;
    uint16_t* word = flash.GetAddress(0x20000 + 6);
    EXPECT_EQ(flash.PGMword(word, 0xF0FF), 0);
    EXPECT_EQ(flash.PGMword(word, 0x70F0), 0);  // only 1-to-0 changes: fine
    EXPECT_EQ(plat::Load16(word), 0x70F0);
    const auto stats = Stats();
    EXPECT_EQ(stats.programs, 2u);
    EXPECT_EQ(stats.sectorPrograms[1], 2u);
    EXPECT_EQ(flash.GetFailedAddress(), nullptr);
}

// With programFailAt 1 and programFailTimes 2, the first two attempts fail and the third succeeds.
// That gives three programs in all and a message of 2 retries. The chip is left in read mode.
TEST_F(FlashUnit, ProgramSucceedsAfterRetries)
{
    S29GL flash;
    uint16_t* word = flash.GetAddress(0x300);
    FlashFaults f;
    f.programFailAt = 1;
    f.programFailTimes = 2;
    Faults(f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(flash.PGMword(word, 0x1234), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("S29GL::PGMword(): Succeeded writing data to " + Pointer(word) + " after 2 retries"));
    EXPECT_EQ(plat::Load16(word), 0x1234);
    EXPECT_EQ(flash.GetFailedAddress(), nullptr);
    EXPECT_EQ(Stats().programs, 3u);
    EXPECT_STREQ(Stats().mode, "read");
}

// At 200 busy polls the driver keeps polling and prints nothing. At 1500 polls the first attempt
// passes the driver's poll limit, counts as a failure, and the next attempt succeeds.
TEST_F(FlashUnit, BusyChipIsPolledUntilDone)
{
    S29GL flash;
    FlashFaults f;
    f.busyPolls = 200;
    Faults(f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(flash.PGMword(flash.GetAddress(0x40), 0xABCD), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(plat::Load16(flash.GetAddress(0x40)), 0xABCD);
    EXPECT_EQ(Stats().programs, 1u);

    // A chip that stays busy beyond 1,000 polls counts as a failed attempt.
    f.busyPolls = 1500;
    Faults(f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(flash.PGMword(flash.GetAddress(0x42), 0x1111), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("after 1 retries"));
}

// Fifty failed attempts make PGMword return 1 and record the word as the failed address. The word
// still reads erased (0xFFFF). Building data from bytes makes the expected 0x1234 in the message
// independent of the host's byte order.
TEST_F(FlashUnit, ProgramGivesUpAfterFiftyAttempts)
{
    S29GL flash;
    uint16_t* word = flash.GetAddress(0x302);
    FlashFaults f;
    f.programFailAt = 1;
    f.programFailTimes = 50;
    Faults(f);
    testing::internal::CaptureStdout();
    // The word the bus carries as 0x1234: the byte at the lower address is the more significant.
    uint16_t data = 0;
    const uint8_t bytes[2] = {0x12, 0x34};
    std::memcpy(&data, bytes, 2);
    EXPECT_EQ(flash.PGMword(word, data), 1);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("S29GL::PGMword(): Failed to write data 0x1234 to " + Pointer(word) + " after 50 retries"));
    EXPECT_EQ(flash.GetFailedAddress(), word);
    EXPECT_EQ(Stats().programFailures, 50u);
    EXPECT_EQ(plat::Load16(word), 0xFFFF);
}

// The word holds 0x00FF, so writing 0xFF00 would need 0-to-1 changes, and every attempt fails. The
// message shows the data in bus order, as 0x00ff. ReportProgramFailure adds the physical address,
// 0xFC000000 + 0x100 = fc000100.
TEST_F(FlashUnit, ZeroToOneProgrammingFailsAndNamesTheAddress)
{
    S29GL flash;
    uint16_t* word = flash.GetAddress(0x100);
    ASSERT_EQ(flash.PGMword(word, 0x00FF), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(flash.PGMword(word, 0xFF00), 1);
    flash.ReportProgramFailure();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("Failed to write data 0x00ff to " + Pointer(word) + " after 50 retries"));
    EXPECT_THAT(out, HasSubstr("S29GL programming failed at physical address fc000100\n"));
    EXPECT_EQ(flash.GetFailedAddress(), word);
    // Each attempt ended with DQ5 and the reset command: the chip reads its array again.
    EXPECT_STREQ(Stats().mode, "read");
    // A later successful program clears the failed address recorded by the previous call.
    EXPECT_EQ(flash.PGMword(flash.GetAddress(0x102), 0x5555), 0);
    EXPECT_EQ(flash.GetFailedAddress(), nullptr);
}

// A count of 0 returns success without programming anything. Once the third word is zeroed, the
// block writes words one and two, fails on the third and never reaches the fourth, which stays
// 0xFFFF.
TEST_F(FlashUnit, BlockProgrammingStopsAtTheFirstFailedWord)
{
    S29GL flash;
    uint16_t* dest = flash.GetAddress(0x1000);
    const uint16_t words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    EXPECT_EQ(flash.PGMblk(dest, words, 0), 0);
    EXPECT_EQ(Stats().programs, 0u);

    ASSERT_EQ(flash.PGMword(dest + 2, 0x0000), 0);  // the third word can no longer take 0x3333
    testing::internal::CaptureStdout();
    EXPECT_EQ(flash.PGMblk(dest, words, 4), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(plat::Load16(dest), 0x1111);
    EXPECT_EQ(plat::Load16(dest + 1), 0x2222);
    EXPECT_EQ(plat::Load16(dest + 3), 0xFFFF);
    EXPECT_EQ(flash.GetFailedAddress(), dest + 2);
}

// Sectors 506 to 511 all hold data, but only the five from 507 are erased, and sector 506 must
// survive. During the erase, five interrupt types are disabled and later enabled again in the same
// order. The priority goes to -20 and is then restored to its starting value.
TEST_F(FlashUnit, EraseSwitchesPriorityAndCardInterruptsInOrder)
{
    S29GL flash;
    for (int s = 506; s < 512; ++s)
        ASSERT_EQ(flash.PGMword(flash.GetSectorAddress(s) + 100, 0x0000), 0);
    plat::sim::ClearPriorityHistory();
    const int before = plat::GetPriority();
    plat::sim::card::CCard card;
    ASSERT_TRUE(card.Ok());
    const size_t logBefore = card.LogSnapshot().size();

    testing::internal::CaptureStdout();
    flash.EraseSectorRange(507, 5);
    EXPECT_TRUE(flash.BlankCheck(507, 5));
    const std::string out = testing::internal::GetCapturedStdout();

    // Only interrupt-control requests logged after logBefore are kept, as pairs of their first two
    // words.
    std::vector<std::pair<uint32_t, uint32_t>> switched;  // (type, enable)
    const auto log = card.LogSnapshot();
    for (size_t i = logBefore; i < log.size(); ++i) {
        if (log[i].request == plat::sim::card::kReqInterruptControl)
            switched.emplace_back(log[i].words[0], log[i].words[1]);
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 0}, {2, 0}, {13, 0}, {14, 0}, {12, 0},
                                                                 {0, 1}, {2, 1}, {13, 1}, {14, 1}, {12, 1}};
    EXPECT_EQ(switched, expected);
    EXPECT_EQ(plat::sim::PriorityHistory(), (std::vector<int>{-20, before}));

    const auto stats = Stats();
    for (int s = 506; s < 512; ++s)
        EXPECT_EQ(stats.sectorErases[s], s == 506 ? 0u : 1u) << s;
    EXPECT_EQ(plat::Load16(flash.GetSectorAddress(506) + 100), 0x0000);
    EXPECT_THAT(out, HasSubstr("Blank Check Verify for sector 511, address " + Pointer(flash.GetSectorAddress(511))));
}

// Two failed erase attempts end in success after 2 retries. IsBlank's count of 0x10000 covers the
// whole sector, because 0x20000 bytes make 0x10000 16-bit words. Fifty failures make the erase
// give up, and BlankCheck then reports the sector's address and returns false.
TEST_F(FlashUnit, EraseRetriesAndBlankCheckSeesAFailedErase)
{
    S29GL flash;
    ASSERT_EQ(flash.PGMword(flash.GetSectorAddress(3) + 7, 0x0000), 0);
    FlashFaults f;
    f.eraseFailAt = 1;
    f.eraseFailTimes = 2;
    Faults(f);
    testing::internal::CaptureStdout();
    flash.EraseSectorRange(3, 1);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("S29GL::EraseSector(): Succeeded erasing sectors after 2 retries"));
    EXPECT_TRUE(flash.IsBlank(flash.GetSectorAddress(3), 0x10000));

    ASSERT_EQ(flash.PGMword(flash.GetSectorAddress(3) + 7, 0x0000), 0);
    f.eraseFailTimes = 50;
    Faults(f);
    testing::internal::CaptureStdout();
    flash.EraseSectorRange(3, 1);
    EXPECT_FALSE(flash.BlankCheck(3, 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("S29GL::EraseSector(): Failed to erase sector after 50 retries"));
    EXPECT_THAT(out, HasSubstr("Blank Check fails on sector " + Pointer(flash.GetSectorAddress(3))));
    EXPECT_STREQ(Stats().mode, "read");
}

// When setpriority is refused, the erase prints the refusal and still erases the sector.
TEST_F(FlashUnit, RefusedPriorityIsReportedAndTheEraseRunsAnyway)
{
    S29GL flash;
    ASSERT_EQ(flash.PGMword(flash.GetSectorAddress(9), 0x0000), 0);
    plat::sim::SetPriorityRefused(true);
    testing::internal::CaptureStdout();
    flash.EraseSectorRange(9, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    plat::sim::SetPriorityRefused(false);
    EXPECT_THAT(out, HasSubstr("EraseSector: Error calling setpriority(), leaving priority unchanged.\n"));
    EXPECT_TRUE(flash.IsBlank(flash.GetSectorAddress(9), 0x10000));
}

// A count of zero passes both checks and prints nothing.
TEST_F(FlashUnit, BlankChecksOfNothingAndOfCountZero)
{
    S29GL flash;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(flash.BlankCheck(0, 0));
    EXPECT_TRUE(flash.IsBlank(flash.GetAddress(0), 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// StartSectorErase erases each listed sector and nothing else, so sector 0 keeps its data until
// EraseChip clears the whole array, which counts as one chip erase.
TEST_F(FlashUnit, ChipEraseAndMultiSectorEraseStart)
{
    S29GL flash;
    ASSERT_EQ(flash.PGMword(flash.GetSectorAddress(0), 0x0000), 0);
    ASSERT_EQ(flash.PGMword(flash.GetSectorAddress(300) + 5, 0x0000), 0);
    ASSERT_EQ(flash.PGMword(flash.GetSectorAddress(301) + 5, 0x0000), 0);
    uint16_t* const both[2] = {flash.GetSectorAddress(300), flash.GetSectorAddress(301)};
    flash.StartSectorErase(both, 2);
    EXPECT_EQ(plat::Load16(flash.GetSectorAddress(300) + 5), 0xFFFF);
    EXPECT_EQ(plat::Load16(flash.GetSectorAddress(301) + 5), 0xFFFF);
    EXPECT_EQ(plat::Load16(flash.GetSectorAddress(0)), 0x0000);

    flash.EraseChip();
    EXPECT_EQ(plat::Load16(flash.GetSectorAddress(0)), 0xFFFF);
    EXPECT_EQ(Stats().chipErases, 1u);
}

TEST_F(FlashUnit, AStrayStoreAfterAFinishedEraseErasesNothing)
{
    // Once an erase has been polled to its end the chip reads its array again; a plain store of
    // 0x30 is then no sector-erase command, with or without busy polls.
    S29GL flash;
    // The loop runs once without busy polls and once with three, so both ways of finishing an
    // erase are covered.
    for (uint32_t busy : {0u, 3u}) {
        FlashFaults f;
        f.busyPolls = busy;
        Faults(f);
        ASSERT_EQ(flash.PGMword(flash.GetSectorAddress(10) + 4, 0x0000), 0);
        flash.EraseSectorRange(9, 1);
        plat::Store16(flash.GetSectorAddress(10), 0x0030);
        EXPECT_EQ(plat::Load16(flash.GetSectorAddress(10) + 4), 0x0000) << "busy polls " << busy;
        EXPECT_EQ(Stats().sectorErases[10], 0u) << "busy polls " << busy;
        EXPECT_STREQ(Stats().mode, "read");
    }
}

// ReadDeviceID returns the simulated ID and leaves the chip in read mode, so offset 2 reads the
// array (0xFFFF). Only Identify sets the identified flag.
TEST_F(FlashUnit, IdentifyReadsTheDeviceIDAndReturnsToTheArray)
{
    S29GL flash;
    EXPECT_FALSE(flash.IsIdentified());
    EXPECT_EQ(flash.ReadDeviceID(), plat::sim::kFlashDeviceID);
    EXPECT_STREQ(Stats().mode, "read");
    EXPECT_EQ(plat::Load16(flash.GetAddress(2)), 0xFFFF);
    EXPECT_EQ(flash.Identify(), 0);
    EXPECT_TRUE(flash.IsIdentified());
}

// The child takes an exclusive flock on the unit's lock file and reports 'L' through one pipe. It
// then waits for a byte on the other pipe before exiting, and the lock is released when it exits.
// While the lock is held, the shortened lock timeout makes programming and blank check fail
// without touching the chip. Once the child is reaped, the same program succeeds.
TEST_F(FlashUnit, AnotherProgramHoldingTheFlashLockHoldsOffEveryOperation)
{
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const std::string lockPath = plat::UnitDir() + "/flash.lock";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(lockPath.c_str(), O_RDWR);
        char c = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'L' : 'E';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');

    S29GL flash;
    S29GLLock::SetTimeoutForTest(30);
    testing::internal::CaptureStdout();
    EXPECT_EQ(flash.PGMword(flash.GetAddress(0x10), 0x1234), 1);
    EXPECT_FALSE(flash.BlankCheck(0, 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("flash lock held by another program"));
    EXPECT_EQ(plat::Load16(flash.GetAddress(0x10)), 0xFFFF);
    EXPECT_EQ(Stats().programs, 0u);

    (void)!write(toChild[1], "x", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(flash.PGMword(flash.GetAddress(0x10), 0x1234), 0);
    S29GLLock::SetTimeoutForTest(0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        close(fd);
}

// On a unit without flash, the constructor reports that the map at fc000000 failed. Every later
// call returns nullptr, 1, false or 0, and the erases return without effect.
TEST(S29GLWithoutFlash, EveryOperationFailsCleanly)
{
    kx9test::TempRoot root;  // a unit without a flash chip
    testing::internal::CaptureStdout();
    S29GL flash;
    EXPECT_FALSE(S29GL::IsMapped());
    EXPECT_EQ(flash.GetSectorAddress(0), nullptr);
    EXPECT_EQ(flash.GetAddress(0), nullptr);
    EXPECT_EQ(flash.PGMword(flash.GetAddress(0), 0x1234), 1);
    const uint16_t words[2] = {1, 2};
    EXPECT_EQ(flash.PGMblk(flash.GetAddress(0), words, 2), 1);
    EXPECT_FALSE(flash.BlankCheck(0, 1));
    flash.EraseSectorRange(507, 5);
    flash.EraseChip();
    EXPECT_EQ(flash.ReadDeviceID(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("cannot map the flash at physical address fc000000"));
}

}  // namespace
