// "/bitfile" through a real server on loopback, curl -F as the outside multipart sender, the frontd
// stand-in answering Remote Control, and the simulated flash (faults armed with kx9sim). The pauses
// between the steps are skipped.
#include "steward/portald/qev_video_bitfile_handler.h"

#include "platform/httpd/httpd.h"
#include "platform/httpd/httpd_template.h"
#include "platform/paths.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/kx9_upgrader.h"
#include "steward/portald/portald_settings.h"
#include "steward/portald/qev_symbol_table.h"
#include "steward/portald/upload_record.h"
#include "tests/flash/flash_fixture.h"
#include "tests/portald/portald_process.h"
#include "tests/support/firmware_image.h"
#include "tests/support/frontd_peer.h"
#include "tests/support/quiet_output.h"
#include "tests/support/run_tool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/msg.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

using ::testing::HasSubstr;

namespace {

// Parameter id the peer is told to hold; the flow test sets it to 1 (Local Only) to make an upload
// refused with state 1, then back to 0 so the later uploads go through.
constexpr eParam_t kRemoteControl = 0x23010000;
// Start of flash region A; the first complete burn is checked to land here.
constexpr uint32_t kOffsetA = 0x0B00000;
// Start of flash region B; the second burn lands here and leaves A no longer valid.
constexpr uint32_t kOffsetB = 0x1B00000;

// Seconds the handler asked to pause, summed instead of slept through SetPauseForTest. It is
// atomic because the server serves requests on four threads. The flow test zeroes it before one
// upload and burn and then expects 3 + 3 + 10.
std::atomic<unsigned> g_paused{0};
void CountPause(unsigned seconds) { g_paused += seconds; }

// Reads a whole file as bytes; a file that cannot be opened gives an empty string, because the
// failed stream yields no characters.
std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UploadHttpTest : public kx9test::FlashUnit {
protected:
    // Order matters: the upload record is emptied, the program directory and the peer are set up,
    // and the pause hook is in place before the handler and server are built. Only then is the
    // server started on loopback.
    void SetUp() override
    {
        kx9test::FlashUnit::SetUp();
        // The record is reached through a global accessor, so each test starts with no buffer and
        // state 0 rather than what the last test left.
        TheUploadRecord().Release();
        TheUploadRecord().SetState(0);
        std::filesystem::create_directories(_root.Host("/usr/local/bin"));
        // This file is compared byte for byte at the end of the bitfile test, to show an upload
        // named frontd.elf left it as it was.
        std::ofstream(_root.Host("/usr/local/bin/frontd.elf")) << "\x7f"
                                                                  "ELF frontd";
        {
            // Only the peer's construction is muted; its Start and later output are not.
            kx9test::QuietOutput quiet;
            peer = std::make_unique<kx9test::FrontdPeer>();
        }
        peer->Start(200000);
        configurator = std::make_unique<KX9_Configurator>("/usr/local/bin/", 1000);
        SetTheConfigurator(configurator.get());
        QEV_VideoBitfileHandler::SetPauseForTest(&CountPause);
        handler = std::make_unique<QEV_VideoBitfileHandler>(nullptr, "/", "/bitfile");
        // Port 0 is passed here, and Curl builds its URL from server->Port(), so no fixed port is
        // assumed.
        server = std::make_unique<Httpd>("QEV KX9", 0);
        server->SetThreads(4);
        ASSERT_TRUE(server->Install(handler.get()));
        // The empty string ends the option list.
        const char* options[] = {"bind:127.0.0.1", ""};
        ASSERT_TRUE(server->Start(options));
    }
    // The server stops first so that no request thread still uses the pause hook or the
    // configurator when they are cleared. The peer's three message queues are then removed with
    // IPC_RMID, so no message left in them reaches the next test.
    void TearDown() override
    {
        server->Stop();
        QEV_VideoBitfileHandler::SetPauseForTest(nullptr);
        SetTheConfigurator(nullptr);
        peer->Stop();
        for (int q : {peer->ConfigMgrQ(), peer->WebUIQ(), peer->CaptioningQ()})
            msgctl(q, IPC_RMID, nullptr);
    }

    // Sends one curl request to the running server and returns its whole answer text, which
    // StatusOf and HasSubstr read.
    std::string Curl(const std::vector<std::string>& args, const std::string& target)
    {
        return portaldtest::Curl(args, "http://127.0.0.1:" + std::to_string(server->Port()) + target);
    }
    static int State() { return TheUploadRecord().Progress().state; }
    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string path = _root.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A failed write is reported with EXPECT, so the test goes on and fails at the step that uses
    // the image.
    std::string Image(const kx9test::FirmwareSpec& spec, const std::string& name)
    {
        const std::string path = _root.Path() + "/" + name;
        EXPECT_TRUE(kx9test::WriteFirmwareImage(path, spec));
        return path;
    }
    // True only when the header at offset can be read from the simulated flash and
    // IsImageSlotValid accepts it. This tells which region holds the live image.
    static bool RegionValid(uint32_t offset)
    {
        uint8_t h[kImageHeaderSize];
        return plat::sim::FlashReadArray(offset, h, sizeof h) && IsImageSlotValid(h);
    }

    std::unique_ptr<kx9test::FrontdPeer> peer;
    std::unique_ptr<KX9_Configurator> configurator;
    std::unique_ptr<QEV_VideoBitfileHandler> handler;
    std::unique_ptr<Httpd> server;
};

// One request and what must come back. An empty answerHas matches any answer.
struct Step {
    const char* what;
    std::vector<std::string> args;
    std::string target;
    int status;
    std::string answerHas;  // a Location or a body text
    int state;              // the upgrade state afterwards (-1: not looked at)
};

// Steps run in order against the same server and upload record, so each expected state is the
// state the earlier steps left behind. SCOPED_TRACE tags every failure with the step's name.
void RunSteps(std::function<std::string(const Step&)> curl, const std::vector<Step>& steps, std::function<int()> state)
{
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::string answer = curl(s);
        EXPECT_EQ(portaldtest::StatusOf(answer), s.status) << answer;
        EXPECT_THAT(answer, HasSubstr(s.answerHas));
        if (s.state >= 0) {
            EXPECT_EQ(state(), s.state);
        }
    }
}

// The firmware steps and their states, one request after the other.
TEST_F(UploadHttpTest, FirmwareStateFlow)
{
    kx9test::FirmwareSpec good;
    const std::string image = Image(good, "good.img");
    kx9test::FirmwareSpec bad;
    bad.badDigest = true;
    const std::string badImage = Image(bad, "bad.img");
    kx9test::FirmwareSpec shouting;
    shouting.upperCaseDigest = true;
    const std::string upperImage = Image(shouting, "upper.img");
    const std::string results = "Location: /firmware_results.thtm\r\n";
    const std::string confirm = "Location: /firmware_confirm.thtm\r\n";
    auto curl = [&](const Step& s) { return Curl(s.args, s.target); };
    auto state = [] { return State(); };

    // Refused requests before any valid upload: a burn with nothing ready gives state 12. A failed
    // digest check gives 6, and an upper-case digest is refused the same way. A malformed form
    // gives 3. The unknown path answers 500 and leaves the 3 from the step before.
    RunSteps(
        curl,
        {
            {"burn with nothing uploaded", {"-X", "POST"}, "/bitfile/burn-fw", 302, results, 12},
            {"a digest that does not match",
             {"-F", "new_firmware=@" + badImage},
             "/bitfile/upload-fw",
             302,
             results,
             6},
            {"burn after a failed validation", {"-X", "POST"}, "/bitfile/burn-fw", 302, results, 12},
            {"a digest in upper case", {"-F", "new_firmware=@" + upperImage}, "/bitfile/upload-fw", 302, results, 6},
            {"a second part after the file",
             {"-F", "new_firmware=@" + image, "-F", "x=1"},
             "/bitfile/upload-fw",
             302,
             results,
             3},
            {"not multipart", {"--data", "a=b"}, "/bitfile/upload-fw", 302, results, 3},
            {"a form without the file", {"-F", "x=1"}, "/bitfile/upload-fw", 302, results, 3},
            {"another path", {"-X", "POST"}, "/bitfile/load-fw", 500, "", 3},
        },
        state);
    // None of these refused steps may have erased or programmed the flash.
    const plat::sim::FlashStats untouched = Stats();
    EXPECT_EQ(untouched.programs + untouched.erases, 0u) << "the flash was touched";

    // With Local Only, a valid image is refused with state 1. The burn after it finds nothing to
    // write and gives 12, as when nothing was uploaded.
    peer->SetValue(kRemoteControl, 1);  // Local Only
    RunSteps(curl,
             {{"Local Only", {"-F", "new_firmware=@" + image}, "/bitfile/upload-fw", 302, results, 1},
              {"burn of the refused upload", {"-X", "POST"}, "/bitfile/burn-fw", 302, results, 12}},
             state);
    peer->SetValue(kRemoteControl, 0);

    // Two complete burns: the first goes to A, the second to B and retires A.
    const std::string uploadStatus =
        "upload_status = { overall_percent:\"100\", overall_message:\"Overall Progress\", stage_percent:\"100\", "
        "stage_message:\"Firmware Saved Successfully\" };";
    // Only these four steps count toward the 16 seconds checked next.
    g_paused = 0;
    RunSteps(curl,
             {{"upload", {"-F", "new_firmware=@" + image}, "/bitfile/upload-fw", 302, confirm, 10},
              {"its status", {}, "/bitfile/upload/firmware-status", 200, uploadStatus, 10},
              {"burn", {"-X", "POST"}, "/bitfile/burn-fw", 302, results, 19},
              {"nothing left to burn", {"-X", "POST"}, "/bitfile/burn-fw", 302, results, 12}},
             state);
    EXPECT_EQ(g_paused.load(), 3u + 3u + 10u);
    // The file copy's four bytes at offset 1020 are zeroed before the comparison, so every other
    // byte of region A must match the image exactly.
    std::vector<uint8_t> file = kx9test::MakeFirmwareImage(good), region(file.size());
    ASSERT_TRUE(plat::sim::FlashReadArray(kOffsetA, region.data(), region.size()));
    std::memset(file.data() + 1020, 0, 4);
    EXPECT_TRUE(region == file) << "region A differs from the file but for the valid marker";
    // The second upload and burn go to B. Afterwards B is valid and A is not.
    RunSteps(curl,
             {{"upload again", {"-F", "new_firmware=@" + image}, "/bitfile/upload-fw", 302, confirm, 10},
              {"burn into B", {"-X", "POST"}, "/bitfile/burn-fw", 302, results, 19}},
             state);
    EXPECT_TRUE(RegionValid(kOffsetB));
    EXPECT_FALSE(RegionValid(kOffsetA));

    // Failing flash: the valid B stays valid.
    ASSERT_EQ(kx9test::RunTool(KX9SIM_PATH, "fault flash erase 1 1000").status, 0);
    // The erase fault armed just before makes this burn end in state 15. B, burned earlier, must
    // still be valid at the end of the test.
    RunSteps(curl,
             {{"upload", {"-F", "new_firmware=@" + image}, "/bitfile/upload-fw", 302, confirm, 10},
              {"erase fails", {"-X", "POST"}, "/bitfile/burn-fw", 302, results, 15}},
             state);
    // The erase fault is cleared before the program fault is armed, so the next burn fails only at
    // programming (state 18). The status page then carries the failure message.
    ASSERT_EQ(kx9test::RunTool(KX9SIM_PATH, "fault flash clear").status, 0);
    ASSERT_EQ(kx9test::RunTool(KX9SIM_PATH, "fault flash program 100 1000").status, 0);
    RunSteps(curl,
             {{"upload", {"-F", "new_firmware=@" + image}, "/bitfile/upload-fw", 302, confirm, 10},
              {"program fails", {"-X", "POST"}, "/bitfile/burn-fw", 302, results, 18},
              {"status of the failure",
               {},
               "/bitfile/upload/firmware-status",
               200,
               "stage_message:\"Writing Firmware Failed, Please try to upload again\"",
               18}},
             state);
    // With the faults cleared, B is still the only valid region after two failed burns.
    ASSERT_EQ(kx9test::RunTool(KX9SIM_PATH, "fault flash clear").status, 0);
    EXPECT_TRUE(RegionValid(kOffsetB));
    EXPECT_FALSE(RegionValid(kOffsetA));
}

// Bitfiles: only a plain bitfile name with content of its form reaches the program directory, whole,
// mode 0644; everything else leaves state 3 and nothing written.
TEST_F(UploadHttpTest, BitfileUploadsAndStatus)
{
    // Each upload's content is chosen so that its name and content agree or disagree as each step
    // needs.
    const std::string gz = File("dc.gz", std::string("\x1f\x8b\x08\x00", 4) + "compressed");
    const std::string bit =
        File("plain.bit", std::string("\x00\x09\x0f\xf0\x0f\xf0\x0f\xf0\x0f\xf0\x00\x00\x01", 13) + "a");
    const std::string elf = File("frontd.elf",
                                 "\x7f"
                                 "ELF replaced");
    const std::string empty = File("empty", "");
    // Accepted bitfiles redirect here and leave state 0. Refused ones redirect to the results page
    // with state 3.
    const std::string page = "Location: /update_bitfile.html\r\n";
    const std::string results = "Location: /firmware_results.thtm\r\n";
    auto curl = [&](const Step& s) { return Curl(s.args, s.target); };
    auto state = [] { return State(); };

    // The Windows path is saved under its last component, kx9_top_dc.bit.gz. The empty file still
    // redirects to the bitfile page but leaves state 3, and no file is written. The status query
    // without a name answers 400. The query "x" reports the field new_bitfile at percent 1. Any
    // other GET redirects to the bitfile page.
    RunSteps(
        curl,
        {
            {"a Windows path",
             {"-F", "new_bitfile=@" + gz + ";filename=C:\\Bitfiles\\kx9_top_dc.bit.gz"},
             "/bitfile/upload",
             302,
             page,
             0},
            {"a plain .bit",
             {"-F", "new_bitfile=@" + bit + ";filename=kx9_top_uc.bit"},
             "/bitfile/upload",
             302,
             page,
             0},
            {"frontd.elf", {"-F", "new_bitfile=@" + elf}, "/bitfile/upload", 302, results, 3},
            {"a bitfile name over other content",
             {"-F", "new_bitfile=@" + elf + ";filename=x.bit.bz2"},
             "/bitfile/upload",
             302,
             results,
             3},
            {"a name starting with '-'",
             {"-F", "new_bitfile=@" + bit + ";filename=-x.bit"},
             "/bitfile/upload",
             302,
             results,
             3},
            {"a hidden name", {"-F", "new_bitfile=@" + bit + ";filename=.bit"}, "/bitfile/upload", 302, results, 3},
            {"an empty file",
             {"-F", "new_bitfile=@" + empty + ";filename=kx9_top_xd.bit"},
             "/bitfile/upload",
             302,
             page,
             3},
            {"status without a query", {}, "/bitfile/upload/status", 400, "", -1},
            {"status of x",
             {},
             "/bitfile/upload/status?x",
             200,
             "upload_status = { name:\"new_bitfile\", percent:\"1\" };",
             -1},
            {"another GET", {}, "/bitfile/whatever", 302, page, -1},
        },
        state);
    // The saved copy must equal the uploaded bytes and have mode 0644. The mask 07777 drops the
    // file-type bits from st_mode.
    const std::string saved = _root.Host("/usr/local/bin/kx9_top_dc.bit.gz");
    EXPECT_EQ(ReadHostFile(saved), ReadHostFile(gz));
    struct stat st {};
    ASSERT_EQ(stat(saved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadHostFile(_root.Host("/usr/local/bin/kx9_top_uc.bit")), ReadHostFile(bit));
    EXPECT_EQ(ReadHostFile(_root.Host("/usr/local/bin/frontd.elf")),
              "\x7f"
              "ELF frontd");
    EXPECT_FALSE(std::filesystem::exists(_root.Host("/usr/local/bin/x.bit.bz2")));
    EXPECT_FALSE(std::filesystem::exists(_root.Host("/usr/local/bin/kx9_top_xd.bit")));
    // Any name containing ".bit" other than the two accepted files, such as a temporary file,
    // would make the set comparison fail.
    std::set<std::string> bitfiles;  // and no temporary file left beside them
    for (const auto& e : std::filesystem::directory_iterator(_root.Host("/usr/local/bin")))
        if (e.path().filename().string().find(".bit") != std::string::npos)
            bitfiles.insert(e.path().filename().string());
    EXPECT_EQ(bitfiles, (std::set<std::string>{"kx9_top_dc.bit.gz", "kx9_top_uc.bit"}));
}

// Bodies whose length is refused before anything is read or allocated.
TEST_F(UploadHttpTest, OversizedBodiesAreRefusedUnread)
{
    // The handler is called directly, without the server or curl. Each request claims a large
    // Content-Length but carries only one boundary line. The last length is the largest signed
    // 64-bit value.
    kx9test::QuietOutput quiet;
    for (const auto& [path, length] :
         std::vector<std::pair<std::string, std::string>>{{"/bitfile/upload-fw", "37700000"},
                                                          {"/bitfile/upload", "70000000"},
                                                          {"/bitfile/upload-fw", "9223372036854775807"}}) {
        SCOPED_TRACE(path + " " + length);
        HttpdRequest r("POST", path, {{"Content-type", "multipart/form-data; boundary=XX"}, {"Content-Length", length}},
                       "--XX\r\n");
        // Handle returns true, the state becomes 3, no buffer is allocated, and the request is
        // marked as the last one.
        ASSERT_TRUE(handler->Handle(r));
        EXPECT_EQ(State(), 3);
        EXPECT_EQ(TheUploadRecord().Size(), 0u);
        EXPECT_TRUE(r.LastReq());
    }
}

// The firmware pages' symbols over the buffer, and the condition of the results page.
TEST_F(UploadHttpTest, TemplateSymbols)
{
    // uploaded_firmware_version appears before and after free_big_buf, so the second output shows
    // the version can no longer be read once the buffer is freed.
    std::vector<uint8_t> code;
    std::string error;
    ASSERT_TRUE(
        HttpdCompileTemplate("[<%= uploaded_firmware_version %>|<%= uploaded_firmware_lifeboat %>|"
                             "<%= uploaded_firmware_results %>|<%if uploaded_firmware_successful%>ok<%else%>"
                             "no<%endif%>|<%= free_big_buf %>|<%= uploaded_firmware_version %>]",
                             &code, &error))
        << error;
    auto run = [&] {
        HttpdRequest r("GET", "/firmware_confirm.thtm");
        QEV_SymbolTable symbols(nullptr);
        HttpdRunTemplate(code.data(), code.size(), &symbols, r);
        return r.Body();
    };
    // With state 0 and no buffer, every symbol gives its fallback text and the condition takes the
    // else branch.
    UploadRecord& record = TheUploadRecord();
    record.SetState(0);
    EXPECT_EQ(run(),
              "[Unable to read firmware version|<!-- not lifeboat -->|Check software version for correctness.|"
              "no|<!-- big buf freed -->|Unable to read firmware version]");
    kx9test::FirmwareSpec spec;
    spec.lifeboat = true;
    spec.version = 0x02000219;
    const std::vector<uint8_t> image = kx9test::MakeFirmwareImage(spec);
    ASSERT_TRUE(record.Allocate(image.size()));
    std::memcpy(record.MutableBuffer(), image.data(), image.size());
    // State 19 is the one the results page reports as completed successfully, which also makes
    // uploaded_firmware_successful true.
    record.SetState(19);
    EXPECT_EQ(run(),
              "[2.0.2.25|<span style='color: red;'>Warning! Lifeboat image</span>|"
              "Writing Firmware Completed Successfully|ok|<!-- big buf freed -->|"
              "Unable to read firmware version]");
    // free_big_buf has released the buffer that was allocated above.
    EXPECT_EQ(record.Buffer(), nullptr);
}

}  // namespace
