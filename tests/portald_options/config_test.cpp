// "/config" against the frontd stand-in in process: the dump evaluated with node, the declines,
// and the resets under the Remote Control check.
#include "tests/portald_options/handler_fixture.h"
#include "tests/portald_options/node_eval.h"

#include "steward/portald/handler_config.h"
#include "steward/portald/kx9_configurator.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

constexpr eParam_t kSysName = 0x32050000;
constexpr eParam_t kRemoteControl = 0x23010000;
constexpr int kLocalOnly = 1;

// Fixture for the "/config" tests: `handler` sees each request built by `Run`, and `taken` keeps
// the last `Handle` result so a test can tell an accepted request from a declined one.
class ConfigTest : public HandlerTest {
protected:
    // Builds a request with no connection, always adding a form Content-type (even to GET), and
    // hands it to the handler. It returns the request so the test can read its status, headers and
    // body afterwards.
    std::unique_ptr<HttpdRequest> Run(const char* method, const std::string& target, const std::string& body = {},
                                      std::vector<std::pair<std::string, std::string>> headers = {})
    {
        headers.emplace_back("Content-type", "application/x-www-form-urlencoded");
        auto request = std::make_unique<HttpdRequest>(method, target, headers, body);
        taken = handler.Handle(*request);
        return request;
    }

    QEV_ConfigHandler handler{"/config"};
    bool taken = false;
};

TEST_F(ConfigTest, DumpOfAConfiguration)
{
    // The name holds a quote, a backslash and a closing script tag, so the dump must escape all
    // three and still evaluate back to the same text.
    peer->SetString(kSysName, "a\"b\\c</script>");
    auto a = Run("GET", "/config?action=config&configid=0");
    ASSERT_TRUE(taken);
    ASSERT_EQ(a->Status(), 200);
    EXPECT_EQ(a->AnswerHeader("Content-Type"), "text/javascript");
    EXPECT_EQ(a->AnswerHeader("Cache-Control"), "no-cache");
    EXPECT_THAT(a->Body(), StartsWith("{ configid:\"0\", origin:\"localhost\", \nparams: [\n"
                                      "{ paramid: \"1010000\", name: \"eParamID_OutputFormat\", value: \"0\" }, \n"));
    // The literal closing tag must not appear in the body, yet node reads the original name back
    // below, so the escaping keeps the value while hiding the tag.
    EXPECT_THAT(a->Body(), Not(HasSubstr("</script>")));
    // node reads the dump from this scratch file under the test root.
    const std::string scratch = root.Host("/dump.js");
    // The page evaluates the dump as an object literal.
    EXPECT_EQ(portaldtest::NodeValue("(" + a->Body() + ")",
                                     "[r.configid, r.origin, r.params.length, r.params[0].paramid, r.params[0].name, "
                                     "r.params.find(p => p.name == 'eParamID_SysName').value]",
                                     scratch),
              "[\"0\",\"localhost\",112,\"1010000\",\"eParamID_OutputFormat\",\"a\\\"b\\\\c</script>\"]");

    // configid that is not a number dumps configuration 0.
    auto abc = Run("GET", "/config?action=config&configid=abc");
    // A configid of "abc" falls back to configuration 0, just as configid=0 does.
    EXPECT_THAT(abc->Body(), StartsWith("{ configid:\"0\", "));
}

TEST_F(ConfigTest, DeclinesAndStatusAnswers)
{
    // One row per request: whether the handler takes it and, only when taken, the status it must
    // answer.
    const struct {
        const char* method;
        std::string target;
        bool taken;
        int status;  // when taken
    } cases[] = {
        {"GET", "/config?action=config", false, 0},             // no configid
        {"GET", "/config?action=Config&configid=0", false, 0},  // case counts
        {"GET", "/config?configid=0", false, 0},                // no action
        {"GET", "/config", true, 417},
        {"GET", "/config?", true, 417},
        {"GET", "/config?action=status", true, 200},
        {"PUT", "/config?action=config&configid=0", true, 405},
        {"HEAD", "/config?action=config&configid=0", true, 405},
        {"GET", "/values?action=status", false, 0},
    };
    for (const auto& c : cases) {
        auto a = Run(c.method, c.target);
        EXPECT_EQ(taken, c.taken) << c.method << " " << c.target;
        // A declined request must stay unanswered, so that a later handler in the server can still
        // take it.
        if (c.taken)
            EXPECT_EQ(a->Status(), c.status) << c.method << " " << c.target;
        else
            EXPECT_FALSE(a->Answered()) << c.method << " " << c.target;
    }
    // The status action answers 200 with an empty body.
    EXPECT_EQ(Run("GET", "/config?action=status")->Body(), "");
    // A POST whose action is neither reset nor known is declined, not answered with an error.
    auto post = Run("POST", "/config", "action=other");
    EXPECT_FALSE(taken);
    // An empty POST body is taken and refused with 417.
    EXPECT_EQ(Run("POST", "/config", "")->Status(), 417);
}

TEST_F(ConfigTest, ResetsUnderTheRemoteControlCheck)
{
    // One parameter: 200 when the request went out, 500 (and nothing sent) while Local Only.
    EXPECT_EQ(Run("POST", "/config", "action=reset&paramid=eParamID_SysName&configid=0")->Status(), 200);
    // Settle lets the peer work through the queued request before its log is read; "32 " lines
    // come from the one-parameter reset.
    Settle();
    EXPECT_TRUE(LogHas("32 "));

    peer->SetValue(kRemoteControl, kLocalOnly);
    // Only log lines after this point are checked, so the earlier allowed reset does not count
    // against the Local Only phase.
    const size_t before = peer->Log().size();
    auto refused = Run("POST", "/config", "action=reset&paramid=eParamID_Remote");
    EXPECT_EQ(refused->Status(), 500);
    EXPECT_EQ(refused->AnswerHeader("Cache-Control"), "no-cache");
    // A whole configuration: back to the page either way, nothing sent while Local Only.
    auto whole = Run("POST", "/config", "action=reset", {{"Host", "unit:80"}, {"Referer", "http://unit:80/misc.html"}});
    EXPECT_EQ(whole->Status(), 302);
    EXPECT_EQ(whole->AnswerHeader("Location"), "http://unit:80/misc.html");
    Settle();
    const auto log = peer->Log();
    // Neither kind of reset ("32 " for one parameter, "3 " for a whole configuration) may reach
    // the peer while Local Only is set.
    for (size_t i = before; i < log.size(); ++i) {
        EXPECT_THAT(log[i], Not(StartsWith("32 "))) << log[i];
        EXPECT_THAT(log[i], Not(StartsWith("3 "))) << log[i];
    }

    peer->SetValue(kRemoteControl, 0);
    // The Referer names another host, so the Location falls back to "/".
    auto allowed = Run("POST", "/config", "action=reset&configid=0", {{"Referer", "http://elsewhere/x.html"}});
    EXPECT_EQ(allowed->Status(), 302);
    EXPECT_EQ(allowed->AnswerHeader("Location"), "/");
    Settle();
    EXPECT_TRUE(LogHas("3 init to factory"));
}

TEST_F(ConfigTest, WithoutFrontdTheDumpIsAnError)
{
    // Once the peer is stopped, the dump answers 500 and no partial parameter list leaks into the
    // body.
    peer->Stop();
    auto a = Run("GET", "/config?action=config&configid=0");
    EXPECT_EQ(a->Status(), 500);
    EXPECT_THAT(a->Body(), Not(HasSubstr("paramid")));
}

}  // namespace
