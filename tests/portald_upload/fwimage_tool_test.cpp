// kx9_fwimage, the test-image writer of the README: the VERSION forms it takes, what it refuses
// without writing anything, and -h answered with its usage.
#include "tests/support/firmware_image.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The whole file is read into bytes. A file that was never written opens as a failed stream and
// yields an empty vector, which differs from any image MakeFirmwareImage builds.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the tool in a folder of its own, so a file it should not write is seen.
class FwImageTool : public testing::Test {
protected:
    // dir is declared before _previous, so the temporary folder exists before the working
    // directory moves into it. Each relative OUT name then lands there, and the destructor body
    // moves back before dir itself is destroyed.
    FwImageTool() : _previous(std::filesystem::current_path()) { std::filesystem::current_path(dir.Path()); }
    ~FwImageTool() override { std::filesystem::current_path(_previous); }
    // Every entry in the working directory is counted, folders included, so any leftover output
    // shows up as a nonzero count.
    static size_t FilesWritten()
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
            ++n;
        return n;
    }
    kx9test::TempRoot dir;

private:
    std::filesystem::path _previous;
};

TEST_F(FwImageTool, WritesTheVersionAsANumberOrInTheDottedFormKx9simShows)
{
    struct Case {
        std::vector<std::string> args;
        uint32_t version;
        size_t size;
        bool lifeboat;
    };
    const Case cases[] = {
        {{"a.img"}, 0x0200021D, 64 * 1024, false},
        {{"b.img", "0x0200021E"}, 0x0200021E, 64 * 1024, false},
        {{"c.img", "33554974"}, 0x0200021E, 64 * 1024, false},
        {{"d.img", "2.1.0.5", "2048"}, 0x02010005, 2048, false},
        {{"e.img", "255.0.2.29", "0x400", "lifeboat"}, 0xFF00021D, 1024, true},
    };
    for (const Case& c : cases) {
        const kx9test::ToolResult r = kx9test::RunTool(KX9_FWIMAGE_BIN, c.args);
        ASSERT_EQ(r.status, 0) << c.args[0] << ": " << r.output;
        kx9test::FirmwareSpec spec;
        spec.version = c.version;
        spec.size = c.size;
        spec.lifeboat = c.lifeboat;
        // The file must match byte for byte the image the test helper builds from the same
        // version, size and lifeboat flag.
        EXPECT_EQ(ReadBytes(c.args[0]), kx9test::MakeFirmwareImage(spec)) << c.args[0];
    }
}

TEST_F(FwImageTool, RefusesWhatItCannotWriteAndAnswersHelpWithTheUsage)
{
    // Dotted versions need exactly four parts of 0 to 255 with no empty part or prefix. A number
    // must fit 32 bits and not be negative. SIZE 1023 and 12k are refused where 1024 is taken. The
    // last word must be exactly lifeboat with nothing after it.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"f.img", "2.1.0"},
        {"f.img", "2.1.0.256"},
        {"f.img", "1.2.3.4.5"},
        {"f.img", "2..0.5"},
        {"f.img", "v2.1"},
        {"f.img", "0x100000000"},
        {"f.img", "-1"},
        {"f.img", "0x0200021D", "1023"},
        {"f.img", "0x0200021D", "12k"},
        {"f.img", "0x0200021D", "2048", "lifeboats"},
        {"f.img", "0x0200021D", "2048", "lifeboat", "more"},
        {"-x"},
    };
    for (const auto& args : refused) {
        const kx9test::ToolResult r = kx9test::RunTool(KX9_FWIMAGE_BIN, args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args) << r.output;
        EXPECT_NE(r.output.find("usage: kx9_fwimage OUT [VERSION [SIZE [lifeboat]]]"), std::string::npos) << r.output;
    }
    for (const char* help : {"-h", "--help"}) {
        const kx9test::ToolResult r = kx9test::RunTool(KX9_FWIMAGE_BIN, std::vector<std::string>{help});
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_NE(r.output.find("VERSION"), std::string::npos) << r.output;
    }
    // One check after every refused and help run covers them all, since each refused case names
    // the same f.img.
    EXPECT_EQ(FilesWritten(), 0u);
}

}  // namespace
