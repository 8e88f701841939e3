// Flash records: byte-exact records with their CRC words, the 0xA55A substitution, the checks of a
// walk, the whole-record fit, failed programming and a power cut in the middle of a record.
#include "pantry/config/serializer_flash.h"
#include "child/kx9/config/kx9flash.h"
#include "pantry/config/config_value.h"
#include "pantry/config/crc16.h"
#include "tests/flash/flash_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

using kx9test::FlashUnit;
using testing::HasSubstr;

namespace {

// Sector 507's byte offset into the simulated array is 507 * 0x20000 = 0x3F60000, and ReadSector
// starts reading there.
constexpr int kSector = 507;
constexpr size_t kSectorOffset = size_t(kSector) * 0x20000;

// Appends v big-endian: 0x20 becomes 00 00 00 20.
void PutWord(std::vector<uint8_t>& bytes, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(v >> shift));
}

// An IntegerValue record as the format defines it; crcWord replaces the computed CRC word.
std::vector<uint8_t> IntegerRecord(uint32_t paramID, int32_t type, int32_t value, int64_t crcWord = -1)
{
    // The seven words are the length (0x20, the whole 32-byte record), the format 0x200, class 0,
    // a zero configuration ID, the parameter ID, the type and the value. The CRC word that follows
    // covers these 28 bytes.
    std::vector<uint8_t> r;
    for (uint32_t w : {0x20u, 0x200u, 0u, 0u, paramID, uint32_t(type), uint32_t(value)})
        PutWord(r, w);
    const uint16_t crc = CRC16::Compute(0, r.data(), int32_t(r.size()));
    // A crcWord of zero or more replaces the stored word as given. By default, CRC16StoredForm
    // turns the raw CRC into its stored 32-bit form.
    PutWord(r, crcWord >= 0 ? uint32_t(crcWord) : CRC16StoredForm(crc));
    return r;
}

// The CRC is taken over the record without its trailing 4-byte CRC word.
uint16_t RawCRC(const std::vector<uint8_t>& record)
{
    return CRC16::Compute(0, record.data(), int32_t(record.size() - 4));
}

// Reads the simulated array at the sector's offset directly, without going through the mapped
// flash.
std::vector<uint8_t> ReadSector(size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    EXPECT_TRUE(plat::sim::FlashReadArray(kSectorOffset, out.data(), bytes));
    return out;
}

int32_t IntOf(const IntegerValue* v)
{
    int32_t value = 0;
    v->GetValue(value);
    return value;
}

// Walks the area as the configuration manager does; the objects read and the final position.
struct Walk {
    std::vector<std::unique_ptr<Serializable>> objects;
    // end is the reader's position when the walk stopped. A rejected record leaves it at that
    // record's start.
    char* end = nullptr;
};
// The walk stops at end-of-file, at end-of-data, or at the first Read that fails.
Walk WalkArea(char* start, char* end)
{
    Walk w;
    FlashDeSerializer reader(kFormatFlash, start, end);
    while (!reader.IsEndOfFile() && !reader.IsEndOfData()) {
        Serializable* object = nullptr;
        if (!reader.Read(object))
            break;
        w.objects.emplace_back(object);
    }
    w.end = reader.GetPos();
    return w;
}

// Each test gets sector 507 mapped through KX9Flash. The area is exactly one sector of 0x20000
// bytes.
class FlashRecords : public FlashUnit {
protected:
    void SetUp() override
    {
        FlashUnit::SetUp();
        _flash = std::make_unique<KX9Flash>();
        _start = reinterpret_cast<char*>(_flash->GetSectorAddress(kSector));
        ASSERT_NE(_start, nullptr);
        _end = _start + 0x20000;
    }

    std::unique_ptr<KX9Flash> _flash;
    char* _start = nullptr;
    char* _end = nullptr;
};

// The integer record takes 32 bytes. The string record takes 24 header bytes, then "abcd" with its
// terminator and one pad byte (6 bytes), then its CRC word, for 34 bytes. The trailing FF FF shows
// nothing was written past 32 + 34 = 66 bytes.
TEST_F(FlashRecords, IntegerAndStringRecordsLandByteExactAndReadBack)
{
    IntegerValue integer(0, 0x23010000, 2, 1);
    StringValue text(0, 0x32050000, 11, "abcd");
    {
        FlashSerializer writer(kFormatFlash, _start, _end);
        // Both sizes include the 12 bytes the record adds to GetSize below: 20 + 12 = 32 and 22 +
        // 12 = 34.
        EXPECT_EQ(writer.RecordSize(&integer), 32);
        EXPECT_EQ(writer.RecordSize(&text), 34);
        ASSERT_TRUE(writer.WriteRecord(&integer));
        ASSERT_TRUE(writer.WriteRecord(&text));
        EXPECT_EQ(writer.GetPos(), _start + 66);
    }
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0B, 0xEC, 0x00, 0x00, 0x00, 0x22,
        0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x32, 0x05, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x0B, 0x61, 0x62, 0x63, 0x64, 0x00, 0x00, 0x00, 0x00, 0x72, 0x0E,  // CRC at record offset 30, not a
                                                                                 // multiple of four
        0xFF, 0xFF};
    // Sixty-six bytes are 33 16-bit words, and each word takes exactly one program.
    EXPECT_EQ(ReadSector(expected.size()), expected);
    // Exactly one program per word of the two records.
    EXPECT_EQ(Stats().sectorPrograms[kSector], 33u);

    testing::internal::CaptureStderr();
    Walk w = WalkArea(_start, _end);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(w.objects.size(), 2u);
    auto* i = dynamic_cast<IntegerValue*>(w.objects[0].get());
    auto* s = dynamic_cast<StringValue*>(w.objects[1].get());
    ASSERT_TRUE(i && s);
    EXPECT_EQ(i->GetParamID(), 0x23010000u);
    EXPECT_EQ(i->GetParamType(), 2);
    EXPECT_EQ(IntOf(i), 1);
    EXPECT_EQ(s->GetParamID(), 0x32050000u);
    std::string textRead;
    s->GetValue(textRead);
    EXPECT_EQ(textRead, "abcd");
    EXPECT_EQ(w.end, _start + 66);
    // The walk stops at the erased word after the records, which reads as length -1.
    EXPECT_THAT(messages, HasSubstr("header->length -1 <= 0"));
}

// A string costs 16 bytes plus its length with terminator, rounded up to even. For example, "abc"
// gives 16 + 4 = 20, and "abcd" gives 16 + 6 = 22.
TEST(FlashRecordSizes, StringsArePaddedToEvenLengths)
{
    const struct {
        const char* text;
        int32_t size;
    } cases[] = {{"", 18}, {"a", 18}, {"ab", 20}, {"abc", 20}, {"abcd", 22}};
    for (const auto& c : cases) {
        StringValue v(0, 0x32050000, 11, c.text);
        EXPECT_EQ(FlashSerializerSizer::GetSize(&v, nullptr), c.size) << '"' << c.text << '"';
    }
    IntegerValue i(0, 0x23010000, 2, 1);
    EXPECT_EQ(FlashSerializerSizer::GetSize(&i, nullptr), 20);
}

// Finds the value whose IntegerValue record has the given raw CRC (the CRC of the last word's
// low half runs through every value once).
int32_t ValueWithRawCRC(uint16_t wanted)
{
    // Tries each value up to 0xFFFF, building the record each time, until one gives the wanted raw
    // CRC.
    for (int32_t v = 0; v < 0x10000; ++v) {
        if (RawCRC(IntegerRecord(0x23010000, 2, v)) == wanted)
            return v;
    }
    ADD_FAILURE() << "no value gives CRC " << wanted;
    return 0;
}

// The sector is erased on each pass so the record lands at its start. Both raw CRCs 0 and 0xFFFF
// are stored as 00 00 A5 5A, and the walk still accepts the record and returns its value.
TEST_F(FlashRecords, CRCsOfZeroAndFFFFAreStoredAsA55AAndReadBack)
{
    for (uint16_t raw : {uint16_t(0x0000), uint16_t(0xFFFF)}) {
        const int32_t value = ValueWithRawCRC(raw);
        _flash->EraseSectorRange(kSector, 1);
        IntegerValue v(0, 0x23010000, 2, value);
        {
            FlashSerializer writer(kFormatFlash, _start, _end);
            ASSERT_TRUE(writer.WriteRecord(&v));
        }
        const auto bytes = ReadSector(32);
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 0xA5, 0x5A}))
            << "raw CRC " << raw;
        testing::internal::CaptureStderr();
        Walk w = WalkArea(_start, _end);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(w.objects.size(), 1u);
        EXPECT_EQ(IntOf(dynamic_cast<IntegerValue*>(w.objects[0].get())), value);
    }
}

// Value 1 has CRC 0x0BEC (see the bytes above). A nonzero upper half is rejected even when the
// lower half matches, and so is a raw zero where the substitute is expected. A rejected record
// leaves the walk at offset 0, and an accepted one stops it at 32.
TEST(FlashRecordChecks, OnlyTheExactStoredCRCWordIsAccepted)
{
    const int32_t zeroValue = ValueWithRawCRC(0x0000);
    const struct {
        const char* name;
        std::vector<uint8_t> record;
        bool accepted;
    } cases[] = {
        {"computed CRC", IntegerRecord(0x23010000, 2, 1), true},
        {"upper half set over a matching lower half", IntegerRecord(0x23010000, 2, 1, 0x00010BEC), false},
        {"substitute for a zero CRC", IntegerRecord(0x23010000, 2, zeroValue, 0x0000A55A), true},
        {"raw zero CRC", IntegerRecord(0x23010000, 2, zeroValue, 0x00000000), false},
        {"substitute with upper half set", IntegerRecord(0x23010000, 2, zeroValue, 0x0001A55A), false},
    };
    for (const auto& c : cases) {
        // The rest of the 64-byte area reads as erased flash, so an accepted record is followed by
        // the erased-length stop.
        std::vector<char> area(64, char(0xFF));
        std::copy(c.record.begin(), c.record.end(), area.begin());
        testing::internal::CaptureStderr();
        Walk w = WalkArea(area.data(), area.data() + area.size());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.objects.size(), c.accepted ? 1u : 0u) << c.name;
        EXPECT_EQ(w.end, area.data() + (c.accepted ? 32 : 0)) << c.name;
    }
}

TEST(FlashRecordChecks, BadHeadersEndTheWalkWithTheirMessage)
{
    // Only the length word is overwritten. The header checks named in the messages reject the
    // record, so its CRC is never compared.
    auto withLength = [](uint32_t length) {
        auto r = IntegerRecord(0x23010000, 2, 1);
        r[0] = uint8_t(length >> 24), r[1] = uint8_t(length >> 16), r[2] = uint8_t(length >> 8), r[3] = uint8_t(length);
        return r;
    };
    // Builds a record with the given format word and a CRC that matches it, so the format check is
    // the only one that can fail.
    auto withFormat = [](uint32_t format) {
        std::vector<uint8_t> r;
        for (uint32_t w : {0x20u, format, 0u, 0u, 0x23010000u, 2u, 1u})
            PutWord(r, w);
        PutWord(r, CRC16StoredForm(CRC16::Compute(0, r.data(), int32_t(r.size()))));
        return r;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> record;
        const char* message;
    } cases[] = {
        {"erased", {}, "header->length -1 <= 0"},
        {"zero length", withLength(0), "header->length 0 <= 0"},
        {"message-queue format", withFormat(0x400), "Invalid serialization format (1024)"},
        {"length 1", withLength(1), "CCfgMgr_KX9_FlashV2::IsCRCValid() dataLength <= 0"},
        {"length 4", withLength(4), "CCfgMgr_KX9_FlashV2::IsCRCValid() dataLength <= 0"},
        {"length past the end", withLength(0x20001), "> GetFileEnd"},
        {"wrapping length", withLength(0x7FFFFFFF), "> GetFileEnd"},
    };
    for (const auto& c : cases) {
        std::vector<char> area(64, char(0xFF));
        std::copy(c.record.begin(), c.record.end(), area.begin());
        testing::internal::CaptureStderr();
        Walk w = WalkArea(area.data(), area.data() + area.size());
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(w.objects.empty()) << c.name;
        EXPECT_EQ(w.end, area.data()) << c.name;
        EXPECT_THAT(messages, HasSubstr(c.message)) << c.name;
    }
}

// The walk reads the single record and stops exactly at the area's end, without reading past it.
TEST(FlashRecordChecks, ARecordEndingAtTheAreaEndIsReadAndEndsTheWalk)
{
    const auto record = IntegerRecord(0x23010000, 2, 7);
    std::vector<char> area(record.begin(), record.end());  // the area is exactly one record
    testing::internal::CaptureStderr();
    Walk w = WalkArea(area.data(), area.data() + area.size());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(w.objects.size(), 1u);
    EXPECT_EQ(w.end, area.data() + area.size());
}

// The class-5 record is 0x14 bytes: four words plus its CRC. In the string record, "abcd" fills
// the value word with no terminator before the CRC word.
TEST(FlashRecordChecks, UnknownClassAndUnterminatedStringGiveNoObject)
{
    // A valid record of class 5, which no factory makes.
    std::vector<uint8_t> r;
    for (uint32_t w : {0x14u, 0x200u, 5u, 0u})
        PutWord(r, w);
    PutWord(r, CRC16StoredForm(CRC16::Compute(0, r.data(), int32_t(r.size()))));
    // A valid StringValue record whose string runs into its CRC word without a terminator.
    std::vector<uint8_t> s;
    for (uint32_t w : {0x20u, 0x200u, 1u, 0u, 0x32050000u, 11u, 0x61626364u})
        PutWord(s, w);
    PutWord(s, CRC16StoredForm(CRC16::Compute(0, s.data(), int32_t(s.size()))));

    for (const auto& record : {r, s}) {
        std::vector<char> area(record.begin(), record.end());
        area.resize(64, char(0xFF));
        FlashDeSerializer reader(kFormatFlash, area.data(), area.data() + area.size());
        testing::internal::CaptureStderr();
        ASSERT_FALSE(reader.IsEndOfData());
        // A non-null start value lets the test see that Read sets the pointer to nullptr on
        // failure.
        Serializable* object = reinterpret_cast<Serializable*>(1);
        EXPECT_FALSE(reader.Read(object));
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(object, nullptr);
        EXPECT_THAT(messages, HasSubstr("pValue returned by source->Read() is NULL"));
    }
}

// A 31-byte area cannot hold a 32-byte record: nothing is programmed and the position stays put. A
// 32-byte area takes the record with 16 programs and then has nothing left for a further Write.
TEST_F(FlashRecords, ARecordIsAppendedOnlyWhenItFitsWhole)
{
    IntegerValue v(0, 0x23010000, 2, 1);
    {
        FlashSerializer writer(kFormatFlash, _start, _start + 31);
        EXPECT_FALSE(writer.FitsRecord(&v));
        EXPECT_FALSE(writer.WriteRecord(&v));
        EXPECT_EQ(writer.GetPos(), _start);
    }
    EXPECT_EQ(Stats().programs, 0u);
    {
        FlashSerializer writer(kFormatFlash, _start, _start + 32);
        EXPECT_TRUE(writer.WriteRecord(&v));
        EXPECT_EQ(writer.GetRemaining(), 0);
        EXPECT_FALSE(writer.Write(std::string("Past"), int32_t(1)));  // nothing past the end
    }
    EXPECT_EQ(Stats().programs, 16u);
}

// With the fault armed after the first record, the 7th program is the second record's 7th 16-bit
// word. Six words (12 bytes) land, so the position is 32 + 12. That record never gets its CRC
// word, so the walk stops at its start, offset 32.
TEST_F(FlashRecords, AFailedWordLeavesARecordWithoutCRCThatEndsTheWalk)
{
    IntegerValue first(0, 0x23010000, 2, 1), second(0, 0x23010000, 2, 2);
    {
        FlashSerializer writer(kFormatFlash, _start, _end);
        ASSERT_TRUE(writer.WriteRecord(&first));
        plat::sim::FlashFaults f;
        f.programFailAt = 7;  // the second record's configuration ID word
        f.programFailTimes = 50;
        Faults(f);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writer.WriteRecord(&second));
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Error trying to WriteWords"));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(writer.GetPos(), _start + 32 + 12);
    }
    testing::internal::CaptureStderr();
    Walk w = WalkArea(_start, _end);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.objects.size(), 1u);
    EXPECT_EQ(w.end, _start + 32);
}

// The value 0x12345678 occupies bytes 24 to 27 of the second record. The 14th program writes bytes
// 26 and 27 (0x5678). The cut lets only 0x56 land, so byte 27 stays 0xFF. The child then exits
// with the simulator's power-cut status.
TEST_F(FlashRecords, APowerCutInsideARecordEndsTheWalkAtItsStart)
{
    _flash.reset();  // the child maps the flash itself
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        KX9Flash flash;
        char* start = reinterpret_cast<char*>(flash.GetSectorAddress(kSector));
        FlashSerializer writer(kFormatFlash, start, start + 0x20000);
        IntegerValue first(0, 0x23010000, 2, 1), second(0, 0x23010000, 2, 0x12345678);
        if (!writer.WriteRecord(&first))
            _exit(1);
        plat::sim::FlashFaults f;
        f.powerCutAt = 14;  // the second record's 14th word: the low half of its value
        plat::sim::FlashSetFaults(f);
        writer.WriteRecord(&second);
        _exit(2);  // not reached: the power went
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), plat::sim::kFlashPowerCutExit);

    // The second record's words up to the cut are there; its value word only in part.
    const auto bytes = ReadSector(64);
    EXPECT_EQ(bytes[32 + 3], 0x20);
    EXPECT_EQ(bytes[32 + 26], 0x56);  // the byte at the lower address of the cut word
    EXPECT_EQ(bytes[32 + 27], 0xFF);

    // A fresh flash object over the same unit, as at the next start.
    _flash = std::make_unique<KX9Flash>();
    _start = reinterpret_cast<char*>(_flash->GetSectorAddress(kSector));
    _end = _start + 0x20000;
    testing::internal::CaptureStderr();
    Walk w = WalkArea(_start, _end);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(w.objects.size(), 1u);
    EXPECT_EQ(w.end, _start + 32);
    plat::sim::FlashFaults none;
    // After the power cut, the simulator reports no armed power cut.
    ASSERT_TRUE(plat::sim::FlashGetFaults(&none));
    EXPECT_EQ(none.powerCutAt, 0u);
}

}  // namespace
