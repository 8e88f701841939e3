/*
 * Tests how the serial number, its text and the MAC address text follow from a MAC that the
 * fixture sets inside a temporary root. The fixture creates the unit directory and its unit file
 * first. SetMac fixes the first three bytes and varies the last three.
 */
#include "qrb6projects/classes/serial_number.h"

#include "platform/netcfg.h"
#include "platform/paths.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

namespace {

// A private unit whose MAC address the test sets.
class UnitIdentity : public testing::Test {
protected:
    UnitIdentity()
    {
        ::mkdir(root.Host("/var").c_str(), 0755);
        ::mkdir(root.Host("/var/lib").c_str(), 0755);
        ::mkdir(plat::UnitDir().c_str(), 0755);
        // The temporary stream is flushed and closed at the end of the statement.
        std::ofstream(plat::UnitDir() + "/unit") << "unit\n";
    }
    void SetMac(uint8_t b3, uint8_t b4, uint8_t b5)
    {
        const uint8_t mac[6] = {0x02, 0x4B, 0x58, b3, b4, b5};
        ASSERT_TRUE(plat::SetMacAddress(mac));
    }
    kx9test::TempRoot root;
};

}  // namespace

TEST_F(UnitIdentity, SerialNumberAndTexts)
{
    struct Case {
        uint8_t b3, b4, b5;
        int32_t serial;
        const char* text;
        const char* mac;
    } cases[] = {
        {0x00, 0x12, 0x34, 4660, "7R4660  ", "02:4B:58:00:12:34"},
        {0x80, 0x12, 0x34, -4660, "ENG4660 ", "02:4B:58:80:12:34"},
        {0x7F, 0x00, 0x07, 7, "7R0007  ", "02:4B:58:7F:00:07"},
        {0x00, 0xFF, 0xFF, 65535, "7R65535  ", "02:4B:58:00:FF:FF"},
        {0xFF, 0x00, 0x00, 0, "7R0000  ", "02:4B:58:FF:00:00"},
    };
    // The two low bytes give the magnitude (0x1234 = 4660), and b3's top bit makes it negative.
    // The text is "7R" with at least four digits and two spaces, or "ENG" with the digits and one
    // space.
    for (const auto& k : cases) {
        SetMac(k.b3, k.b4, k.b5);
        EXPECT_EQ(GetSerialNumberFromMAC(), k.serial);
        EXPECT_EQ(FormatSerialNumber(GetSerialNumberFromMAC()), k.text);
        EXPECT_EQ(GetMACAddressString(), k.mac);
    }
}

TEST(UnitIdentityMissing, NoAddressGivesZeroAndAllZeroText)
{
    // Without a unit directory everything falls back: serial 0, an all-zero MAC text and the host
    // name error text.
    kx9test::TempRoot root;  // no unit here
    EXPECT_EQ(GetSerialNumberFromMAC(), 0);
    EXPECT_EQ(GetMACAddressString(), "00:00:00:00:00:00");
    EXPECT_EQ(GetBoardHostName(), "Hostname Error");
    EXPECT_EQ(FormatSerialNumber(-12345), "ENG12345 ");
}
