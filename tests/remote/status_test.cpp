// Status texts: the serial-number string over the remote protocol, the driver-version texts and
// the fixed answers of failed reads.
#include "tests/remote/fake_nub_server.h"

#include "qrb6projects/classes/remote.h"
#include "qrb6projects/classes/status.h"
#include "tests/sdk/sim_unit.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusTexts, SerialNumberStringCases)
{
    // Whatever the validity, the text always has eight characters, NULs included; as the table
    // shows, all-zero words and an underscore make it invalid, while trailing NULs, spaces and a
    // dash do not.
    const struct {
        ULWord low, high;
        const char* text;  // 8 characters
        bool valid;
    } cases[] = {
        {0x30474E45, 0x20323430, "ENG0042 ", true},   {0, 0, "\0\0\0\0\0\0\0\0", false},
        {0x00003141, 0, "A1\0\0\0\0\0\0", true},      {0x5F474E45, 0x20323430, "ENG_042 ", false},
        {0x30474E45, 0x005F3430, "ENG004_\0", false}, {0x2D204E45, 0x00000000, "EN -\0\0\0\0", true},
    };
    for (const auto& c : cases) {
        kx9test::FakeNubServer::Options o;
        o.serialLow = c.low;
        o.serialHigh = c.high;
        // A fresh server for each case, destroyed at the end of the iteration.
        kx9test::FakeNubServer server(o);
        QRB6SetRemotePort(server.Port());
        CQRB6Status s(0, false, 64, "127.0.0.1");
        ASSERT_TRUE(s.BoardOpened());
        std::string text;
        EXPECT_EQ(s.GetSerialNumberString(text), c.valid) << std::hex << c.low;
        EXPECT_EQ(text, std::string(c.text, 8)) << std::hex << c.low;
    }
    // Restores the default port for later tests.
    QRB6SetRemotePort(kNubDefaultPort);
}

TEST(StatusTexts, DriverVersionTexts)
{
    kx9test::SimUnit unit;
    // A null host opens the simulated unit created above instead of a remote one.
    CQRB6Status s(0, false, 0xCF, nullptr);
    ASSERT_TRUE(s.BoardOpened());
    const struct {
        ULWord word;
        const char* text;
    } cases[] = {
        {0x0023, "2.3"},
        {0x0523, "2.3.5"},
        {0x4523, "2.3 Beta 5"},
        {0x8023, "2.3 Debug"},
        {0xC523, "2.3 Beta 5 Debug"},
        {0x3F12, "1.2.63"},
        {0x5F12, "1.2 Beta 31"},
    };
    for (const auto& c : cases) {
        // Each word goes into the unit's register the driver-version text is read from; per the
        // table, 0x4000 adds a Beta number, 0x8000 adds Debug, and without 0x4000 the high byte
        // becomes a third number, as 0x3F12 gives 1.2.63.
        unit.Shared().vreg[0].store(c.word);
        std::string text;
        s.GetDriverVersionString(text);
        EXPECT_EQ(text, c.text) << std::hex << c.word;
    }
}

TEST(StatusTexts, TheUnitsBoardAndFailedReads)
{
    kx9test::SimUnit unit;
    CQRB6Status s(0, false, 0xCF, nullptr);
    std::string text;
    s.GetFPGAVersionString(text);
    EXPECT_EQ(text, "KX9 1");  // BCSR revision byte 0xA0
    s.GetBoardIDString(text);
    EXPECT_EQ(text, "10207701");
    s.GetRegister48VersionString(text);
    EXPECT_EQ(text, "None");
    EXPECT_FALSE(s.IsInput1Valid());  // a fresh card has no signal on either input
    // After this write IsInput1Valid and IsInputValid(0) agree, so IsInputValid counts inputs from
    // 0.
    unit.SetReg(22, 0x800);
    EXPECT_TRUE(s.IsInput1Valid());
    EXPECT_TRUE(s.IsInputValid(0));
    EXPECT_FALSE(s.IsInputValid(1));
    EXPECT_FALSE(s.IsInputValid(3));

    // A default-constructed status never opens a board, so each getter writes its fixed fallback
    // text.
    CQRB6Status closed;  // never opened: every read fails
    closed.GetFPGAVersionString(text);
    EXPECT_EQ(text, "BOARD NOT FOUND 65535");
    closed.GetBoardIDString(text);
    EXPECT_EQ(text, "ffffffff");
    closed.GetDriverVersionString(text);
    EXPECT_EQ(text, "0.0");
    closed.GetBitFileBuildString(text);
    EXPECT_EQ(text, "Unavailable");
    closed.GetVideoFormatString(text);
    EXPECT_EQ(text, "Unsupported format");
    text = "kept";
    // Format 68 leaves the text untouched, while format 0 clears it.
    CQRB6Status::VideoFormatToString(68, text);
    EXPECT_EQ(text, "kept");
    CQRB6Status::VideoFormatToString(0, text);
    EXPECT_EQ(text, "");
}

}  // namespace
