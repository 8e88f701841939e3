// The CPLD accelerator against the simulated CPLD: header parsing, slot geometry, bit-reversed
// commands, the bounded load, and the writers (burn, verify, erase) with the flash's faults.
#include "child/kx9/features/cpld_accelerator.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/physmem.h"
#include "platform/sim/bitfile_image.h"
#include "platform/sim/card_model.h"
#include "platform/sim/cpld_model.h"
#include "platform/sim/fpga_model.h"
#include "platform/window.h"
#include "tests/bitfile/bitfile_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

namespace cpld = plat::sim::cpld;

// Runs the simulator tool with the given arguments and returns its output, which each caller
// compares against expected text.
std::string Kx9sim(const std::string& args) { return kx9test::RunTool(KX9SIM_PATH, args); }

// Copies at most the first 128 bytes and zero-pads to exactly 128, so ParseHeader always gets a
// 128-byte buffer. For example, a 100-byte file gives its 100 bytes followed by 28 zeros, and
// anything the file holds past byte 127 is cut off.
std::vector<uint8_t> Head128(const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> head(file.begin(), file.begin() + std::min<size_t>(file.size(), 128));
    head.resize(128, 0);
    return head;
}

TEST(XilinxBitfile, ParsesTheHeaderWithinItsFirst128Bytes)
{
    kx9test::BitfileSpec spec;
    spec.design = "kx9sim_uc";
    CXilinxBitfile b;
    ASSERT_TRUE(b.ParseHeader(Head128(kx9test::MakeBitfile(spec)).data()));
    EXPECT_EQ(b.GetDesignName(), "kx9sim_uc");
    EXPECT_EQ(b.GetPartName(), spec.part);
    EXPECT_EQ(b.GetDate(), spec.date);
    EXPECT_EQ(b.GetTime(), spec.time);
    // With the spec's dataWords, for example 200, the expected data size is 8 + 800 = 808 bytes.
    EXPECT_EQ(b.GetDataSize(), 8 + spec.dataWords * 4);
    // headerBytes counts up to and including the 8-byte sync word, so the signature offset is
    // where that word begins.
    EXPECT_EQ(b.GetSignatureOffset(), kx9test::HeaderBytes(spec) - 8);

    BITFILE_INFO_STRUCT info;
    b.GetBitfileInfo(info, QRB6_BITFILE_KX9_UC);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(info.structVersion, 4u);
    EXPECT_EQ(info.structSize, 1024u);
    EXPECT_EQ(info.numBytes, b.GetDataSize());
    // The design name is read as a C string at byte offset 48 of the raw info struct.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 48), "kx9sim_uc");
    EXPECT_EQ(info.bitFileType, 10u);

    // The sync word may end at byte 127 (start 120), not later; records must not run past 128.
    const struct {
        size_t headerBytes;  // up to and including the sync word
        bool parses;
    } ends[] = {{128, true}, {129, false}};
    // 128 header bytes end the sync word at byte 127 and parse. 129 bytes push its last byte
    // outside the 128-byte buffer and must fail.
    for (const auto& t : ends) {
        kx9test::BitfileSpec s;
        s.design = kx9test::DesignForHeaderBytes(s, t.headerBytes);
        EXPECT_EQ(b.ParseHeader(Head128(kx9test::MakeBitfile(s)).data()), t.parses) << t.headerBytes;
    }
    std::vector<uint8_t> longRecord = Head128(kx9test::MakeBitfile(spec));
    // Overwrites the two bytes at offsets 14 and 15 so that the design-name record would extend
    // past the buffer.
    longRecord[14] = 0x00;
    longRecord[15] = 0x71;  // the design name would run to byte 129
    EXPECT_FALSE(b.ParseHeader(longRecord.data()));
    std::vector<uint8_t> noPreamble = Head128(kx9test::MakeBitfile(spec));
    // A changed first byte breaks the preamble, so the header is rejected.
    noPreamble[0] = 0x01;
    EXPECT_FALSE(b.ParseHeader(noPreamble.data()));
}

TEST(CPLDAcceleratorGeometry, SlotsAndAlignment)
{
    // The three expected values fit 80 minus n mod 16: slot 15 gives 65, and slot 16 wraps back to
    // 80.
    EXPECT_EQ(CPLDAccelerator::GetAlignmentOffset(0), 80u);
    EXPECT_EQ(CPLDAccelerator::GetAlignmentOffset(15), 65u);
    EXPECT_EQ(CPLDAccelerator::GetAlignmentOffset(16), 80u);
    // Slots are 0x260000 bytes apart, and each tail sits 0x254800 into its slot. Slot 12, the last
    // valid one, starts at 0x1C80000.
    EXPECT_EQ(CPLDAccelerator::GetSlotStart(12), 12u * 0x260000);
    EXPECT_EQ(CPLDAccelerator::GetSlotTail(12), 12u * 0x260000 + 0x254800);
    EXPECT_EQ(CPLDAccelerator::GetSlotEndAddress(1), 0x260000u + 0x25FFFF);
    // Slot 13 is past the last slot, so start and tail both come back as 0xFFFFFFFF.
    EXPECT_EQ(CPLDAccelerator::GetSlotStart(13), 0xFFFFFFFFu);
    EXPECT_EQ(CPLDAccelerator::GetSlotTail(13), 0xFFFFFFFFu);
}

class Cpld : public testing::Test {
protected:
    void SetUp() override
    {
        // With the stepped clock installed, the accelerator's sleeps advance simulated time
        // instantly. A unit is created fresh for each test.
        plat::SetClock(&clock);
        ASSERT_NE(Kx9sim("create").find("unit created"), std::string::npos);
    }
    // Uninstalls the clock so later tests do not keep a pointer to this fixture's member.
    void TearDown() override { plat::SetClock(nullptr); }

    uint32_t FpgaImages()
    {
        // Opens a new card handle on each call and reads the shared FPGA state's count of loaded
        // images.
        plat::sim::card::CCard card;
        return plat::sim::fpga::State(card.Shared()).images.load();
    }

    kx9test::TempRoot root;
    plat::CSteppedClock clock;
};

TEST_F(Cpld, CommandsGoOutBitReversedAndDataAsItIs)
{
    CPLDAccelerator a;
    ASSERT_TRUE(a.IsMapped());
    const struct {
        uint8_t command, onTheBus;
    } cases[] = {{0xAA, 0x55}, {0x80, 0x01}, {0x55, 0xAA}, {0xF0, 0x0F}};
    for (const auto& t : cases) {
        a.WriteCommand(0xAAA, t.command);
        uint8_t seen = 0;
        ASSERT_TRUE(cpld::LastDataWrite(&seen));
        EXPECT_EQ(seen, t.onTheBus) << int(t.command);
    }
    // A byte programmed as it is reads back as it is, whatever the wiring.
    ASSERT_TRUE(a.ProgramByte(0x1A00005, 0x3C));
    EXPECT_EQ(a.ReadByte(0x1A00005), 0x3C);
    // The two addresses differ only in bit 24; the one without that bit still reads erased.
    EXPECT_EQ(a.ReadByte(0xA00005), 0xFF);  // bit 24 of the address reached the chip
    // The word at the even address holds the byte at +1 (0x3C) in its high half and the
    // unprogrammed byte at +0 (0xFF) in its low half.
    EXPECT_EQ(a.ReadWord(0x1A00004), 0x3CFF);
    uint8_t stored = 0;
    // ReadArray reads the simulator's storage directly, confirming what the accelerator read back.
    ASSERT_TRUE(cpld::ReadArray(0x1A00005, &stored, 1));
    EXPECT_EQ(stored, 0x3C);
}

// Control register 7 as the CPLD holds it.
uint8_t Control()
{
    // Maps the 16-byte CPLD window only for the length of one read of byte 7, then unmaps it.
    void* w = plat::PhysMap(plat::kPhysCPLD, 16);
    const uint8_t v = plat::Load8(static_cast<uint8_t*>(w) + 7);
    plat::PhysUnmap(w, 16);
    return v;
}

TEST_F(Cpld, ALoadSucceedsWhenDoneComesAtThe199thWaitAndFailsAfter)
{
    const struct {
        const char* doneAfter;
        bool ok;
    } cases[] = {{"1990", true}, {"2000", false}};
    for (const auto& t : cases) {
        ASSERT_EQ(Kx9sim(std::string("fault cpld done-after ") + t.doneAfter), "");
        CPLDAccelerator a;
        const uint64_t start = plat::MonotonicMs();
        const uint64_t sleeps = clock.SleepCalls();
        EXPECT_EQ(a.AcceleratedLoad(1), t.ok) << t.doneAfter;
        // 199 waits of 10 ms on the stepped clock: no real time.
        EXPECT_EQ(plat::MonotonicMs() - start, 1990u);
        EXPECT_EQ(clock.SleepCalls() - sleeps, 199u);
        // The start bit must be cleared whether the load succeeded or not.
        EXPECT_EQ(Control() & 0x01, 0) << "start bit left set";
        cpld::LoadRecord load;
        ASSERT_TRUE(cpld::GetLoad(&load));
        EXPECT_EQ(load.slot, 1u);
        // For slot 1 the tail is 0x260000 + 0x254800 = 0x4B4800, matching GetSlotTail(1).
        EXPECT_EQ(load.tail, 0x260000u + 0x254800);
        EXPECT_EQ(load.start % 16, 0u);
        EXPECT_STREQ(cpld::LoadResultName(load.result), "configured");
    }
    // Both passes of the loop count as loaded images.
    EXPECT_EQ(FpgaImages(), 2u);
}

TEST_F(Cpld, ASlotWithoutAnImageOrBeyond12NeverLoads)
{
    CPLDAccelerator a;
    EXPECT_FALSE(a.AcceleratedLoad(13));
    EXPECT_FALSE(a.ReadSlotHeader(13));
    // Slot 7 carries no image in the seeded unit.
    EXPECT_FALSE(a.AcceleratedLoad(7));  // blank
    ASSERT_EQ(Kx9sim("fault cpld never-done"), "");
    // With done never arriving, the load fails and still leaves the start bit clear.
    EXPECT_FALSE(a.AcceleratedLoad(0));
    EXPECT_EQ(Control() & 0x01, 0);
}

TEST_F(Cpld, BurnsAFileInTwoPiecesThenVerifiesAndLoadsIt)
{
    // Sync offsets 64 and 79 both put the sync word at slot start + 144 (16-byte aligned).
    const struct {
        unsigned slot;
        size_t syncOffset;
        uint32_t alignment;
    } cases[] = {{5, 64, 80}, {12, 79, 65}};
    for (const auto& t : cases) {
        kx9test::BitfileSpec spec;
        // Header length is the sync offset plus the 8-byte sync word.
        spec.design = kx9test::DesignForHeaderBytes(spec, t.syncOffset + 8);
        spec.dataWords = 200;
        const std::vector<uint8_t> file = kx9test::MakeBitfile(spec);
        CPLDAccelerator a;
        ULWord failed = 0;
        ASSERT_TRUE(a.EraseSlot(int(t.slot)));
        ASSERT_TRUE(a.BurnBitfile(int(t.slot), 0, file.data(), 500, failed));
        // The second piece starts at file offset 500, which is valid only because the first
        // piece's header was already parsed.
        ASSERT_TRUE(a.BurnBitfile(int(t.slot), 500, file.data() + 500, ULWord(file.size() - 500), failed));
        ASSERT_TRUE(a.WriteFudgeFactor(int(t.slot)));
        ULWord address = 1, index = 1;
        EXPECT_TRUE(a.VerifyBitfile(int(t.slot), 0, file.data(), ULWord(file.size()), address, index));

        const ULWord start = CPLDAccelerator::GetSlotStart(int(t.slot));
        bitfileFudgeFactor record;
        ASSERT_TRUE(a.ReadFudgeFactor(int(t.slot), record));
        EXPECT_EQ(record.version, 1u);
        EXPECT_EQ(record.alignmentOffset, t.alignment);
        EXPECT_EQ(record.bucketEmpty, 0u);
        uint8_t sync[8];
        ASSERT_TRUE(a.ReadBytes(start + 144, sync, 8));
        EXPECT_TRUE(CXilinxBitfile::IsSignatureAt(sync));

        // A byte changed afterwards is reported at its flash address and index.
        std::vector<uint8_t> changed = file;
        // A flipped bit at index 700 must be reported at start + alignment + 700. For slot 5 that
        // is 0xBE0000 + 80 + 700.
        changed[700] ^= 0x01;
        EXPECT_FALSE(a.VerifyBitfile(int(t.slot), 0, changed.data(), ULWord(changed.size()), address, index));
        EXPECT_EQ(index, 700u);
        EXPECT_EQ(address, start + t.alignment + 700);

        ASSERT_TRUE(a.AcceleratedLoad(int(t.slot)));
        plat::sim::card::CCard card;
        const auto& fpga = plat::sim::fpga::State(card.Shared());
        // The FPGA receives the stream from the sync word on, checked against the zlib CRC32 of
        // that span.
        EXPECT_EQ(fpga.imageCrc32.load(), kx9test::ZlibCrc32(kx9test::StreamFromSync(spec)));
        EXPECT_EQ(fpga.imageSlot.load(), t.slot);
    }
    // Slot 12 keeps the last design burned in the loop.
    EXPECT_NE(Kx9sim("cpld").find("slot 12 design ddd"), std::string::npos);
}

TEST_F(Cpld, BurnRefusesWhatWouldLandWrong)
{
    kx9test::BitfileSpec spec;
    spec.dataWords = 100;
    const std::vector<uint8_t> file = kx9test::MakeBitfile(spec);
    std::vector<uint8_t> noHeader = file;
    noHeader[13] = 'x';
    CPLDAccelerator a;
    ULWord failed = 0;
    EXPECT_FALSE(a.BurnBitfile(13, 0, file.data(), ULWord(file.size()), failed));
    // The first piece must be at least 128 bytes so that the header can be parsed.
    EXPECT_FALSE(a.BurnBitfile(6, 0, file.data(), 127, failed));                      // first piece short
    EXPECT_FALSE(a.BurnBitfile(6, 0, noHeader.data(), ULWord(file.size()), failed));  // no header
    EXPECT_FALSE(a.BurnBitfile(6, 200, file.data(), 100, failed));                    // no header parsed yet
    ASSERT_TRUE(a.BurnBitfile(6, 0, file.data(), 128, failed));
    // An offset of 0x254800 - 10 with 11 bytes ends one byte past the slot tail.
    EXPECT_FALSE(a.BurnBitfile(6, 0x254800 - 10, file.data(), 11, failed));  // into the next slot
    EXPECT_FALSE(a.BurnBitfile(6, 0, file.data(), 0x254801, failed));
    // None of the refused calls may have programmed this region.
    EXPECT_TRUE(a.BlankCheck(CPLDAccelerator::GetSlotStart(6) + 300, 0x1000));
}

TEST_F(Cpld, FlashFaultsAreRetriedUpTo50Times)
{
    CPLDAccelerator a;
    const ULWord at = CPLDAccelerator::GetSlotStart(8);
    // 49 injected failures stay within the retry limit; 50 exceed it, and the byte stays erased at
    // 0xFF.
    ASSERT_EQ(Kx9sim("fault cpld program 1 49"), "");
    EXPECT_TRUE(a.ProgramByte(at, 0x12));
    EXPECT_EQ(a.ReadByte(at), 0x12);
    ASSERT_EQ(Kx9sim("fault cpld program 1 50"), "");
    EXPECT_FALSE(a.ProgramByte(at + 1, 0x34));
    EXPECT_EQ(a.ReadByte(at + 1), 0xFF);

    ASSERT_EQ(Kx9sim("fault cpld clear"), "");
    ASSERT_EQ(Kx9sim("fault cpld busy 500"), "");
    // A long busy period is waited out, not counted as a failure.
    EXPECT_TRUE(a.ProgramByte(at + 2, 0x56));
    EXPECT_EQ(a.ReadByte(at + 2), 0x56);

    ASSERT_EQ(Kx9sim("fault cpld clear"), "");
    ASSERT_EQ(Kx9sim("fault cpld erase 1 49"), "");
    // Sectors are 0x20000 bytes, so the sector index is the address divided by that.
    EXPECT_TRUE(a.EraseSectors(int(at / 0x20000), 1));
    EXPECT_TRUE(a.BlankCheck(at, 16));
    ASSERT_EQ(Kx9sim("fault cpld erase 1 50"), "");
    // A programmed zero makes the failed erase visible to SlotBlankCheck.
    ASSERT_TRUE(a.ProgramByte(at, 0x00));
    EXPECT_FALSE(a.EraseSectors(int(at / 0x20000), 1));
    EXPECT_FALSE(a.SlotBlankCheck(8));
    ASSERT_EQ(Kx9sim("fault cpld clear"), "");
    EXPECT_TRUE(a.ChipErase());
    EXPECT_TRUE(a.SlotBlankCheck(0));
}

TEST(CpldUnmapped, EveryOperationFailsWithoutAWindow)
{
    // No unit exists under this root, so the accelerator maps no window.
    kx9test::TempRoot root;  // no unit here
    CPLDAccelerator a;
    EXPECT_FALSE(a.IsMapped());
    ULWord failed = 0, index = 0;
    const uint8_t byte = 0;
    EXPECT_FALSE(a.AcceleratedLoad(0));
    EXPECT_FALSE(a.ReadSlotHeader(0));
    EXPECT_FALSE(a.ProgramByte(0, 0));
    EXPECT_FALSE(a.VerifyBitfile(0, 1, &byte, 1, failed, index));
    EXPECT_FALSE(a.EraseSectors(0, 1));
    EXPECT_FALSE(a.ChipErase());
    EXPECT_FALSE(a.BlankCheck(0, 1));
    // When unmapped, reads return 0 and not an error.
    EXPECT_EQ(a.ReadByte(0), 0);
    EXPECT_FALSE(a.IsLoadDone());
}

TEST_F(Cpld, Kx9simListsTheSeededSlots)
{
    const std::string out = Kx9sim("cpld");
    // Only the slots before slot 5 are compared exactly; slots 0 to 3 are seeded with designs, and
    // slot 4 is blank.
    EXPECT_EQ(out.substr(0, out.find("slot 5")),
              "slot 0 design kx9sim_dc date 2026/01/15 size 0x8008\n"
              "slot 1 design kx9sim_uc date 2026/01/15 size 0x8008\n"
              "slot 2 design kx9sim_xd date 2026/01/15 size 0x8008\n"
              "slot 3 design kx9sim_xu date 2026/01/15 size 0x8008\n"
              "slot 4 blank\n");
    EXPECT_NE(out.find("slot 12 blank\nlast load none\n"), std::string::npos);
    // An unknown fault subcommand makes the tool print its usage.
    EXPECT_NE(Kx9sim("fault cpld sometimes").find("usage"), std::string::npos);
}

}  // namespace
