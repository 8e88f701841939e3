// The bitfile loader against the simulated FPGA: header search and parse, programming plain, gzip
// and bzip2 files, the FPGA's faults, the information record and the bitfile switch.
#include "tests/bitfile/bitfile_fixture.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "platform/sim/fpga_model.h"
#include "qrb6projects/classes/xilinxprogram.h"
#include "tests/sdk/sim_unit.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>

namespace {

namespace card = plat::sim::card;
namespace fpga = plat::sim::fpga;
using kx9test::BitfileSpec;

// Each test installs a stepped clock as the process clock and gets a fresh simulated unit. The
// destructor unsets the clock before the members are destroyed.
class Bitfile : public ::testing::Test {
protected:
    Bitfile() { plat::SetClock(&clock); }
    ~Bitfile() override { plat::SetClock(nullptr); }

    // The model's counters live in the unit's shared state. Some of them, such as images, keep
    // counting across every loader a test creates.
    fpga::FpgaState& Fpga() { return fpga::State(unit.Shared()); }

    // Writes the file at the unit path and returns that path.
    std::string Place(const BitfileSpec& spec, const std::string& unitPath)
    {
        EXPECT_TRUE(kx9test::WriteFile(plat::HostPath(unitPath), kx9test::MakeBitfile(spec)));
        return unitPath;
    }

    // The loader reports failures by throwing a C string, so an empty result means f returned
    // normally. Exceptions of any other type are not caught here and fail the test.
    std::string ThrownBy(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const char* message) {
            return message;
        }
        return "";
    }

    // Tests compare this count of logged card requests before and after a step to show that the
    // step sent none.
    size_t Requests() { return unit.card->LogSnapshot().size(); }

    plat::CSteppedClock clock;
    kx9test::SimUnit unit;
};

TEST_F(Bitfile, SyncWordMustEndWithinTheFirst127Bytes)
{
    // 90 and 127 lie inside the search window and 128 lies one byte beyond it, so the limit is
    // tested from both sides.
    for (size_t header : {size_t(90), size_t(127), size_t(128)}) {
        BitfileSpec spec;
        // The design name is chosen so that HeaderBytes reports exactly the wanted size, which the
        // next assert confirms before any parsing.
        spec.design = kx9test::DesignForHeaderBytes(spec, header);
        ASSERT_EQ(kx9test::HeaderBytes(spec), header);
        const std::string path = Place(spec, "/tmp/h.bit");
        CQRB6XilinxProgram p(0, false, 64);
        const std::string thrown = ThrownBy([&] { p.SetBitFile(path.c_str()); });
        if (header <= 127) {
            EXPECT_EQ(thrown, "") << header;
            EXPECT_EQ(p.GetDesignName(), spec.design);
        } else {
            EXPECT_EQ(thrown, "Couldn't find bit file Signature") << header;
        }
    }
}

TEST_F(Bitfile, HeaderRecordsAreParsedAndAMissingRecordKeepsTheDesignName)
{
    BitfileSpec spec;
    spec.dataWords = 100;
    CQRB6XilinxProgram p(0, false, 64);
    p.SetBitFile(Place(spec, "/tmp/ok.bit").c_str());
    EXPECT_EQ(p.GetDesignName(), spec.design);
    EXPECT_EQ(p.GetPartName(), spec.part);
    EXPECT_EQ(p.GetDate(), "2024/01/31");
    EXPECT_EQ(p.GetTime(), "12:34:56");
    // 100 data words of 4 bytes plus the 8 bytes counted from the sync word give a program length
    // of 408.
    EXPECT_EQ(p.GetProgramLength(), 8u + 400u);

    BitfileSpec bad;
    bad.design = "other_design";
    // A wrong tag for the second record makes the parse fail after the design name has already
    // been read, so the name stays set on the loader.
    bad.secondTag = 'x';
    CQRB6XilinxProgram q(0, false, 64);
    EXPECT_EQ(ThrownBy([&] { q.SetBitFile(Place(bad, "/tmp/bad.bit").c_str()); }), "Can't Parse Header");
    EXPECT_EQ(q.GetDesignName(), "other_design");
    // Without an open file nothing is sent to the FPGA.
    const size_t before = Requests();
    // After the failed parse, Program throws before any card request goes out, as the unchanged
    // request count shows.
    EXPECT_EQ(ThrownBy([&] { q.Program(); }), "Board Can't be opened");
    EXPECT_EQ(Requests(), before);
    // A path that does not exist is refused with its own message.
    EXPECT_EQ(ThrownBy([&] { q.SetBitFile("/tmp/absent.bit"); }), "Bit file can't be opened");
}

// The FPGA model checksums what reaches the configuration port; zlib's CRC-32 of the stream from
// the sync word on is the independent reference for byte order and word count.
TEST_F(Bitfile, PlainGzipAndBzip2FilesProgramTheSameStream)
{
    BitfileSpec spec;
    spec.dataWords = 50000;
    spec.seed = 7;
    const std::string plain = plat::HostPath("/usr/local/bin/kx9_top_uc.bit");
    ASSERT_TRUE(kx9test::WriteFile(plain, kx9test::MakeBitfile(spec)));
    ASSERT_NE(kx9test::Compress(plain, "gzip"), "");
    ASSERT_NE(kx9test::Compress(plain, "bzip2"), "");
    // One reference stream and CRC serve all three files, so the loop shows that decompression
    // changes no byte or word.
    const std::vector<uint8_t> stream = kx9test::StreamFromSync(spec);
    const uint32_t reference = kx9test::ZlibCrc32(stream);

    for (const char* name :
         {"/usr/local/bin/kx9_top_uc.bit", "/usr/local/bin/kx9_top_uc.bit.gz", "/usr/local/bin/kx9_top_uc.bit.bz2"}) {
        SCOPED_TRACE(name);
        // The image count is read before each run because it keeps counting across loaders. Each
        // file must add exactly one.
        const uint32_t images = Fpga().images.load();
        CQRB6XilinxProgram p(0, false, 64);
        ASSERT_TRUE(p.BoardOpened());
        p.SetBitFile(name);
        EXPECT_EQ(ThrownBy([&] { p.Program(); }), "");
        EXPECT_EQ(Fpga().images.load(), images + 1);
        EXPECT_EQ(Fpga().imageCrc32.load(), reference);
        EXPECT_EQ(Fpga().imageBytes.load(), stream.size());
        EXPECT_EQ(Fpga().imageWords.load(), spec.dataWords);
        // byteStores equals 8 after each of the three runs, whatever the compression.
        EXPECT_EQ(Fpga().byteStores.load(), 8u);
        ULWord r17 = 0;
        EXPECT_TRUE(p.ReadRegister(17, &r17));
        EXPECT_EQ(r17 & 0x300, 0x200u);  // ready and DONE
    }
}

TEST_F(Bitfile, CompressedNamesAreCaseSensitiveAndABrokenArchiveIsRefused)
{
    BitfileSpec spec;
    spec.dataWords = 16;
    CQRB6XilinxProgram p(0, false, 64);
    // Only the exact lowercase suffixes select decompression, so this plain file named .GZ is read
    // as is and programs.
    p.SetBitFile(Place(spec, "/tmp/upper.bit.GZ").c_str());  // a plain file by its name
    EXPECT_EQ(p.GetCompression(), BITFILE_COMPRESSION_NONE);
    EXPECT_EQ(ThrownBy([&] { p.Program(); }), "");

    // A gzip magic number followed by a truncated body is refused at SetBitFile, before any
    // programming.
    ASSERT_TRUE(kx9test::WriteFile(plat::HostPath("/tmp/broken.bit.gz"), {0x1F, 0x8B, 0x08, 0x00, 0x01, 0x02}));
    EXPECT_EQ(ThrownBy([&] { p.SetBitFile("/tmp/broken.bit.gz"); }), "Couldn't open compressed bitfile");
    // The name alone selects bzip2 decoding, so a plain bitfile named .bz2 fails the same way.
    ASSERT_TRUE(kx9test::WriteFile(plat::HostPath("/tmp/plain.bit.bz2"), kx9test::MakeBitfile(spec)));
    EXPECT_EQ(ThrownBy([&] { p.SetBitFile("/tmp/plain.bit.bz2"); }), "Couldn't open compressed bitfile");
}

TEST_F(Bitfile, NeverDoneGivesThreeHundredPollsWithoutRealTime)
{
    BitfileSpec spec;
    spec.dataWords = 64;
    // The fault is armed before the loader is built, so DONE never appears for this load.
    Fpga().faults.store(fpga::kFaultNeverDone);
    CQRB6XilinxProgram p(0, false, 64);
    p.SetBitFile(Place(spec, "/tmp/nd.bit").c_str());
    const uint64_t slept = clock.SleptNs();
    EXPECT_EQ(ThrownBy([&] { p.Program(); }), "Waiting for Done bit Timed Out");
    // One readiness read after the pulse, then 300 polls of DONE, 10 ms apart.
    EXPECT_EQ(Fpga().statusReads.load(), 1u + 300u);
    // The stepped clock accounts for every sleep without real waiting: 20 ms plus 300 waits of 10
    // ms, 3,020 ms in all, compared in nanoseconds.
    EXPECT_EQ(clock.SleptNs() - slept, (20u + 300u * 10u) * 1000000ull);
    EXPECT_EQ(Fpga().phase.load(), uint32_t(fpga::kNoDone));
    EXPECT_EQ(Fpga().images.load(), 0u);
}

TEST_F(Bitfile, NeverReadyStopsBeforeAnyData)
{
    BitfileSpec spec;
    spec.dataWords = 64;
    Fpga().faults.store(fpga::kFaultNeverReady);
    CQRB6XilinxProgram p(0, false, 64);
    p.SetBitFile(Place(spec, "/tmp/nr.bit").c_str());
    EXPECT_EQ(ThrownBy([&] { p.Program(); }), "Device Not Ready to Program");
    EXPECT_EQ(Fpga().bytesStored.load(), 0u);
    // With no byte of the stream stored, only the config store's zero byte remains.
    EXPECT_EQ(unit.card->Store(card::kFPGAConfig)[0], 0u);  // the zero byte that ends the attempt
}

TEST_F(Bitfile, AShortFileFailsAndThePlainFileStartsAgainFromItsSyncWord)
{
    BitfileSpec spec;
    spec.dataWords = 64;
    spec.lengthAdjust = 40;  // the header promises ten more words than the file holds
    CQRB6XilinxProgram p(0, false, 64);
    p.SetBitFile(Place(spec, "/tmp/short.bit").c_str());
    EXPECT_EQ(ThrownBy([&] { p.Program(); }), "Problem with Bit File, Device Not Programmed");
    // All 64 words the file holds are sent before the data runs out and the load fails.
    EXPECT_EQ(Fpga().wordStores.load(), 64u);
    EXPECT_EQ(ThrownBy([&] { p.Program(); }), "Problem with Bit File, Device Not Programmed");
    EXPECT_EQ(Fpga().wordStores.load(), 64u);  // the same words again, from the start
    // 8 bytes before the data words plus 64 words of 4 bytes give 264.
    EXPECT_EQ(Fpga().streamBytes.load(), 8u + 256u);
}

TEST_F(Bitfile, AProgramLengthWithARemainderEndsTheLoop)
{
    BitfileSpec spec;
    spec.dataWords = 32;
    // The length is 8 + 4 * 32 - 2 = 134. The byte count passes it inside word 32, so the loop
    // ends there with all 32 words sent.
    spec.lengthAdjust = -2;  // the last word holds two bytes beyond the program length
    CQRB6XilinxProgram p(0, false, 64);
    p.SetBitFile(Place(spec, "/tmp/odd.bit").c_str());
    EXPECT_EQ(ThrownBy([&] { p.Program(); }), "");
    EXPECT_EQ(Fpga().imageWords.load(), 32u);
}

// Program lengths the count can never reach, and streams shorter than their announced length:
// never a success, and the simulated FPGA reports DONE only after the whole announced stream.
TEST_F(Bitfile, ProgramLengthsBelowTheSyncWordAndShortStreamsAreNeverProgrammed)
{
    const struct {
        int64_t programLength;  // as the 'e' record gives it
        const char* thrown;
    } cases[] = {
        {0, "Problem with Bit File, Device Not Programmed"},
        {4, "Problem with Bit File, Device Not Programmed"},
        {8 + 4 * 20, "Waiting for Done bit Timed Out"},  // 20 of the 32 words the stream announces
        {8 + 4 * 32, ""},
    };
    for (const auto& c : cases) {
        BitfileSpec spec;
        spec.dataWords = 32;
        // lengthAdjust moves the 'e' record away from the true 8 + 4 * 32 = 136 bytes. For
        // example, a length of 4 means an adjustment of -132.
        spec.lengthAdjust = c.programLength - (8 + 4 * 32);
        CQRB6XilinxProgram p(0, false, 64);
        p.SetBitFile(Place(spec, "/tmp/len.bit").c_str());
        const uint32_t images = Fpga().images.load();
        EXPECT_EQ(ThrownBy([&] { p.Program(); }), c.thrown) << c.programLength;
        // An empty expected message marks the only case that must program.
        const bool done = *c.thrown == '\0';
        EXPECT_EQ(Fpga().images.load(), images + (done ? 1 : 0)) << c.programLength;
        EXPECT_EQ(Fpga().phase.load(), uint32_t(done ? fpga::kDone : fpga::kReceiving)) << c.programLength;
        // A length under 8 leaves no room for any data word.
        if (c.programLength < 8) {
            EXPECT_EQ(Fpga().wordStores.load(), 0u);  // only the sync word went out
        }
    }
}

// The last word of a program length that is no multiple of 4 carries zeros beyond the length.
TEST_F(Bitfile, TheLastPartialWordIsPaddedWithZeros)
{
    BitfileSpec spec;
    spec.dataWords = 32;
    for (int64_t cut : {1, 2, 3}) {
        // Lengths 135, 134 and 133 cut 1, 2 and 3 bytes from the last word.
        spec.lengthAdjust = -cut;
        CQRB6XilinxProgram p(0, false, 64);
        p.SetBitFile(Place(spec, "/tmp/pad.bit").c_str());
        ASSERT_EQ(ThrownBy([&] { p.Program(); }), "") << cut;
        std::vector<uint8_t> expected = kx9test::StreamFromSync(spec);
        // The reference zeros the same cut bytes, so the CRC matches only when those bytes reach
        // the FPGA as zeros.
        std::fill(expected.end() - cut, expected.end(), 0);
        EXPECT_EQ(Fpga().imageCrc32.load(), kx9test::ZlibCrc32(expected)) << cut;
        EXPECT_EQ(Fpga().imageWords.load(), 32u);
    }
}

TEST_F(Bitfile, InformationRecordBytes)
{
    BitfileSpec spec;
    spec.design = "abcdefghijklmnopqrstuvwxyz";  // longer than its 16-byte field
    spec.dataWords = 10;
    CQRB6XilinxProgram p(0, false, 64);
    p.SetBitFile(Place(spec, "/tmp/info.bit").c_str());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(p.SetBitFileInformation(QRB6_BITFILE_KX9_XD));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Programmed Xilinx with bit file built on 2024/01/31 at 12:34:56\n");

    const uint8_t* r = unit.Shared().bitfileInfo;
    auto word = [&](size_t at) {
        uint32_t v;
        // Words are copied out with memcpy in host byte order, so offsets need no alignment.
        std::memcpy(&v, r + at, 4);
        return v;
    };
    EXPECT_EQ(word(0), 0u);
    EXPECT_EQ(word(4), 4u);
    // Word 8 is 1024, the span the zero check below covers. Word 12 is 48, the value
    // GetBitFileInformation returns as its byte count.
    EXPECT_EQ(word(8), 1024u);
    EXPECT_EQ(word(12), 48u);
    uint8_t date[16] = {}, time[16] = {};
    std::memcpy(date, "2024/01/31", 10);
    std::memcpy(time, "12:34:56", 8);
    EXPECT_EQ(std::memcmp(r + 16, date, 16), 0);
    EXPECT_EQ(std::memcmp(r + 32, time, 16), 0);
    // Only the first 16 of the 26 letters are kept, with no terminator.
    EXPECT_EQ(std::memcmp(r + 48, "abcdefghijklmnop", 16), 0);
    // The type word holds 11 for QRB6_BITFILE_KX9_XD. The switch test below reads 12 here for
    // KX9_XU.
    EXPECT_EQ(word(64), 11u);
    // Every byte from the type word's end up to 1024 must be zero.
    for (size_t i = 68; i < 1024; ++i)
        ASSERT_EQ(r[i], 0u) << i;

    // Read back through the status class.
    ULWord bytes = 0;
    std::string d, t, build;
    EXPECT_TRUE(p.GetBitFileInformation(bytes, d, t));
    EXPECT_EQ(bytes, 48u);
    p.GetBitFileBuildString(build);
    EXPECT_EQ(build, "2024/01/31 at 12:34:56");
}

TEST_F(Bitfile, ProgramRegisterAccess)
{
    CQRB6XilinxProgram p(0, false, 64);
    const size_t before = Requests();
    // WriteProgramRegister stores straight into the config store and sends no card request.
    // SetProgramRegisterBit12 goes out as exactly one write of 0x1000 to register 17.
    p.WriteProgramRegister(0xFF);
    EXPECT_EQ(Requests(), before);
    EXPECT_EQ(unit.card->Store(card::kFPGAConfig)[0], 0xFFu);
    p.SetProgramRegisterBit12();
    const auto log = unit.card->LogSnapshot();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().request, card::kReqWriteRegister);
    EXPECT_EQ(log.back().words[0], 17u);
    EXPECT_EQ(log.back().words[1], 0x1000u);
    EXPECT_EQ(p.ReadProgramRegister(), 0x1000u);
}

TEST_F(Bitfile, SwitchBitfileLoadsTheUnitsImageAndRestoresTheRegisters)
{
    CQRB6Card c(0, false, 0xCF, nullptr);
    const size_t before = Requests();
    // QRB6_BITFILE_NO_CHANGE returns true without sending any card request.
    EXPECT_TRUE(c.SwitchBitfile(QRB6_BOARDID_KX9, QRB6_BITFILE_NO_CHANGE));
    EXPECT_EQ(Requests(), before);

    BitfileSpec spec;
    spec.dataWords = 2000;
    spec.seed = 3;
    const std::string plain = plat::HostPath("/usr/local/bin/kx9_top_xu.bit");
    ASSERT_TRUE(kx9test::WriteFile(plain, kx9test::MakeBitfile(spec)));
    ASSERT_NE(kx9test::Compress(plain, "gzip"), "");
    // Register 5 is set before the switch and checked afterwards to show that its value survives
    // the load.
    unit.SetReg(5, 0x12345678);
    unit.SetReg(48, 0xAB);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.SwitchBitfile(QRB6_BOARDID_KX9, QRB6_BITFILE_KX9_XU));
    testing::internal::GetCapturedStdout();
    // The switch programs the gzip form it finds at the unit's path, and the CRC shows the whole
    // stream arrived.
    EXPECT_EQ(Fpga().imageCrc32.load(), kx9test::ZlibCrc32(kx9test::StreamFromSync(spec)));
    EXPECT_EQ(unit.Reg(5), 0x12345678u);
    uint32_t type;
    std::memcpy(&type, unit.Shared().bitfileInfo + 64, 4);
    EXPECT_EQ(type, 12u);
    EXPECT_EQ(unit.Shared().irq[0].enabled.load(), 0u);  // interrupts stay as the switch left them

    testing::internal::CaptureStderr();
    // A board ID other than KX9 is refused, and the failure message goes to stderr.
    EXPECT_FALSE(c.SwitchBitfile(0x12345678, QRB6_BITFILE_KX9_XU));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CQRB6Card: CQRB6LinuxDriverInterface::SwitchBitfile() failed to download new bitfile: cardtype "
              "doesn't support multiple bitfiles.\n");
    // The unit's board never asks the switch for another image.
    EXPECT_FALSE(c.CheckBitfile(QRB6_FORMAT_1080i_5994));
}

}  // namespace
