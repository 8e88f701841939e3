// Unit discovery and the "/nubs" answer, with fake units on 127.0.0.2 and up answering on private
// ports; the discovery goes to the loopback broadcast address only.
#include "platform/nub_unit.h"
#include "steward/portald/handler_nubs.h"
#include "steward/portald/nub_discovery.h"
#include "steward/portald/portald_settings.h"
#include "tests/support/temp_root.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Asks the kernel for a port by binding to port 0 on every address, reads back the one chosen and
// closes the socket so a unit or the handler can bind it; type is SOCK_DGRAM for the discovery
// port and SOCK_STREAM for the remote port.
uint16_t FreePort(int type)
{
    const int s = socket(AF_INET, type, 0);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// One fake unit; each field goes unchanged into its NubUnitOptions in Start.
struct Unit {
    int host;  // 127.0.0.<host>
    std::vector<plat::NubBoard> boards = {};
    std::string serial = {};  // empty: no remote register server
    // The tests use 1 and 2; a version-1 reply is still listed.
    uint32_t replyVersion = 2;
    // The first listing case sets 3 and still expects a single entry.
    int replyCopies = 1;
    // Nonzero cuts each reply to that many bytes: 40 is dropped whole, while 104 is read as far as
    // it goes.
    size_t replyBytes = 0;
};

// The header the unit's own pages set on every request of their scripts.
const std::pair<std::string, std::string> kPageMark{"X-Requested-With", "XMLHttpRequest"};

// Puts the arguments in NubBoard's order (number, type, id, description); number and id default to
// 0, which the answer shows as boardNumber:"0" and boardID:"0".
plat::NubBoard Board(uint32_t type, const char* description, uint32_t number = 0, uint32_t id = 0)
{
    return plat::NubBoard{number, type, id, description};
}

class NubsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Changes the current settings, which Start reads back for each unit: queries go to the
        // loopback broadcast address on ports found free, with a 50 ms discovery wait.
        PortaldSettings& s = PortaldCurrentSettings();
        s.discoveryAddress = "127.255.255.255";
        s.discoveryPort = FreePort(SOCK_DGRAM);
        s.remotePort = FreePort(SOCK_STREAM);
        s.discoveryWaitMs = 50;
        // A fresh handler for each test; the list of the latest run is read through its static
        // NubCount and Nub.
        _handler = std::make_unique<QEV_NubsHandler>("/nubs");
    }

    void Start(const std::vector<Unit>& units)
    {
        // Each unit gets its own loopback address, 127.0.0.<host>, and the ports chosen in SetUp.
        for (const Unit& u : units) {
            plat::NubUnitOptions o;
            o.address = "127.0.0." + std::to_string(u.host);
            o.discoveryPort = uint16_t(PortaldCurrentSettings().discoveryPort);
            o.remotePort = uint16_t(PortaldCurrentSettings().remotePort);
            o.boards = u.boards;
            o.serial = u.serial;
            o.replyVersion = u.replyVersion;
            o.replyCopies = u.replyCopies;
            o.replyBytes = u.replyBytes;
            // Stored before its start, so it is destroyed with the others when a failed assertion
            // ends the test; clearing _units, as ListsTheRepliesOfOneRun does between cases,
            // destroys every unit.
            _units.push_back(std::make_unique<plat::NubUnit>(o));
            std::string error;
            ASSERT_TRUE(_units.back()->Start(&error)) << error;
        }
    }

    // The answer's body, or "declined". The request carries the mark of the unit's own pages.
    std::string Ask(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {},
                    const char* method = "GET")
    {
        headers.emplace_back(kPageMark);
        HttpdRequest request(method, target, std::move(headers));
        // A false Handle is reported as "declined" and skips the checks of a taken request below.
        if (!_handler->Handle(request))
            return "declined";
        // Ask expects every taken request to succeed; refused ones are tested with HttpdRequest
        // directly.
        EXPECT_EQ(request.Status(), 200);
        EXPECT_EQ(request.AnswerHeader("Content-Type"), "text/javascript");
        EXPECT_EQ(request.AnswerHeader("Cache-Control"), "no-cache");
        _lastReq = request.LastReq();
        return request.Body();
    }

    // The list of the latest run as (address, description).
    static std::vector<std::pair<std::string, std::string>> List()
    {
        std::vector<std::pair<std::string, std::string>> list;
        // NubCount and Nub are static, so the list is read without the handler object.
        for (int i = 0; i < QEV_NubsHandler::NubCount(); ++i)
            list.emplace_back(QEV_NubsHandler::Nub(i).address, QEV_NubsHandler::Nub(i).description);
        return list;
    }

    kx9test::TempRoot _root;
    std::unique_ptr<QEV_NubsHandler> _handler;
    std::vector<std::unique_ptr<plat::NubUnit>> _units;
    bool _lastReq = false;
};

using Listed = std::vector<std::pair<std::string, std::string>>;

TEST_F(NubsTest, ListsTheRepliesOfOneRun)
{
    // The serial's text, which a type-64 unit with a remote server gives as its description; the
    // expected list spells it out.
    const std::string kx9 = plat::SerialNumberText(42);
    // In the truncated case, 64 + 19 + 4 + 12 + 5 = 104 bytes: the second board reads as zeros
    // with an empty description, which sorts before "Trunc" and so comes first. With fewer than 52
    // entries the list is sorted with case ignored, so "Apple" leads "banana" and "cherry".
    const struct {
        const char* name;
        std::vector<Unit> units;
        Listed list;  // the list after the run, in order
    } cases[] = {
        {"a unit answering every query is listed once", {{2, {Board(2, "Box A")}, "", 2, 3}}, {{"127.0.0.2", "Box A"}}},
        {"two boards equal but for the description: the first",
         {{2, {Board(2, "First", 1, 5), Board(2, "Second", 1, 5)}}},
         {{"127.0.0.2", "First"}}},
        {"this product by serial number, another without the address",
         {{2, {Board(64, "KX9 converter")}, kx9}, {3, {Board(2, "Other box")}}},
         {{"127.0.0.2", "7R0042  "}, {"127.0.0.3", "Other box"}}},
        {"this product without its remote server: no description",
         {{2, {Board(64, "KX9 converter")}}},
         {{"127.0.0.2", ""}}},
        {"fewer than 52 sorted without regard to case",
         {{2, {Board(2, "banana")}}, {3, {Board(2, "Apple")}}, {4, {Board(2, "cherry")}}},
         {{"127.0.0.3", "Apple"}, {"127.0.0.2", "banana"}, {"127.0.0.4", "cherry"}}},
        {"a version-1 reply counts", {{2, {Board(2, "Old unit")}, "", 1}}, {{"127.0.0.2", "Old unit"}}},
        // Header, tag, the board count, the first board's numbers and 5 characters of its text.
        {"a reply cut short is taken as far as it goes",
         {{2, {Board(2, "Truncated", 3, 4), Board(2, "Lost", 4, 4)}, "", 2, 1, 64 + 19 + 4 + 12 + 5}},
         {{"127.0.0.2", ""}, {"127.0.0.2", "Trunc"}}},  // the second board reads as zeros
        {"no replies", {}, {}},
    };
    // Clearing destroys the previous case's units before this case's units start on the same
    // addresses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _units.clear();
        Start(c.units);
        // Only the list matters here; the body is checked in
        // AnswerFormatLeavesOutEmptyDescriptions.
        Ask("/nubs?action=discover_nubs&board_type=65472");
        EXPECT_EQ(List(), c.list);
    }
}

TEST_F(NubsTest, AnswerFormatLeavesOutEmptyDescriptions)
{
    Start({{2, {Board(64, "KX9 converter")}},
           {3, {Board(2, "Other box", 7, 9)}},
           {4, {Board(64, "KX9 spare")}, plat::SerialNumberText(-12)}});
    // Entries are separated by ",\n"; the last has none before "];".
    EXPECT_EQ(
        Ask("/nubs?action=discover_nubs&board_type=65472"),
        "[\n"
        "{hostname:\"127.0.0.4\", description:\"ENG0012 \", boardType:\"64\", boardNumber:\"0\", boardID:\"0\"  },\n"
        "{hostname:\"127.0.0.3\", description:\"Other box\", boardType:\"2\", boardNumber:\"7\", boardID:\"9\"  }"
        "];\n");
    _units.clear();
    // With no units the empty array keeps its opening line and its closing "];".
    EXPECT_EQ(Ask("/nubs?action=discover_nubs"), "[\n];\n");
}

TEST_F(NubsTest, FullListStaysInDiscoveryOrder)
{
    std::vector<Unit> units;
    for (int u = 0; u < 4; ++u) {
        // 4 units of 13 boards give 52 entries, a count that is not sorted.
        Unit unit{2 + u, {}};
        for (uint32_t b = 0; b < 13; ++b) {
            char text[16];
            std::snprintf(text, sizeof text, "z%02u", 99 - b);  // descending: sorting would reverse them
            unit.boards.push_back(Board(2, text, b, uint32_t(u)));
        }
        units.push_back(unit);
    }
    Start(units);
    Ask("/nubs?action=discover_nubs");
    ASSERT_EQ(QEV_NubsHandler::NubCount(), 52);
    // Each unit's 13 boards together and in record order; the units in the order they replied.
    for (int i = 0; i < 52; ++i) {
        const NubEntry& e = QEV_NubsHandler::Nub(i);
        // Board numbers run 0 to 12 in each group of 13, as in each unit's record.
        EXPECT_EQ(e.boardNumber, uint32_t(i % 13)) << i;
        // Every entry shares the address of its group's first, so no unit's boards are split
        // apart.
        EXPECT_STREQ(e.address, QEV_NubsHandler::Nub(i - i % 13).address) << i;
    }
}

TEST_F(NubsTest, QueryChoosesTheBoardTypeOrDeclines)
{
    Start({{2, {Board(2, "Box")}}});
    const struct {
        const char* target;
        bool taken;
        uint32_t mask;  // the payload of the queries sent
    } cases[] = {
        {"/nubs?action=discover_nubs", true, 64},
        {"/nubs?action=discover_nubs&board_type=65472", true, 65472},
        {"/nubs?action=discover_nubs&board_type=abc", true, 64},
        {"/nubs?action=discover_nubs&board_type=131136", true, 64},  // the low 16 bits of 0x20040
        {"/nubs?board_type=65472", false, 0},
        {"/nubs", false, 0},
        {"/other?action=discover_nubs", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Queries sent before this case are counted, so that only this case's are checked.
        const size_t before = _units[0]->SeenMasks().size();
        // A missing action or another path is declined; a board_type that is not a number falls
        // back to 64.
        EXPECT_EQ(Ask(c.target) != "declined", c.taken);
        const std::vector<uint32_t> masks = _units[0]->SeenMasks();
        if (!c.taken) {
            EXPECT_EQ(masks.size(), before);
            continue;
        }
        ASSERT_GT(masks.size(), before);
        // Every query of the run carries the same mask, however many are sent.
        for (size_t i = before; i < masks.size(); ++i)
            EXPECT_EQ(masks[i], c.mask);
    }
}

TEST_F(NubsTest, OnlyTheUnitsOwnPagesAndScriptsStartADiscovery)
{
    Start({{2, {Board(2, "Box")}}});
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* name;
        Headers headers;
        int status;
    } cases[] = {
        // A navigation of another site to a unit's plain-HTTP address: the browser sends the
        // login with neither Fetch metadata nor Origin or Referer (the "no-referrer" policy).
        {"neither Fetch metadata nor the pages' mark", {}, 403},
        {"a navigation of another site", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}}, 403},
        {"the mark from another site", {kPageMark, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {"the mark from another origin of the site", {kPageMark, {"Sec-Fetch-Site", "same-site"}}, 403},
        {"the unit's own page", {kPageMark, {"Sec-Fetch-Site", "same-origin"}}, 200},
        {"a script sending the mark (curl -H)", {kPageMark}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = _units[0]->SeenMasks().size();
        // Built directly rather than through Ask, which would add the pages' mark and expect a
        // 200.
        HttpdRequest request("GET", "/nubs?action=discover_nubs", c.headers);
        // Each request is taken, even when it is refused with 403.
        EXPECT_TRUE(_handler->Handle(request));
        EXPECT_EQ(request.Status(), c.status);
        if (c.status == 200)
            EXPECT_GT(_units[0]->SeenMasks().size(), before);
        else
            EXPECT_EQ(_units[0]->SeenMasks().size(), before) << "a refused request sent discovery queries";
    }
}

TEST_F(NubsTest, SafariPostClosesTheConnection)
{
    // No unit is started and only the connection flag is looked at: a POST from this Safari agent
    // marks the request as the connection's last, and the GET does not.
    Ask("/nubs?action=discover_nubs", {{"User-Agent", "Mozilla/5.0 Safari/605"}}, "POST");
    EXPECT_TRUE(_lastReq);
    Ask("/nubs?action=discover_nubs", {{"User-Agent", "Mozilla/5.0 Safari/605"}});
    EXPECT_FALSE(_lastReq);
}

TEST_F(NubsTest, ShortDatagramIsPrintedAndIgnored)
{
    // Unit 2 sends only 40 bytes of each reply: that reply is printed with its address and length
    // and left out, while unit 3 is still listed.
    Start({{2, {Board(2, "Box")}, "", 2, 1, 40}, {3, {Board(2, "Whole")}}});
    testing::internal::CaptureStdout();
    Ask("/nubs?action=discover_nubs");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("got packet from 127.0.0.2\npacket is 40 bytes long\nReceived: "), std::string::npos);
    EXPECT_EQ(List(), (Listed{{"127.0.0.3", "Whole"}}));
}

TEST_F(NubsTest, HostileDescriptionIsEscapedAndEvaluates)
{
    // A quote, a backslash, a closing script tag, markup, an apostrophe and a newline.
    const std::string text = "a\"b\\c</script><x>'\n";
    Start({{2, {Board(2, text.c_str())}}, {3, {Board(2, "plain")}}});
    const std::string body = Ask("/nubs?action=discover_nubs");
    // The text cannot end a surrounding script element, yet evaluating the answer gives the
    // description back unchanged.
    EXPECT_EQ(body.find("</script>"), std::string::npos);
    const std::string file = _root.Path() + "/answer.js";
    std::ofstream(file) << body;
    // node evaluates the answer and prints each entry's hostname and description as JSON.
    const std::string command =
        "node -e 'const a = eval(require(\"fs\").readFileSync(process.argv[1], \"utf8\"));"
        "process.stdout.write(JSON.stringify(a.map(e => [e.hostname, e.description])))' " +
        file;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    // The expected JSON holds the original text, newline included, followed by the plain entry.
    EXPECT_EQ(out, "[[\"127.0.0.2\",\"a\\\"b\\\\c</script><x>'\\n\"],[\"127.0.0.3\",\"plain\"]]");
}

TEST_F(NubsTest, FailedSocketGivesAnEmptyListAndServingGoesOn)
{
    Start({{2, {Board(2, "Box")}}});
    // A run first: the sanitizers' type checks of these calls are then known and need no
    // descriptor of their own while the limit holds.
    Ask("/nubs?action=discover_nubs");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // Captured before the limit is set, since the capture opens a file of its own.
    testing::internal::CaptureStderr();
    const int next = dup(0);  // the lowest free descriptor: a limit there refuses every new one
    close(next);
    struct rlimit tight = old;
    // Descriptors must be below the soft limit, and next is the lowest free one, so every new
    // descriptor, the discovery socket's included, is refused.
    tight.rlim_cur = rlim_t(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    HttpdRequest request("GET", "/nubs?action=discover_nubs", {kPageMark});
    const bool taken = _handler->Handle(request);
    // Restored at once, so the captured text can be read back and later runs can open sockets.
    setrlimit(RLIMIT_NOFILE, &old);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(taken);
    // The failed socket still gives a taken request with the empty list.
    EXPECT_EQ(request.Body(), "[\n];\n");
    EXPECT_NE(err.find("socket: "), std::string::npos) << err;
    // The next run, with the limit gone, lists the unit again.
    Ask("/nubs?action=discover_nubs");
    EXPECT_EQ(List(), (Listed{{"127.0.0.2", "Box"}}));
}

TEST_F(NubsTest, ConcurrentRequestsEachGetAWholeList)
{
    Start({{2, {Board(2, "One")}}, {3, {Board(2, "Two")}}});
    const std::string whole =
        "[\n{hostname:\"127.0.0.2\", description:\"One\", boardType:\"2\", boardNumber:\"0\", boardID:\"0\"  },\n"
        "{hostname:\"127.0.0.3\", description:\"Two\", boardType:\"2\", boardNumber:\"0\", boardID:\"0\"  }];\n";
    std::string answers[2];
    // Two runs at once on the same handler; neither answer may be a mix of the two or a part of
    // either.
    std::thread second([&] { answers[1] = Ask("/nubs?action=discover_nubs"); });
    answers[0] = Ask("/nubs?action=discover_nubs");
    second.join();
    EXPECT_EQ(answers[0], whole);
    EXPECT_EQ(answers[1], whole);
}

TEST_F(NubsTest, KxSimFakeUnitServesUntilStopped)
{
    // The fake unit reads its ports from the unit's portald settings.
    const PortaldSettings& settings = PortaldCurrentSettings();
    std::filesystem::create_directories(_root.Host("/etc"));
    // Only the two ports are written; the fake unit takes them from the same file portald reads.
    std::ofstream(_root.Host("/etc/portald.conf"))
        << "discovery_port=" << settings.discoveryPort << "\nremote_port=" << settings.remotePort << "\n";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's standard output goes to the pipe, whose first line is read below.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(KX9SIM_PATH, "kx9sim", "nub", "serve", "127.0.0.5", "64", "KX9 converter", "42", "--boards", "2",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets the read see end of file if the child exits.
    close(out[1]);
    struct pollfd fd = {out[0], POLLIN, 0};
    char line[256] = "";
    ASSERT_EQ(poll(&fd, 1, 20000), 1);
    // line starts zeroed and takes at most 255 bytes, so it stays terminated.
    ASSERT_GT(read(out[0], line, sizeof line - 1), 0);
    close(out[0]);
    EXPECT_NE(std::string(line).find("nub 127.0.0.5:"), std::string::npos) << line;
    Ask("/nubs?action=discover_nubs");
    EXPECT_EQ(List(), (Listed{{"127.0.0.5", "7R0042  "}, {"127.0.0.5", "7R0042  "}}));
    // SIGTERM stops it, and the test expects exit status 0.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(DiscoveryRecords, CopyTerminatesAndLimitsBoards)
{
    uint8_t* payload = nullptr;
    // A version-2 reply with room for one discovery record; payload points at its data.
    std::unique_ptr<NubPacket> reply = MakeNubPacket(2, kNubDiscoveryReply, kDiscoveryRecordSize, &payload);
    ASSERT_TRUE(reply);
    PutNubWord(payload, 0, 20);              // more boards than a record holds
    // Fills 16 × 44 bytes from offset 4, just after the board count at offset 0.
    std::memset(payload + 4, 'A', 16 * 44);  // no terminating zero anywhere
    EXPECT_TRUE(IsDiscoveryReply(reply.get()));
    DiscoveryRecord record;
    // The copy keeps 16 of the 20 boards claimed and gives each description the sender's address
    // and ": " in front of 20 of the characters.
    CopyDiscoveryReply(reply.get(), &record, "127.0.0.9");
    ASSERT_EQ(record.NumBoards(), 16u);
    for (ULWord b = 0; b < 16; ++b)
        EXPECT_EQ(std::string(record.Description(b)), "127.0.0.9: " + std::string(20, 'A')) << b;

    std::unique_ptr<NubPacket> query = MakeDiscoveryQuery(0xFFC0);
    ASSERT_TRUE(query);
    // The header and the data of a query come to 91 bytes.
    EXPECT_EQ(kNubHeaderSize + query->DataLength(), 91u);
    // A query is not taken as a reply.
    EXPECT_FALSE(IsDiscoveryReply(query.get()));
}

}  // namespace
