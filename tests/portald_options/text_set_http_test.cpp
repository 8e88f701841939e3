// A text set that frontd refuses is never answered as if it were taken: the real frontd and the
// real portald on a private unit made by kx9sim, driven with curl. frontd refuses a System Name
// longer than its 20 characters, and every set while Remote Control is Local Only, without a
// reply; the answers of "/options" and "/values" show the name the unit holds. And a get made
// after WebUIQ was removed under both programs is answered.
#include "pantry/queue/cfgmgr_messages.h"
#include "tests/portald/portald_process.h"
#include "tests/portald_options/node_eval.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/msg.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kAdmin = "admin:Qx7pLm2VwR9sTb4nKc8hZg==";

class TextSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fresh unit's interrupts come at the output frame rate, so frontd runs on its own.
        ASSERT_EQ(kx9test::RunTool(KX9SIM_PATH, "create").status, 0);
        frontd = kx9test::StartArgv({FRONTD_PATH}, root.Host("/frontd.log"), root.Host("/frontd.log"));
        ASSERT_GT(frontd, 0);
        // Each reply is waited for far beyond any host's pace: only frontd's answers end a wait.
        portaldtest::WriteSettings("port=0\nbind=127.0.0.1\nthreads=8\nreply_wait_ms=60000\n");
        portald = std::make_unique<portaldtest::Portald>();
        ASSERT_TRUE(portald->WaitUntilServing()) << portald->Err();
        // frontd answers once it has booted, which on a loaded machine can take longer than the
        // fixed 10-second wait for a text: a number's get waits for its first answer (the reply
        // wait above).
        const auto [status, body] = Curl("/values?eParamID_Remote");
        ASSERT_EQ(status, 200) << body;
    }
    void TearDown() override
    {
        portald.reset();  // stopped by its pid
        if (frontd > 0) {
            kill(frontd, SIGTERM);
            waitpid(frontd, nullptr, 0);
        }
        for (auto q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning})
            msgctl(cfgmsg::OpenQueue(q), IPC_RMID, nullptr);
    }

    // curl as the administrator: the status and the body of the answer.
    std::pair<int, std::string> Curl(const std::string& target, const std::vector<std::string>& form = {})
    {
        std::vector<std::string> args = {"--basic", "-u", kAdmin};
        for (const std::string& f : form) {
            args.push_back("--data-urlencode");
            args.push_back(f);
        }
        const std::string out = portaldtest::Curl(args, "http://127.0.0.1:" + std::to_string(portald->Port()) + target);
        const size_t end = out.find("\r\n\r\n");
        return {portaldtest::StatusOf(out), end == std::string::npos ? "" : out.substr(end + 4)};
    }
    // The value of a parameter as "/values" answers it (a get waits for frontd's reply), as
    // JSON text ("\"kx9\"").
    std::string Value(const std::string& name)
    {
        const auto [status, body] = Curl("/values?" + name);
        EXPECT_EQ(status, 200) << body;
        return portaldtest::NodeValue(body, "param_val.value", root.Host("/answer.js"));
    }

    kx9test::TempRoot root;
    pid_t frontd = -1;
    std::unique_ptr<portaldtest::Portald> portald;
};

TEST_F(TextSetTest, AnswersShowTheNameTheUnitHoldsNotARefusedOne)
{
    const std::string original = Value("eParamID_SysName");
    const struct {
        const char* name;
        bool localOnly;   // Remote Control set to Local Only first
        const char* set;  // "/options" or "/values"
        std::string text;
        bool taken;
    } cases[] = {
        {"a name over 20 characters to /options", false, "/options", "abcdefghijklmnopqrstuvwxy", false},
        {"a name to /options while Local Only", true, "/options", "studio-b", false},
        {"a name to /values while Local Only", true, "/values?eParamID_SysName", "studio-c", false},
        {"a name of 20 characters to /options", false, "/options", "abcdefghijklmnopqrst", true},
        {"a name to /values", false, "/values?eParamID_SysName", "studio-e", true},
    };
    std::string held = original;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(
            Curl("/options", {"paramName=eParamID_Remote", std::string("newValue=") + (c.localOnly ? "1" : "0")}).first,
            200);
        ASSERT_EQ(Value("eParamID_Remote"), c.localOnly ? "\"1\"" : "\"0\"");
        const auto [status, body] = Curl(c.set, {"paramName=eParamID_SysName", "newValue=" + c.text});
        EXPECT_EQ(status, 200) << body;
        // The name the answer shows (JSON text): the selected entry of the list, or the value
        // echoed.
        const std::string shown = portaldtest::NodeValue(
            body, std::string(c.set) == "/options" ? "r.find(o => o.selected == 'true').value" : "param_val.value",
            root.Host("/answer.js"));
        if (c.taken)
            held = "\"" + c.text + "\"";
        EXPECT_EQ(shown, held) << body;
        EXPECT_EQ(Value("eParamID_SysName"), held);
    }
}

// WebUIQ removed under frontd and portald: the get that follows is answered, not timed out.
// portald looks at its queues before a request at most once a second, so the get of a removal
// that follows another one soon finds WebUIQ gone in its wait for the reply: it opens the queue
// again and waits on. frontd's reply that found the queue gone is sent once more on the queue
// opened again (at once, or at its next poll while portald holds the queue lock for its own
// open), and none is logged as lost.
TEST_F(TextSetTest, AGetAfterWebUIQWasRemovedIsAnswered)
{
    for (int removal = 0; removal < 3; ++removal) {
        const int webQ = msgget(cfgmsg::QueueKey(cfgmsg::Queue::WebUI), 0);
        ASSERT_GE(webQ, 0);
        ASSERT_EQ(msgctl(webQ, IPC_RMID, nullptr), 0);
        const auto [status, body] = Curl("/values?eParamID_Remote");
        EXPECT_EQ(status, 200) << removal << body;
    }
    EXPECT_EQ(portaldtest::ReadUnitFile("/frontd.log").find("msgsnd() call failed"), std::string::npos)
        << portaldtest::ReadUnitFile("/frontd.log");
}

}  // namespace
