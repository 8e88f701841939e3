/*
 * Tests the byte encoding of configuration records. MemorySerializer writes objects into a buffer
 * sized by MemorySerializerSizer, and a MemoryDeSerializer subclass reads them back over an
 * exactly sized heap block. Encode and Decode wrap this round trip. Encode checks that the writer
 * stops exactly at the size the sizer predicted, and Decode checks that a failed read comes with a
 * null object. The tests pin down the big-endian layout word for word, single fields at unaligned
 * offsets, the boolean word, the messages printed to standard error, and that no read or write
 * crosses a buffer's end.
 */
#include "pantry/config/config_value.h"
#include "pantry/config/memory_serializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

using Bytes = std::vector<unsigned char>;

// MemoryDeSerializer leaves the whole-record read to its medium.
class TestReader : public MemoryDeSerializer {
public:
    TestReader(char* start, char* end) : MemoryDeSerializer(kFormatMessageQueue, start, end) {}
    using MemoryDeSerializer::Read;
    // A whole record is read as the field named "record".
    bool Read(Serializable*& record) override { return Read(std::string("record"), record); }
    bool IsEndOfData() override { return IsEndOfFile(); }
};

// A heap block of exactly the given bytes, so that any read past its end is caught by the
// address sanitizer.
struct Block {
    explicit Block(const Bytes& bytes) : data(new char[bytes.size() + 0]), size(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    char* begin() { return data.get(); }
    char* end() { return data.get() + size; }
    std::unique_ptr<char[]> data;
    size_t size;
};

// Sizes the object first, then writes it into a buffer with 8 spare bytes of 0x55. A writer that
// went past the predicted size would still have room, so it is caught by the GetSize and GetPos
// checks instead of failing outright. Only the predicted bytes are returned.
Bytes Encode(Serializable* object)
{
    const int32_t size = MemorySerializerSizer::GetSize(object, nullptr);
    std::vector<char> buffer(size_t(size) + 8, char(0x55));
    MemorySerializer writer(kFormatMessageQueue, buffer.data(), buffer.data() + buffer.size());
    EXPECT_TRUE(writer.Write(std::string("Serializable"), object));
    EXPECT_EQ(writer.GetSize(), size);
    EXPECT_EQ(writer.GetPos(), buffer.data() + size);
    return Bytes(buffer.begin(), buffer.begin() + size);
}

// Reads one record from an exact copy of the bytes; a true result must come with an object and a
// false one with null. When consumed is given, it receives how far the reader moved, which the
// unknown-class test reads after a failed read.
std::unique_ptr<Serializable> Decode(const Bytes& bytes, long* consumed = nullptr)
{
    Block block(bytes);
    TestReader reader(block.begin(), block.end());
    Serializable* object = nullptr;
    const bool ok = reader.Read(object);
    EXPECT_EQ(ok, object != nullptr);
    if (consumed != nullptr)
        *consumed = reader.GetPos() - block.begin();
    return std::unique_ptr<Serializable>(object);
}

}  // namespace

TEST(MemoryEncoding, IntegerAndStringValuesWordForWord)
{
    // Five big-endian 32-bit words: class ID 0, config ID 0, param ID 0x01010000, type 2, value 3.
    IntegerValue i(0, 0x01010000, 2, 3);
    EXPECT_EQ(Encode(&i), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3}));
    // A StringValue has class ID 1 and the same header words, then the text and its zero byte: 16
    // + 4 = 20 bytes.
    StringValue s(0, 0x32060000, 11, "abc");
    EXPECT_EQ(Encode(&s), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0x32, 0x06, 0, 0, 0, 0, 0, 0x0B, 'a', 'b', 'c', 0}));
    // A SectorHeader is class ID 6 followed by its three fields; -2 shows as two's complement FF
    // FF FF FE.
    SectorHeader h(1, -2, 0x01020304);
    EXPECT_EQ(Encode(&h), (Bytes{0, 0, 0, 6, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4}));
    EXPECT_EQ(MemorySerializerSizer::GetSize(&i, nullptr), 20);
    EXPECT_EQ(MemorySerializerSizer::GetSize(&h, nullptr), 16);
}

TEST(MemoryEncoding, ObjectsReadBackWithTheirFieldsAndUnmodified)
{
    IntegerValue i(7, 0xFE020000, 3, -5);
    // The flag is set before encoding to show that it does not travel: the decoded copy compares
    // equal only once the original's flag is cleared, because IsEqual compares flags.
    i.SetModified(true);
    long consumed = 0;
    auto back = Decode(Encode(&i), &consumed);
    ASSERT_NE(back, nullptr);
    // All 20 bytes of the record are consumed and nothing more.
    EXPECT_EQ(consumed, 20);
    auto* iv = dynamic_cast<IntegerValue*>(back.get());
    ASSERT_NE(iv, nullptr);
    i.SetModified(false);
    EXPECT_TRUE(iv->IsEqual(&i));

    StringValue s(1, 0x32050000, 11, "");
    auto sback = Decode(Encode(&s), &consumed);
    ASSERT_NE(sback, nullptr);
    EXPECT_EQ(consumed, 17);  // an empty string is its zero byte alone
    EXPECT_TRUE(sback->IsEqual(&s));

    SectorHeader h(9, 8, 7);
    auto hback = Decode(Encode(&h));
    ASSERT_NE(hback, nullptr);
    EXPECT_TRUE(hback->IsEqual(&h));
}

TEST(MemoryEncoding, FieldsAtOddOffsetsAndBooleans)
{
    // Zeroed so the unwritten tail of the 64 bytes is predictable.
    char buffer[64] = {};
    MemorySerializer w(kFormatFlash, buffer, buffer + sizeof buffer);
    w.Write(std::string("a"), std::string("xy"));  // 3 bytes: the next word is unaligned
    w.Write(std::string("b"), int32_t(-2));
    w.Write(std::string("c"), 'Q');
    w.Write(std::string("d"), uint32_t(0xA1B2C3D4));
    w.Write(std::string("e"), true);
    w.Write(std::string("f"), false);
    w.Write(std::string("g"), 0x1234L);
    // String 3, int 4, char 1, uint 4, each bool a 4-byte word, long 4: 24 bytes in all, with the
    // int starting at offset 3.
    EXPECT_EQ(w.GetSize(), 3 + 4 + 1 + 4 + 4 + 4 + 4);

    // The reader is bounded by the written size, so IsEndOfData at the end proves every written
    // byte was read back.
    TestReader r(buffer, buffer + w.GetSize());
    std::string s;
    int32_t i = 0;
    char c = 0;
    uint32_t u = 0;
    bool t = false, f = true;
    long l = 0;
    EXPECT_TRUE(r.Read(std::string("a"), s));
    EXPECT_TRUE(r.Read(std::string("b"), i));
    EXPECT_TRUE(r.Read(std::string("c"), c));
    EXPECT_TRUE(r.Read(std::string("d"), u));
    EXPECT_TRUE(r.Read(std::string("e"), t));
    EXPECT_TRUE(r.Read(std::string("f"), f));
    EXPECT_TRUE(r.Read(std::string("g"), l));
    EXPECT_EQ(s, "xy");
    EXPECT_EQ(i, -2);
    EXPECT_EQ(c, 'Q');
    EXPECT_EQ(u, 0xA1B2C3D4u);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(l, 0x1234);
    EXPECT_EQ(r.GetPos(), w.GetPos());
    EXPECT_TRUE(r.IsEndOfData());
}

TEST(MemoryEncoding, OnlyTheWordBEEFReadsTrue)
{
    // Only the full 32-bit word 0xBEEF reads true. 0x0001BEEF and 0xFFFFBEEF read false, so the
    // upper half is checked too, and 1 reads false like any other word.
    struct Case {
        uint32_t word;
        bool value;
    } cases[] = {{0xBEEF, true}, {0xDEAD, false}, {0, false}, {1, false}, {0x0001BEEF, false}, {0xFFFFBEEF, false}};
    for (const auto& k : cases) {
        unsigned char bytes[4];
        // The word is stored big-endian, in the same byte order the writer uses in the tests
        // above.
        PutBigEndian32(bytes, k.word);
        TestReader r(reinterpret_cast<char*>(bytes), reinterpret_cast<char*>(bytes) + 4);
        // Starting b at the opposite of the expected value makes a read that leaves b untouched
        // fail the check.
        bool b = !k.value;
        EXPECT_TRUE(r.Read(std::string("b"), b));
        EXPECT_EQ(b, k.value) << std::hex << k.word;
    }
}

TEST(MemoryEncoding, FieldNamesNeverShowInTheBytes)
{
    char a[8], b[8];
    MemorySerializer wa(kFormatMessageQueue, a, a + 8), wb(kFormatMessageQueue, b, b + 8);
    wa.Write(std::string("one"), int32_t(42));
    wb.Write(std::string("another name"), int32_t(42));
    // Only the first 4 bytes are compared; the rest of each array is never written.
    EXPECT_EQ(Bytes(a, a + 4), Bytes(b, b + 4));
}

TEST(MemoryEncoding, UnknownClassGivesNullAndLeavesTheCursorBehindTheClassID)
{
    // Class ID 2 has no factory, so the eight bytes after it are never reached.
    Bytes bytes{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    CaptureStderr();
    long consumed = 0;
    EXPECT_EQ(Decode(bytes, &consumed), nullptr);
    // The reader has consumed the 4-byte class ID and nothing past it before giving up.
    EXPECT_EQ(consumed, 4);
    EXPECT_EQ(GetCapturedStderr(),
              "Unable to find class factory for classID = 2\n"
              "pValue == NULL after ClassFactory::Create() for classID = 2\n");
}

TEST(MemoryEncoding, EmptyBufferIsAtItsEnd)
{
    char c;
    // Begin equals end, a zero-length buffer, so the char itself is never touched.
    MemorySerializer w(kFormatMessageQueue, &c, &c);
    EXPECT_TRUE(w.IsEndOfFile());
    EXPECT_EQ(w.GetRemaining(), 0);
    TestReader r(&c, &c);
    EXPECT_TRUE(r.IsEndOfFile());
    EXPECT_EQ(r.GetRemaining(), 0);
}

// Decoding never reads past the buffer: every truncation of an object fails with a message,
// and nothing is read beyond the end (the block is exactly the truncated size).
TEST(MemoryEncoding, TruncatedObjectsFailWithoutReadingPastTheEnd)
{
    IntegerValue i(1, 0x01010000, 2, 3);
    StringValue s(1, 0x32050000, 11, "name");
    for (Serializable* object : {static_cast<Serializable*>(&i), static_cast<Serializable*>(&s)}) {
        const Bytes full = Encode(object);
        // Every prefix shorter than the full record is tried, from 0 bytes up: 20 prefixes for the
        // integer and 21 for the string "name" (16 header bytes, 4 letters and the zero byte).
        for (size_t n = 0; n < full.size(); ++n) {
            CaptureStderr();
            // Decode copies the prefix into a Block of exactly n bytes, so reading past it would
            // overrun the heap block.
            EXPECT_EQ(Decode(Bytes(full.begin(), full.begin() + long(n))), nullptr) << n;
            EXPECT_FALSE(GetCapturedStderr().empty()) << n;
        }
    }
}

TEST(MemoryEncoding, StringWithoutTerminatorFails)
{
    Bytes bytes{'a', 'b', 'c'};
    Block block(bytes);
    TestReader r(block.begin(), block.end());
    std::string s = "old";
    CaptureStderr();
    // The three letters fill the whole block, so the terminator search reaches the end and fails.
    // The target is cleared rather than left as "old", and the cursor stays at the start.
    EXPECT_FALSE(r.Read(std::string("s"), s));
    EXPECT_NE(GetCapturedStderr().find("no terminator"), std::string::npos);
    EXPECT_EQ(s, "");
    EXPECT_EQ(r.GetPos(), block.begin());
}

TEST(MemoryEncoding, WriterRefusesWhatDoesNotFit)
{
    char buffer[6] = {};
    // The writer's limit is 5 bytes, one short of the array, so buffer[5] shows whether anything
    // was written past the limit.
    MemorySerializer w(kFormatMessageQueue, buffer, buffer + 5);
    EXPECT_TRUE(w.Write(std::string("a"), int32_t(1)));
    CaptureStderr();
    // After the first 4-byte word only 1 byte remains, so a second int and a 2-byte string (a
    // letter plus its zero) are both refused whole; their messages are captured and discarded.
    EXPECT_FALSE(w.Write(std::string("b"), int32_t(2)));
    EXPECT_FALSE(w.Write(std::string("c"), std::string("x")));
    GetCapturedStderr();
    EXPECT_EQ(w.GetSize(), 4);
    EXPECT_EQ(buffer[5], 0);
    // A single char fits the last byte exactly and leaves the writer at its end.
    EXPECT_TRUE(w.Write(std::string("d"), 'z'));
    EXPECT_TRUE(w.IsEndOfFile());
}
