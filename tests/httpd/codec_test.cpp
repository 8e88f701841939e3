// MD5, the JavaScript escaper, URL decoding and path cleaning, the query reader and LZRW1-KH.
#include "platform/httpd/httpd_request.h"
#include "platform/httpd/js_escape.h"
#include "platform/httpd/lzrw1kh.h"
#include "platform/httpd/md5_hex.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

// Each digest is checked twice: once with the one-shot HttpdMD5Hex, and once by feeding
// HttpdMD5::Update pieces of 7 bytes. Since 7 does not divide 64, the piece edges fall inside
// MD5's 64-byte blocks, so the buffering of partial blocks is tested. For the empty text the loop
// runs zero times, so HexDigest of an untouched object must still give the empty digest.
TEST(Md5, Rfc1321TestSuite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto [text, digest] : cases) {
        EXPECT_EQ(HttpdMD5Hex(text), digest) << text;
        // The same digest over pieces of 7 bytes.
        HttpdMD5 md5;
        std::string_view t(text);
        for (size_t i = 0; i < t.size(); i += 7)
            md5.Update(t.data() + i, std::min<size_t>(7, t.size() - i));
        EXPECT_EQ(md5.HexDigest(), digest) << text;
    }
}

TEST(Md5, AgreesWithMd5sumOverAMegabyte)
{
    kx9test::TempRoot root;
    // The fixed seed makes the megabyte the same on every run, so a failure repeats.
    std::mt19937 rng(11);
    std::string data(1 << 20, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    std::string path = root.Path() + "/data.bin";
    // The temporary stream is flushed and closed at the end of this statement, before md5sum reads
    // the file.
    std::ofstream(path, std::ios::binary) << data;
    kx9test::ToolResult r = kx9test::RunTool("md5sum", std::vector<std::string>{path});
    ASSERT_EQ(r.status, 0) << r.output;
    // md5sum prints the 32 hex digits first and the file name after them, so only that prefix is
    // compared.
    EXPECT_EQ(r.output.substr(0, 32), HttpdMD5Hex(data));
}

TEST(JsEscape, EveryDangerousCharacterBecomesAnEscape)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain text 1.2", "plain text 1.2"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"it's", "it\\u0027s"},
        {"back\\slash", "back\\\\slash"},
        {"</script><b>&", "\\u003C/script\\u003E\\u003Cb\\u003E\\u0026"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("nul\0x\x1f\x7f", 7), "nul\\u0000x\\u001F\\u007F"},
        {"line\xE2\x80\xA8sep\xE2\x80\xA9", "line\\u2028sep\\u2029"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x80", "\xE2\x80"},  // a cut sequence at the end is copied, never read past
    };
    // The case list covers quotes, backslash, the HTML-significant characters, control bytes, the
    // two line and paragraph separators as UTF-8, other multi-byte text left as it is, and a
    // truncated UTF-8 sequence at the end.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JsEscape(in), out) << in;
}

TEST(UrlText, DecodingCleaningAndQueries)
{
    // With the flag false, '+' stays as it is and malformed escapes such as "%zz" or the truncated
    // "%4" are copied unchanged; only complete escapes are decoded.
    EXPECT_EQ(HttpdUrlDecode("a%20b+c%2F%zz%4", false), "a b+c/%zz%4");
    // With the flag true, '+' becomes a space, as in form bodies.
    EXPECT_EQ(HttpdUrlDecode("a%20b+c", true), "a b c");
    // A ".." at the root stays at the root instead of failing, a trailing slash is kept, doubled
    // slashes collapse, "d.." is a name rather than a dot segment, and empty input becomes "/".
    const std::pair<const char*, const char*> paths[] = {
        {"/", "/"},
        {"/a/b", "/a/b"},
        {"/a/../b", "/b"},
        {"/../../etc/passwd", "/etc/passwd"},
        {"/a/./b/", "/a/b/"},
        {"/a//b", "/a/b"},
        {"/a/b/..", "/a/"},
        {"/d../x", "/d../x"},
        {"", "/"},
    };
    for (auto [in, out] : paths)
        EXPECT_EQ(HttpdCleanPath(in), out) << in;

    HttpdFields f;
    // The empty pair between "&&" yields no field, which is why the count is 4: "paramName",
    // "newValue", "flag" with an empty value, and "=v" with an empty name.
    HttpdParseQuery("paramName=eParamID_SysName&newValue=a+b%26c&&flag&=v", &f);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].value, "eParamID_SysName");
    EXPECT_EQ(f[1].value, "a b&c");
    EXPECT_EQ(f[2].name, "flag");
    EXPECT_EQ(f[2].value, "");
    EXPECT_EQ(f[3].name, "");
    std::string v;
    EXPECT_TRUE(HttpdGetQueryValue("action=discover_nubs&board_type=65472", "board_type", &v));
    EXPECT_EQ(v, "65472");
    EXPECT_FALSE(HttpdGetQueryValue("action=x", "board_type", &v));
    // A null query is answered false rather than dereferenced.
    EXPECT_FALSE(HttpdGetQueryValue(nullptr, "board_type", &v));
}

TEST(Lzrw1kh, PublishedVectorsDecodeAndEncode)
{
    // The same vectors are used in both directions, so CompressBlock must produce exactly these
    // bytes, not just any stream that decodes to the same text.
    const std::vector<uint8_t> abc = {0x40, 0x10, 0x00, 0x61, 0x62, 0x63, 0x00, 0x33, 0x58};
    const std::vector<uint8_t> run = {0x40, 0x80, 0x00, 0x00, 0x00, 0x04, 0x7A};
    // The buffer is sized to the exact decoded length, and that length is passed as the capacity.
    std::string out(10, '\0');
    ASSERT_TRUE(lzrw1kh::DecompressBlock(abc.data(), abc.size(), reinterpret_cast<uint8_t*>(out.data()), 10));
    EXPECT_EQ(out, "abcabcabcX");
    out.assign(20, '\0');
    ASSERT_TRUE(lzrw1kh::DecompressBlock(run.data(), run.size(), reinterpret_cast<uint8_t*>(out.data()), 20));
    EXPECT_EQ(out, std::string(20, 'z'));

    std::string text = "abcabcabcX";
    EXPECT_EQ(lzrw1kh::CompressBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size()), abc);
    text.assign(20, 'z');
    EXPECT_EQ(lzrw1kh::CompressBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size()), run);
}

TEST(Lzrw1kh, DamagedStreamsAreRefusedWithinTheirBuffers)
{
    // The 32 bytes passed as the capacity are what the comments below measure against, as in "one
    // byte where 32 are due" and "run longer than the output".
    uint8_t dst[32];
    const std::vector<std::vector<uint8_t>> bad = {
        {},                                          // nothing
        {0x40, 0x80},                                // control word cut
        {0x40, 0x80, 0x00, 0x00},                    // copy item cut
        {0x40, 0x80, 0x00, 0x00, 0x00, 0x04},        // run item cut
        {0x40, 0x80, 0x00, 0x00, 0x50},              // copy reaching before the start
        {0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 0x41},  // run longer than the output
        {0x40, 0x00, 0x00, 0x61},                    // one byte where 32 are due
        {0x80, 0x61, 0x62},                          // stored block of the wrong length
    };
    // Every stream must be refused without writing past dst or reading past its own size; the
    // failure message shows the size of the stream.
    for (const auto& b : bad)
        EXPECT_FALSE(lzrw1kh::DecompressBlock(b.data(), b.size(), dst, sizeof dst)) << b.size();
}

TEST(Lzrw1kh, FilesRoundTripThroughBlocks)
{
    std::mt19937 rng(7);
    // Inputs: empty, a single byte, about 100000 bytes of repetitive HTML spanning several blocks,
    // 40000 random bytes and 70000 zero bytes.
    std::vector<std::vector<uint8_t>> inputs = {{}, {'x'}};
    std::string html;
    while (html.size() < 100000)
        html += "<tr><td class=\"select_control\" id=\"eParamID_" + std::to_string(rng() % 50) + "\"></td></tr>\n";
    inputs.emplace_back(html.begin(), html.end());
    std::vector<uint8_t> noise(40000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng());
    inputs.push_back(noise);
    inputs.emplace_back(70000, 0);  // runs longer than the longest run item
    for (const auto& in : inputs) {
        std::vector<uint8_t> packed = lzrw1kh::PackFile(in.data(), in.size());
        std::vector<uint8_t> back;
        ASSERT_TRUE(lzrw1kh::UnpackFile(packed.data(), packed.size(), in.size(), &back)) << in.size();
        EXPECT_EQ(back, in);
        // Incompressible blocks are stored: never more than the framing over the input.
        EXPECT_LE(packed.size(), in.size() + 5 * (in.size() / lzrw1kh::kBlockSize + 1));
        // A wrong size or a cut file is refused.
        EXPECT_FALSE(lzrw1kh::UnpackFile(packed.data(), packed.size(), in.size() + 1, &back));
        // The guard keeps size() - 1 from wrapping around when the packed form of the empty input
        // is empty.
        if (!packed.empty()) {
            EXPECT_FALSE(lzrw1kh::UnpackFile(packed.data(), packed.size() - 1, in.size(), &back));
        }
    }
    // The repetitive HTML must shrink to under a third of its size.
    EXPECT_LT(lzrw1kh::PackFile(inputs[2].data(), inputs[2].size()).size(), html.size() / 3);
}
