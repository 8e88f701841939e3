// Page images: built, mounted and searched; damaged images refused; templates compiled and run.
#include "platform/httpd/httpd_fs.h"
#include "platform/httpd/httpd_template.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The index page repeats ten distinct rows 300 times. The image holds five files in three folders,
// one of them empty, and Build is given the value that Find later reports as modified.
std::vector<uint8_t> SampleImage()
{
    HttpdRomImageBuilder b;
    std::string page;
    for (int i = 0; i < 300; ++i)
        page += "<p>row " + std::to_string(i % 10) + "</p>\n";
    b.AddFile("/index.html", "text/html", Bytes(page), true);
    b.AddFile("/robots.txt", "text/plain", Bytes("User-agent: *\nDisallow: /\n"), true);
    b.AddFile("/js/select_control.js", "text/javascript", Bytes("var x = 1;\n"), false);
    b.AddFile("/js/data/outputFormatMap.js", "text/javascript", Bytes("var m = [];\n"), false);
    b.AddFile("/css/main.css", "text/css", Bytes(""), false);
    return b.Build(1700000000);
}

// Copies f->size bytes from f->data; f must not be null.
std::string Text(const HttpdFile* f) { return std::string(reinterpret_cast<const char*>(f->data), f->size); }

}  // namespace

TEST(RomFileSystem, BuiltImageMountsAndFindsEveryEntry)
{
    std::vector<uint8_t> img = SampleImage();
    HttpdMemoryDataSource src(img.data(), img.size());
    HttpdRomFileSystem fs;
    ASSERT_EQ(fs.Mount(&src), 0) << fs.LastError();
    // Count includes the folders, which AddFile creates from the file paths.
    EXPECT_EQ(fs.Count(), 9u);  // 5 files and the folders /, /css, /js, /js/data

    const HttpdFile* index = fs.Find("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->mime, "text/html");
    EXPECT_EQ(Text(index).substr(0, 11), "<p>row 0</p");
    EXPECT_EQ(index->size, 300u * 13);  // "<p>row N</p>\n" is 13 bytes
    EXPECT_EQ(index->modified, 1700000000);
    EXPECT_EQ(Text(fs.Find("/robots.txt")), "User-agent: *\nDisallow: /\n");
    EXPECT_EQ(Text(fs.Find("/js/data/outputFormatMap.js")), "var m = [];\n");
    EXPECT_EQ(fs.Find("/css/main.css")->size, 0u);

    const HttpdFile* js = fs.Find("/js");
    ASSERT_NE(js, nullptr);
    EXPECT_TRUE(js->directory);
    // Children are listed by name in sorted order, folders and files alike.
    EXPECT_EQ(js->children, (std::vector<std::string>{"data", "select_control.js"}));
    EXPECT_EQ(fs.Find("/")->children, (std::vector<std::string>{"css", "index.html", "js", "robots.txt"}));

    // Lookups are exact: a trailing slash after a file, a shorter name, or a file under an
    // existing folder that does not exist all give null, and so does the empty path.
    for (const char* missing : {"", "/index.htm", "/index.html/", "/zzz", "/a", "/js/data/x"})
        EXPECT_EQ(fs.Find(missing), nullptr) << missing;
}

TEST(RomFileSystem, DamagedImagesAreRefused)
{
    const std::vector<uint8_t> good = SampleImage();
    // Reads bytes 8 to 11 of the image as a little-endian 32-bit offset of the record table.
    auto recordsAt = [&](const std::vector<uint8_t>& img) {
        return static_cast<size_t>(img[8] | (img[9] << 8) | (img[10] << 16) | (img[11] << 24));
    };
    // Record of /index.html is the fourth in path order: "/", "/css", "/css/main.css", "/index.html".
    const size_t index = recordsAt(good) + 3 * 21;
    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // Each case breaks exactly one thing in a copy of the good image; the offsets inside a record
    // are those named by the case labels.
    const Damage cases[] = {
        {"magic", [](auto& i) { i[0] = 'X'; }},
        {"version", [](auto& i) { i[6] = 3; }},
        {"record count past the end",
         [](auto& i) {
             // Setting the count bytes to 0xFFFF gives a record table that would run past the end
             // of the image.
             i[4] = 0xFF;
             i[5] = 0xFF;
         }},
        {"records before the header end",
         [](auto& i) {
             // Points the record table at offset 4, inside the header.
             i[8] = 4;
             i[9] = i[10] = i[11] = 0;
         }},
        {"path offset outside", [&](auto& i) { i[index + 3] = 0x7F; }},
        {"data outside", [&](auto& i) { i[index + 7] = 0x7F; }},
        {"stored size outside", [&](auto& i) { i[index + 15] = 0x7F; }},
        {"wrong unpacked size", [&](auto& i) { i[index + 8] ^= 1; }},
        {"compressed bytes",
         [&](auto& i) {
             // Reads three bytes at index + 4 as a little-endian offset of the file's data, then
             // overwrites bytes 4 to 6 past that offset.
             size_t data = i[index + 4] | (i[index + 5] << 8) | (i[index + 6] << 16);
             i[data + 4] = 0x40;
             i[data + 5] = 0xFF;
             i[data + 6] = 0xFF;
         }},
        {"unknown storage", [&](auto& i) { i[index + 19] = 7; }},
        {"LZARI storage", [&](auto& i) { i[index + 19] = 2; }},
        {"MIME selector", [&](auto& i) { i[index + 16] = 200; }},
        {"unsorted",
         [&](auto& i) { std::swap_ranges(i.begin() + index, i.begin() + index + 21, i.begin() + index + 21); }},
        {"cut short", [](auto& i) { i.resize(i.size() / 2); }},
        {"header only", [](auto& i) { i.resize(20); }},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> img = good;
        d.apply(img);
        HttpdMemoryDataSource src(img.data(), img.size());
        HttpdRomFileSystem fs;
        EXPECT_NE(fs.Mount(&src), 0) << d.what;
        EXPECT_FALSE(fs.LastError().empty()) << d.what;
        // A failed mount leaves nothing findable, not even files whose own records are intact.
        EXPECT_EQ(fs.Find("/robots.txt"), nullptr) << d.what;
    }
}

namespace {

// Symbols of a test page: "name" writes "Ann", the condition "yes" is true, "no" false.
class TestSymbols : public HttpdFSTemplateShell {
public:
    using HttpdFSTemplateShell::HttpdFSTemplateShell;
    // Names other than "name" go to the base class, which is how include_file and unknown symbols
    // reach HttpdFSTemplateShell.
    int Evaluate(const char* name, HttpdRequest& r) override
    {
        if (std::string(name) == "name") {
            r.Write("Ann");
            return kHttpdSymbolOk;
        }
        return HttpdFSTemplateShell::Evaluate(name, r);
    }
    // Only "yes" and "no" are answered here; every other condition is passed to the base class.
    int Condition(const char* name, HttpdRequest& r, bool* v) override
    {
        std::string n(name);
        if (n != "yes" && n != "no")
            return HttpdFSTemplateShell::Condition(name, r, v);
        *v = n == "yes";
        return kHttpdSymbolOk;
    }
};

// The body is returned even when the run fails; the return code is stored only when result is
// given.
std::string RunTemplate(const std::vector<uint8_t>& code, HttpdSymbolTable* symbols, int* result = nullptr)
{
    HttpdRequest r("GET", "/t.thtm");
    int rc = HttpdRunTemplate(code.data(), code.size(), symbols, r);
    if (result)
        *result = rc;
    return r.Body();
}

}  // namespace

TEST(Templates, CompiledSourceRunsAgainstTheSymbolChain)
{
    std::vector<uint8_t> inc, page;
    std::string error;
    // The included template is compiled first and stored under kHttpdTemplateMime, so including it
    // runs its code with the same symbols instead of copying its bytes.
    ASSERT_TRUE(HttpdCompileTemplate("[inc <%= name %>]", &inc, &error)) << error;
    HttpdRomImageBuilder b;
    b.AddFile("/part.html", "text/html", Bytes("<i>part</i>"), true);
    b.AddFile("/inc.thtm", kHttpdTemplateMime, inc, true);
    std::vector<uint8_t> img = b.Build(0);
    HttpdMemoryDataSource src(img.data(), img.size());
    HttpdRomFileSystem fs;
    ASSERT_EQ(fs.Mount(&src), 0);

    ASSERT_TRUE(
        HttpdCompileTemplate("Hi <%= name %>!<%if yes%>Y<%if no%>N<%else%>n<%endif%><%else%>bad<%endif%>"
                             "<%if no%>bad<%endif%>|<%= unknown %>|<%if unknown%>bad<%endif%>"
                             "<%= include_file /part.html %><%= include_file /inc.thtm %>"
                             "<%= include_file /none %>.",
                             &page, &error))
        << error;
    TestSymbols symbols(&fs);
    int rc = -1;
    // Trace: "Hi Ann!", then under the true "yes" comes "Y", and the inner false "no" takes its
    // else branch "n". The false "no" block writes nothing, an unknown symbol and an unknown
    // condition both write nothing between the bars, the HTML part is copied, /inc.thtm runs as
    // "[inc Ann]", and the missing /none writes nothing before ".".
    EXPECT_EQ(RunTemplate(page, &symbols, &rc), "Hi Ann!Yn||<i>part</i>[inc Ann].");
    // Unknown symbols and a missing include are not errors: the run still returns HTTPD_OK.
    EXPECT_EQ(rc, HTTPD_OK);

    // A second table in the chain answers what the first does not own.
    ASSERT_TRUE(HttpdCompileTemplate("<%= include_file /part.html %>", &page, &error));
    HttpdFSTemplateShell shell(&fs);
    // front has no file system, so include_file is answered only through the table linked by
    // SetNext.
    TestSymbols front(nullptr);
    front.SetNext(&shell);
    EXPECT_EQ(RunTemplate(page, &front), "<i>part</i>");

    // Opcode bytes as stored: 0x01 literal, 0x02 symbol, 0x05 condition, 0x00 end.
    ASSERT_TRUE(HttpdCompileTemplate("ab<%= name %><%if yes%>c<%endif%>", &page, &error));
    EXPECT_EQ(page, (std::vector<uint8_t>{0x01, 2, 0,   'a', 'b', 0x02, 5, 0,    4, 'n', 'a', 'm',  'e',  0x05, 12,
                                          0,    3, 'y', 'e', 's', 5,    0, 0x01, 1, 0,   'c', 0x00, 0x00, 0x00}));
}

TEST(Templates, BadSourceAndDamagedCodeAreRefused)
{
    std::vector<uint8_t> code;
    std::string error;
    // Refused sources: an if without endif, else and endif without an if, an empty symbol, an
    // unknown directive, an unclosed tag and an empty condition.
    for (const char* bad :
         {"<%if a%>x", "x<%else%>", "<%endif%>", "<%= %>", "<% what %>", "<%= a", "<%if %>x<%endif%>"})
        EXPECT_FALSE(HttpdCompileTemplate(bad, &code, &error)) << bad;

    TestSymbols symbols(nullptr);
    const std::vector<std::vector<uint8_t>> damaged = {
        {0x01, 10, 0, 'a'},                    // literal longer than the code
        {0x02, 3, 0, 9, 'a', 'b'},             // name longer than its command
        {0x07, 0, 0},                          // unknown command
        {0x05, 6, 0, 3, 'y', 'e', 's', 9, 0},  // true branch past the command
        {0x05, 4, 0, 3, 'y', 'e', 's'},        // no branch length
        {0x01},                                // cut length
    };
    for (const auto& d : damaged) {
        // rc starts at 0, so the check proves the run itself set HTTPD_ERR_FORMAT.
        int rc = 0;
        RunTemplate(d, &symbols, &rc);
        EXPECT_EQ(rc, HTTPD_ERR_FORMAT) << d.size();
    }
}
