// The sector utilities of the -config commands: erase, import and export of sectors 507 to 511.
#include "tests/cfgsectors/cfg_unit.h"

#include "platform/sim/flash_model.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <fstream>

using namespace cfgfix;
using namespace cfgtest;
using ::testing::HasSubstr;

namespace {

// Reads the simulated flash counters; the EXPECT records a failure if they can't be read, and the
// counters still come back as they stand.
plat::sim::FlashStats Stats()
{
    plat::sim::FlashStats s;
    EXPECT_TRUE(plat::sim::FlashGetStats(&s));
    return s;
}

// Returns the full path, so a call can be passed straight into an import as its file argument.
std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& bytes)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Reads the whole file into memory; the export test compares it byte for byte with the sector
// image.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Pattern(size_t n)
{
    Bytes b(n);
    // Byte i is i*7 plus i>>9, cut to 8 bits. The i>>9 term shifts the sequence every 512 bytes,
    // so it does not repeat every 256 bytes: byte 0 is 0, but byte 512 is 3585 mod 256 = 1.
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + (i >> 9));
    return b;
}

}  // namespace

TEST_F(CfgUnit, SectorsOutsideTheConfigurationSectorsAreRefusedWithoutTouchingTheFlash)
{
    const std::string file = WriteFile(_root.Path(), "image.bin", Pattern(64));
    // 506 and 512 lie just outside the permitted range of 507 to 511, one on each side.
    for (int sector : {506, 512}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(CConfigFlashV2::EraseConfigSector(sector));
        EXPECT_FALSE(CConfigFlashV2::ImportConfigSector(sector, file));
        EXPECT_FALSE(CConfigFlashV2::ExportConfigSector(sector, _root.Path() + "/out.bin"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("Only Sector Numbers 507 thru 511 are permitted for Erase.\n"
                                   "(Legacy Sector is 510.  Initial 2.0 sector was 509.)\n"));
        EXPECT_THAT(err, HasSubstr("Only Sector Numbers 507 thru 511 are permitted for Import.\n"));
        EXPECT_THAT(err, HasSubstr("Invalid sectorID " + std::to_string(sector) +
                                   ".\nOnly Sector Numbers 507 thru 511 are permitted for Export.\n"));
    }
    // Zero programs and zero erases show that each refusal came before any flash access.
    EXPECT_EQ(Stats().programs, 0u);
    EXPECT_EQ(Stats().erases, 0u);
    struct stat st;
    // A nonzero result from stat means the refused export never created its output file.
    EXPECT_NE(stat((_root.Path() + "/out.bin").c_str(), &st), 0);
}

TEST_F(CfgUnit, AWholeSectorFileIsImportedAndOneByteMoreIsRefused)
{
    // One full sector of 131072 bytes, the largest import that is accepted.
    const Bytes full = Pattern(131072);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CConfigFlashV2::ImportConfigSector(507, WriteFile(_root.Path(), "full.bin", full)));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("Config sectorID 507 erased"));
    EXPECT_THAT(out, HasSubstr("complete"));
    EXPECT_EQ(ReadSector(507), full);

    Bytes over = Pattern(131073);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CConfigFlashV2::ImportConfigSector(508, WriteFile(_root.Path(), "over.bin", over)));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("is larger than config sector 508"));
    // Sector 508 still reads as erased flash, so the oversized import wrote nothing.
    EXPECT_EQ(ReadSector(508), Bytes(kSectorBytes, 0xFF));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(CConfigFlashV2::ImportConfigSector(508, _root.Path() + "/missing.bin"));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Config import - open failed on"));
}

TEST_F(CfgUnit, AnOddByteAtTheEndOfAnImportIsNotWritten)
{
    // With 101 bytes, whole two-byte programs cover bytes 0 to 99, and the single byte left over
    // is dropped.
    const Bytes odd = Pattern(101);
    ASSERT_TRUE(CConfigFlashV2::ImportConfigSector(509, WriteFile(_root.Path(), "odd.bin", odd)));
    const Bytes sector = ReadSector(509);
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 100), Bytes(odd.begin(), odd.begin() + 100));
    EXPECT_EQ(sector[100], 0xFF);
    // 100 bytes written in two-byte units give 50 program operations on sector 509.
    EXPECT_EQ(Stats().sectorPrograms[509], 50u);
}

TEST_F(CfgUnit, ExportThenImportLeavesTheSectorByteIdentical)
{
    SectorImage a;
    // A header, then an integer record and a text record; booting later reads this text back.
    a.Header(4).AddInt(kIntensity, 3, 2);
    a.AddString(kGroups, 11, "exported");
    ASSERT_TRUE(WriteSector(kSectorA, a.bytes()));
    const std::string file = _root.Path() + "/sector511.bin";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(CConfigFlashV2::ExportConfigSector(511, file));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("export of sectorID 511 to " + file + " complete"));
    EXPECT_EQ(ReadFile(file), a.bytes());

    ASSERT_TRUE(CConfigFlashV2::EraseConfigSector(511));
    EXPECT_EQ(ReadSector(511), Bytes(kSectorBytes, 0xFF));
    ASSERT_TRUE(CConfigFlashV2::ImportConfigSector(511, file));
    EXPECT_EQ(ReadSector(511), a.bytes());

    // The export of 511 equals the image written to kSectorA, so that sector is 511, and it loads
    // as file 2.
    Booted b = Boot();
    EXPECT_EQ(b.file, 2);
    EXPECT_EQ(TextAt(*b.config, kGroupsIndex), "exported");
}

TEST_F(CfgUnit, AnEraseThatDoesNotTakeIsReportedAndStopsTheImport)
{
    ASSERT_TRUE(WriteSector(508, Pattern(kSectorBytes)));
    plat::sim::FlashFaults f;
    // Failing the first erase and up to 1000 more makes every erase attempt of the import fail.
    f.eraseFailAt = 1;
    f.eraseFailTimes = 1000;
    ASSERT_TRUE(plat::sim::FlashSetFaults(f));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CConfigFlashV2::ImportConfigSector(508, WriteFile(_root.Path(), "img.bin", Pattern(64))));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The faults are cleared straight after the import, so any later flash access runs without
    // them.
    ASSERT_TRUE(plat::sim::FlashSetFaults(plat::sim::FlashFaults{}));
    EXPECT_THAT(out, HasSubstr("Flash erase of sector 508 failed"));
    EXPECT_THAT(err, HasSubstr("Flash erase during import of config failed from"));
    // No program reached 508, so the import stopped at the failed erase.
    EXPECT_EQ(Stats().sectorPrograms[508], 0u);
}
