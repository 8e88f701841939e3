// KX9Upgrader on the simulated NOR flash: region choice, room, digest and version, the burn with
// its valid marker written last, faults, a sample of power cuts across a burn, and a burn beside a
// process writing configuration sectors.
#include "steward/portald/kx9_upgrader.h"

#include "pantry/config/s29gl.h"
#include "tests/flash/flash_fixture.h"
#include "tests/support/firmware_image.h"
#include "tests/support/quiet_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

using kx9test::FirmwareSpec;
using kx9test::MakeFirmwareImage;
using ::testing::HasSubstr;

namespace {

constexpr uint32_t kOffsetA = 0x0B00000;
constexpr uint32_t kOffsetB = 0x1B00000;

std::vector<uint8_t> ReadFlash(uint32_t offset, size_t n)
{
    std::vector<uint8_t> out(n);
    EXPECT_TRUE(plat::sim::FlashReadArray(offset, out.data(), n));
    return out;
}

bool RegionValid(uint32_t offset) { return IsImageSlotValid(ReadFlash(offset, kImageHeaderSize).data()); }

// Programs an image's header into a region (erased first), as a finished burn leaves it.
void PlaceHeader(uint32_t offset, uint32_t version, bool valid)
{
    FirmwareSpec spec;
    spec.version = version;
    spec.size = kImageHeaderSize;
    spec.validMarker = valid ? 0 : 0xFFFFFFFF;
    std::vector<uint8_t> header = MakeFirmwareImage(spec);
    S29GL flash;
    flash.EraseSectorRange(int(offset >> 17), 1);
    ASSERT_EQ(flash.PGMblk(flash.GetAddress(offset), header.data(), int(header.size() / 2)), 0);
}

// Everything an upgrader does to burn the image: erase, sections, finalise. True when all passed.
bool Burn(const std::vector<uint8_t>& image)
{
    KX9Upgrader u(image.data(), image.size(), nullptr);
    for (;;) {
        int n = u.EraseSectors(4);
        if (n < 0)
            return false;
        if (n == 0)
            break;
    }
    for (uint32_t written = 0; u.BytesProgrammed() < image.size();)
        if (!u.BurnImageSection(40960, &written))
            return false;
    return u.FinalizeImage();
}

class UpgraderTest : public kx9test::FlashUnit {};

TEST_F(UpgraderTest, SlotDirectory)
{
    EXPECT_EQ(GetImageSlotOffset(kSlotLifeboat), 0u);
    EXPECT_EQ(GetImageSlotOffset(kSlotA), kOffsetA);
    EXPECT_EQ(GetImageSlotOffset(kSlotB), kOffsetB);
    EXPECT_EQ(GetImageSlotOffset(kSlotEnd), 0x3EFFFFFu);
    EXPECT_EQ(GetImageSlotAddress(0), 0u);
    EXPECT_EQ(GetImageSlotOffset(0), 0x4000000u);  // past the end of the flash
    EXPECT_FALSE(IsImageSlotValid(nullptr));
}

// Where an image goes and how many sectors it needs, from what regions A and B hold.
TEST_F(UpgraderTest, RegionChoiceAndRoom)
{
    struct Region {
        bool present;
        uint32_t version;
        bool valid;
    };
    const struct Case {
        const char* what;
        Region a, b;
        bool lifeboat;
        size_t size;
        std::optional<uint32_t> target;  // none: refused (does not fit)
        uint32_t sectors;
        const char* message;
    } cases[] = {
        {"neither valid: A", {}, {}, false, 4096, kOffsetA, 1, ""},
        {"A valid, B not: B", {true, 0x02000219, true}, {}, false, 4096, kOffsetB, 1, ""},
        {"A valid, B torn: B", {true, 0x02000219, true}, {true, 0x0200021A, false}, false, 4096, kOffsetB, 1, ""},
        {"B valid, A not: A", {}, {true, 0x0200021A, true}, false, 4096, kOffsetA, 1, ""},
        {"both valid, A older: A", {true, 0x02000219, true}, {true, 0x0200021A, true}, false, 4096, kOffsetA, 1, ""},
        {"both valid, B older: B", {true, 0x0200021A, true}, {true, 0x02000219, true}, false, 4096, kOffsetB, 1, ""},
        {"both valid, equal: A", {true, 0x0200021A, true}, {true, 0x0200021A, true}, false, 4096, kOffsetA, 1, ""},
        {"lifeboat whatever A and B hold", {true, 0x02000219, true}, {true, 0x0200021A, true}, true, 4096, 0u, 1, ""},
        {"exact multiple", {}, {}, false, 2 * 131072, kOffsetA, 2, ""},
        {"128 sectors fill A", {}, {}, false, 128 * 131072, kOffsetA, 128, ""},
        {"16 MiB + 1 fits B", {true, 0x02000219, true}, {}, false, (16u << 20) + 1, kOffsetB, 129, ""},
        {"16 MiB + 1 refused in A",
         {},
         {},
         false,
         (16u << 20) + 1,
         std::nullopt,
         0,
         "129 flash sectors required, only 128 available.  Exiting."},
        {"16 MiB + 1 refused as lifeboat",
         {},
         {},
         true,
         (16u << 20) + 1,
         std::nullopt,
         0,
         "129 flash sectors required, only 88 available.  Exiting."},
        {"287 sectors fill B", {true, 0x02000219, true}, {}, false, 287 * 131072, kOffsetB, 287, ""},
        {"288 sectors do not",
         {true, 0x02000219, true},
         {},
         false,
         288 * 131072,
         std::nullopt,
         0,
         "288 flash sectors required, only 287 available.  Exiting."},
        {"shorter than its header", {}, {}, false, 1000, std::nullopt, 0, "shorter than its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S29GL flash;
        flash.EraseSectorRange(int(kOffsetA >> 17), 1);
        flash.EraseSectorRange(int(kOffsetB >> 17), 1);
        if (c.a.present)
            PlaceHeader(kOffsetA, c.a.version, c.a.valid);
        if (c.b.present)
            PlaceHeader(kOffsetB, c.b.version, c.b.valid);
        FirmwareSpec spec;
        spec.lifeboat = c.lifeboat;
        std::vector<uint8_t> image = MakeFirmwareImage(spec);
        image.resize(c.size);  // only the header and the size matter here

        uint32_t sectors = 12345;
        testing::internal::CaptureStdout();
        std::optional<uint32_t> target;
        try {
            KX9Upgrader u(image.data(), image.size(), &sectors);
            target = u.TargetOffset();
            EXPECT_EQ(u.FirstSector(), int(*target >> 17));
        } catch (const UpgraderException& e) {
            EXPECT_EQ(e.Code(), 0u);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(target, c.target);
        if (c.target) {
            EXPECT_EQ(sectors, c.sectors);
        }
        EXPECT_THAT(out, HasSubstr(c.message));
    }
}

TEST_F(UpgraderTest, DigestVersionAndOddSection)
{
    FirmwareSpec spec;
    spec.version = 0x02000219;
    const std::vector<uint8_t> image = MakeFirmwareImage(spec);
    const std::string digest(reinterpret_cast<const char*>(image.data() + 20), 32);
    std::string upper = digest;
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_NE(upper, digest);

    KX9Upgrader u(image.data(), image.size(), nullptr);
    EXPECT_TRUE(u.CheckMD5(digest.c_str()));
    EXPECT_FALSE(u.CheckMD5(upper.c_str()));
    EXPECT_FALSE(u.CheckMD5(nullptr));
    EXPECT_FALSE(u.CheckMD5(digest.substr(0, 31).c_str()));
    EXPECT_EQ(u.GetVersionString(), "2.0.2.25");

    spec.upperCaseDigest = true;
    const std::vector<uint8_t> shouting = MakeFirmwareImage(spec);
    KX9Upgrader v(shouting.data(), shouting.size(), nullptr);
    EXPECT_FALSE(v.CheckMD5(digest.c_str()));

    const uint64_t programsBefore = Stats().programs;
    testing::internal::CaptureStdout();
    uint32_t written = 7;
    EXPECT_FALSE(u.BurnImageSection(40961, &written));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("KX9Upgrader::BurnImageSection(): numBytes must be even, but is 40961\n"));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Stats().programs, programsBefore);
}

// A complete burn: the region holds the file but for the valid marker, which reads 0 only after
// finalising; the odd last byte is there; the other region is retired. A lifeboat leaves A and B
// alone.
TEST_F(UpgraderTest, BurnMarksValidLastAndRetiresTheOther)
{
    kx9test::QuietOutput quiet;
    PlaceHeader(kOffsetA, 0x02000219, true);
    FirmwareSpec spec;
    spec.size = 100001;    // odd, three sections
    spec.validMarker = 0;  // the file claims valid; the flash must not until the end
    const std::vector<uint8_t> image = MakeFirmwareImage(spec);

    KX9Upgrader u(image.data(), image.size(), nullptr);
    ASSERT_EQ(u.TargetOffset(), kOffsetB);
    ASSERT_EQ(u.EraseSectors(4), 1);
    ASSERT_EQ(u.EraseSectors(4), 0);
    uint32_t written = 0;
    ASSERT_TRUE(u.BurnImageSection(40960, &written));
    EXPECT_EQ(written, 40960u);
    while (u.BytesProgrammed() < image.size())
        ASSERT_TRUE(u.BurnImageSection(40960, &written));
    EXPECT_EQ(written, 100001u - 2 * 40960);
    std::vector<uint8_t> region = ReadFlash(kOffsetB, image.size() + 1);
    EXPECT_EQ(std::vector<uint8_t>(region.begin() + 1020, region.begin() + 1024), std::vector<uint8_t>(4, 0xFF));
    EXPECT_FALSE(RegionValid(kOffsetB));
    EXPECT_TRUE(RegionValid(kOffsetA));

    ASSERT_TRUE(u.FinalizeImage());
    region = ReadFlash(kOffsetB, image.size() + 1);
    EXPECT_EQ(region.back(), 0xFF);  // the pad byte of the odd last word
    region.pop_back();
    EXPECT_TRUE(region == image) << "the region differs from the file";
    EXPECT_TRUE(RegionValid(kOffsetB));
    EXPECT_FALSE(RegionValid(kOffsetA));
    EXPECT_EQ(ReadFlash(kOffsetA + 12, 4), std::vector<uint8_t>(4, 0));

    // A lifeboat goes to offset 0 and touches neither application region.
    const std::vector<uint8_t> a = ReadFlash(kOffsetA, 4096), b = ReadFlash(kOffsetB, 4096);
    spec.lifeboat = true;
    spec.size = 5000;
    const std::vector<uint8_t> lifeboat = MakeFirmwareImage(spec);
    ASSERT_TRUE(Burn(lifeboat));
    EXPECT_TRUE(RegionValid(0));
    EXPECT_EQ(ReadFlash(kOffsetA, 4096), a);
    EXPECT_EQ(ReadFlash(kOffsetB, 4096), b);
}

// Failing flash: an erase that never completes fails the blank check; a failed program ends the
// burn. The valid region stays valid either way.
TEST_F(UpgraderTest, FlashFaultsFailTheStepAndKeepTheOldRegion)
{
    kx9test::QuietOutput quiet;
    PlaceHeader(kOffsetA, 0x02000219, true);
    PlaceHeader(kOffsetB, 0x0200021A, false);  // a torn image: the erase has something to clear
    FirmwareSpec spec;
    spec.size = 50000;
    const std::vector<uint8_t> image = MakeFirmwareImage(spec);
    {
        plat::sim::FlashFaults f;
        f.eraseFailAt = 1;
        f.eraseFailTimes = 1000;
        Faults(f);
        KX9Upgrader u(image.data(), image.size(), nullptr);
        EXPECT_EQ(u.EraseSectors(4), -1);
    }
    {
        Faults({});
        KX9Upgrader u(image.data(), image.size(), nullptr);
        ASSERT_EQ(u.EraseSectors(4), 1);
        plat::sim::FlashFaults f;
        f.programFailAt = 100;
        f.programFailTimes = 1000;
        Faults(f);
        uint32_t written = 0;
        EXPECT_FALSE(u.BurnImageSection(40960, &written));
        EXPECT_EQ(u.BytesProgrammed(), 0u);
    }
    Faults({});
    EXPECT_TRUE(RegionValid(kOffsetA));
    EXPECT_FALSE(RegionValid(kOffsetB));
}

// Power lost at a sample of the burn's flash operations (the first erase, early, middle and last
// program words, each word of the finalising writes): the new region is never valid unless the
// valid marker was written whole, and the old region stays valid until then (and after: the
// retiring write comes last).
TEST_F(UpgraderTest, PowerCutsAcrossABurn)
{
    FirmwareSpec spec;
    spec.size = 100001;
    spec.validMarker = 0;
    const std::vector<uint8_t> image = MakeFirmwareImage(spec);
    const std::vector<uint8_t> oldImage = [] {
        FirmwareSpec old;
        old.version = 0x02000219;
        old.size = 8192;
        old.seed = 9;
        return MakeFirmwareImage(old);
    }();
    auto fresh = [&] {
        std::string error;
        ASSERT_TRUE(plat::sim::FlashCreate(&error)) << error;
        kx9test::QuietOutput quiet;
        ASSERT_TRUE(Burn(oldImage));  // region A, valid
        ASSERT_TRUE(plat::sim::FlashResetCounters());
    };

    // The operations of a whole burn: one sector erase, the program words, four finalising words.
    fresh();
    {
        kx9test::QuietOutput quiet;
        ASSERT_TRUE(Burn(image));
    }
    const uint64_t total = Stats().programs + Stats().erases;
    ASSERT_EQ(total, 1u + (image.size() - 4 + 1) / 2 + 4);
    const uint64_t markerFirst = total - 3, markerSecond = total - 2;

    const uint64_t cuts[] = {1, 2, 511, 512, total / 2, total - 4, markerFirst, markerSecond, total - 1, total};
    for (uint64_t cut : cuts) {
        SCOPED_TRACE("power cut at operation " + std::to_string(cut) + " of " + std::to_string(total));
        fresh();
        plat::sim::FlashFaults f;
        f.powerCutAt = uint32_t(cut);
        Faults(f);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            kx9test::QuietOutput quiet;
            Burn(image);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), plat::sim::kFlashPowerCutExit);
        Faults({});
        const bool newValid = RegionValid(kOffsetB);
        EXPECT_EQ(newValid, cut > markerSecond);
        EXPECT_TRUE(RegionValid(kOffsetA));
        // A burn after the power comes back completes.
        kx9test::QuietOutput quiet;
        if (cut == 512 || cut == markerSecond) {
            ASSERT_TRUE(Burn(image));
            EXPECT_TRUE(RegionValid(kOffsetB));
            EXPECT_FALSE(RegionValid(kOffsetA));
        }
    }
}

// A burn while another process erases and programs a configuration sector: neither sees the
// other's command cycles (the flash lock), both end with what they wrote.
TEST_F(UpgraderTest, BurnBesideConfigurationSaves)
{
    constexpr int kConfigSector = 507;
    FirmwareSpec spec;
    spec.size = 200000;
    const std::vector<uint8_t> image = MakeFirmwareImage(spec);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        kx9test::QuietOutput quiet;
        S29GL flash;
        bool ok = true;
        for (int round = 0; round < 12 && ok; ++round) {
            flash.EraseSectorRange(kConfigSector, 1);
            std::vector<uint16_t> entry(2048, uint16_t(0x1234 + round));
            ok = flash.BlankCheck(kConfigSector, 1) &&
                 flash.PGMblk(flash.GetSectorAddress(kConfigSector), entry.data(), int(entry.size())) == 0 &&
                 std::memcmp(flash.GetSectorAddress(kConfigSector), entry.data(), entry.size() * 2) == 0;
        }
        _exit(ok ? 0 : 1);
    }
    bool burnt;
    {
        kx9test::QuietOutput quiet;
        burnt = Burn(image);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(burnt);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the configuration writer failed";
    std::vector<uint8_t> region = ReadFlash(kOffsetA, image.size());
    std::vector<uint8_t> expected = image;
    for (size_t at = 1020; at < 1024; ++at)  // the valid marker, bytes 1020-1023 of the header
        expected.at(at) = 0;
    EXPECT_TRUE(region == expected);
    EXPECT_TRUE(RegionValid(kOffsetA));
}

}  // namespace
