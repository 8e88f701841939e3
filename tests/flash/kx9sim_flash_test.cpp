// The control tool shows what a program left in flash after that program has ended.
#include "child/kx9/config/kx9flash.h"
#include "pantry/config/config_value.h"
#include "pantry/config/serializer_flash.h"
#include "tests/flash/flash_fixture.h"
#include "tests/support/run_tool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

using kx9test::FlashUnit;
using testing::HasSubstr;

namespace {

std::string Kx9sim(const std::string& args) { return kx9test::RunTool(KX9SIM_PATH, args).output; }

TEST_F(FlashUnit, ControlToolShowsARecordAProgramLeftInSector507)
{
    // The record is written in a child process that has ended before the tool reads, so the dump
    // shows what remains in the flash model after the writer is gone.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = false;
        {
            KX9Flash flash;
            char* start = reinterpret_cast<char*>(flash.GetSectorAddress(507));
            // The writer's range is 0x20000 bytes, one sector, and the dump's end address
            // 0xfff80000 equals 0xfff60000 plus 0x20000.
            FlashSerializer writer(kFormatFlash, start, start + 0x20000);
            IntegerValue v(0, 0x23010000, 2, 1);
            ok = writer.WriteRecord(&v);
        }
        // _exit passes the write's result as the exit status without running the child's copy of
        // the test framework's exit handling.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string root = "--root " + _root.Path();
    const std::string dump = Kx9sim(root + " flash dump 507");
    EXPECT_THAT(dump, HasSubstr("sector 507 at 0xfff60000\n"));
    EXPECT_THAT(dump, HasSubstr("0xfff60000: 0000 0020 0000 0200 0000 0000 0000 0000  |... ............|\n"));
    EXPECT_THAT(dump, HasSubstr("0xfff60010: 2301 0000 0000 0002 0000 0001 0000 0bec  |#...............|\n"));
    // The record fills 0x20 bytes and the rest of the sector reads erased, with the repeated lines
    // folded into "*".
    EXPECT_THAT(dump,
                HasSubstr("0xfff60020: ffff ffff ffff ffff ffff ffff ffff ffff  |................|\n*\n0xfff80000\n"));

    EXPECT_EQ(Kx9sim(root + " flash read 0xFFF60000 4"), "0xfff60000: 0x0000 0x0020 0x0000 0x0200\n");
    const std::string stats = Kx9sim(root + " flash stats");
    // Sixteen programs match the 0x20-byte record written as 16 16-bit words, with no erase since
    // the sector started erased.
    EXPECT_THAT(stats, HasSubstr("sector 507: programs 16 erases 0\n"));
    EXPECT_THAT(stats, HasSubstr("mode read\n"));

    // Faults armed from the control tool reach the chip every program sees.
    EXPECT_EQ(Kx9sim(root + " fault flash program 3 2"), "");
    EXPECT_EQ(Kx9sim(root + " fault flash powercut 9"), "");
    plat::sim::FlashFaults f;
    ASSERT_TRUE(plat::sim::FlashGetFaults(&f));
    EXPECT_EQ(f.programFailAt, 3u);
    EXPECT_EQ(f.programFailTimes, 2u);
    EXPECT_EQ(f.powerCutAt, 9u);
    EXPECT_EQ(Kx9sim(root + " fault flash clear"), "");
    ASSERT_TRUE(plat::sim::FlashGetFaults(&f));
    // The sum is zero only if both fields were cleared.
    EXPECT_EQ(f.programFailTimes + f.powerCutAt, 0u);
    EXPECT_THAT(Kx9sim(root + " fault flash sometimes"), HasSubstr("usage: kx9sim [--root DIR] fault flash"));

    // Sector 512 is one past the last sector, 511.
    EXPECT_THAT(Kx9sim(root + " flash dump 512"), HasSubstr("sector must be 0 to 511"));
    // Flash addresses are read by 16-bit word, so an odd address is refused.
    EXPECT_THAT(Kx9sim(root + " flash read 0xFBFFFFFE"), HasSubstr("address must be even"));
}

}  // namespace
