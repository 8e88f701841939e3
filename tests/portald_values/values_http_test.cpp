// "/values" end to end: the real portald and the frontd stand-in as processes on a private unit,
// driven with curl as a browser would.
#include "tests/portald/portald_peer_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kReader = "reader:mint";
const std::string kAdmin = "admin:Qx7pLm2VwR9sTb4nKc8hZg==";

struct Answer {
    int status = 0;
    std::string headers;
    std::string body;
    std::string Header(const std::string& name) const
    {
        const size_t at = headers.find("\r\n" + name + ": ");
        if (at == std::string::npos)
            return "(none)";
        const size_t start = at + 4 + name.size();
        return headers.substr(start, headers.find("\r\n", start) - start);
    }
};

class ValuesHttpTest : public portaldtest::PortaldPeerTest {
protected:
    // curl against a target of portald: the last answer it shows (a Digest login shows its 401
    // first), split into status, headers and body.
    Answer Curl(const std::vector<std::string>& args, const std::string& target)
    {
        const std::string out = portaldtest::Curl(args, "http://127.0.0.1:" + std::to_string(portald->Port()) + target);
        Answer a;
        a.status = portaldtest::StatusOf(out);
        const size_t start = out.rfind("HTTP/1.1 ");
        const std::string last = start == std::string::npos ? out : out.substr(start);
        const size_t end = last.find("\r\n\r\n");
        a.headers = last.substr(0, end == std::string::npos ? last.size() : end + 2);
        a.body = end == std::string::npos ? "" : last.substr(end + 4);
        return a;
    }
    Answer Get(const std::string& target) { return Curl({"--basic", "-u", kReader}, target); }
    Answer Post(const std::string& target, const std::vector<std::string>& form)
    {
        std::vector<std::string> args = {"--basic", "-u", kAdmin};
        for (const auto& f : form) {
            args.push_back("--data-urlencode");
            args.push_back(f);
        }
        return Curl(args, target);
    }
};

TEST_F(ValuesHttpTest, AnswersOfOneRequest)
{
    const std::string sysName20 = "ABCDEFGHIJKLMNOPQRST";
    const struct {
        const char* what;
        std::vector<std::string> args;  // after the user
        std::string target;
        int status;
        std::string body;  // exact, or "" for any
    } cases[] = {
        {"GET without a query", {"-u", kReader}, "/values", 404, ""},
        {"GET of a name",
         {"-u", kReader},
         "/values?eParamID_VideoInputSelect",
         200,
         "var param_val = { name:\"Video Input\", value:\"0\" };\n"},
        {"GET of Output Format",
         {"-u", kReader},
         "/values?eParamID_OutputFormat",
         200,
         "var param_val = { name:\"Output Format\", value:\"0\" };\n"},
        {"the whole query is the name",
         {"-u", kReader},
         "/values?eParamID_OutputFormat&x=1",
         200,
         "var param_val = { name:\"UNKNOWN\", value:\"0\" };\n"},
        {"POST cuts to 20 characters and echoes",
         {"-u", kAdmin, "--data-urlencode", "paramName=eParamID_SysName", "--data-urlencode",
          "newValue=" + sysName20 + "UVWXY"},
         "/values?eParamID_SysName",
         200,
         "var param_val = { name:\"eParamID_SysName\", value:\"" + sysName20 + "\" };\n"},
        {"POST without a query sets and answers 404",
         {"-u", kAdmin, "--data-urlencode", "paramName=eParamID_SysName", "--data-urlencode", "newValue=Studio4"},
         "/values",
         404,
         ""},
        {"POST of multipart form data",
         {"-u", kAdmin, "-F", "paramName=eParamID_SysName", "-F", "newValue=x"},
         "/values?eParamID_SysName",
         417,
         ""},
        {"a quote and a backslash are escaped",
         {"-u", kAdmin, "--data-urlencode", "paramName=eParamID_SysName", "--data-urlencode", "newValue=a\"b\\c"},
         "/values?eParamID_SysName",
         200,
         "var param_val = { name:\"eParamID_SysName\", value:\"a\\\"b\\\\c\" };\n"},
        {"PUT", {"-u", kAdmin, "-X", "PUT"}, "/values?eParamID_SysName", 405, ""},
        {"HEAD", {"-u", kReader, "-I"}, "/values?eParamID_SysName", 405, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--basic"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Answer a = Curl(args, c.target);
        EXPECT_EQ(a.status, c.status) << c.what << "\n" << a.headers << a.body;
        if (!c.body.empty()) {
            EXPECT_EQ(a.body, c.body) << c.what;
        }
        if (a.status == 200) {
            EXPECT_EQ(a.Header("Content-Type"), "text/plain") << c.what;
            EXPECT_EQ(a.Header("Cache-Control"), "no-cache") << c.what;
        }
    }
}

TEST_F(ValuesHttpTest, GetCarriesTheChangeStampAndShowsWhatAPostSet)
{
    const Answer before = Get("/values?eParamID_SysName");
    ASSERT_EQ(before.status, 200);
    EXPECT_NE(before.Header("KX9-Last-Modified"), "(none)");

    const Answer set = Post("/values?eParamID_SysName", {"paramName=eParamID_SysName", "newValue=a\"b"});
    EXPECT_EQ(set.Header("KX9-Last-Modified"), "(none)");  // the echo carries no stamp
    ASSERT_TRUE(peer->WaitForLog("param 0x32050000"));
    const Answer after = Get("/values?eParamID_SysName");
    EXPECT_EQ(after.body, "var param_val = { name:\"System Name\", value:\"a\\\"b\" };\n");
}

TEST_F(ValuesHttpTest, StringSetOfAnIntegerParameterGoesOutAsAStringValue)
{
    EXPECT_EQ(Post("/values?eParamID_VideoInputSelect", {"paramName=eParamID_VideoInputSelect", "newValue=3"}).status,
              200);
    EXPECT_TRUE(peer->WaitForLog("27 stream set config 0 param 0x02010000"));
    EXPECT_THAT(peer->Log(), HasSubstr("StringValue \"3\""));
}

TEST_F(ValuesHttpTest, FormWithoutNewValueIsDeclinedToTheRootHandler)
{
    const Answer a = Post("/values?eParamID_SysName", {"paramName=eParamID_SysName"});
    EXPECT_NE(a.status, 200);
    EXPECT_THAT(a.body, Not(HasSubstr("param_val")));
    EXPECT_THAT(peer->Log(), Not(HasSubstr("stream set")));
}

TEST_F(ValuesHttpTest, WithoutFrontdAGetIsAnErrorNotAValue)
{
    peer->Stop();
    const Answer a = Get("/values?eParamID_VideoInputSelect");
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.Header("Cache-Control"), "no-cache");
    EXPECT_THAT(a.body, Not(HasSubstr("param_val")));
}

TEST_F(ValuesHttpTest, ASetAnsweredAsFailedWhileFrontdIsAwayIsNotAppliedWhenItComesBack)
{
    peer->Stop();
    // frontd does not take the set nor answer its read-back (or, by "/options", the get before
    // it): each answer says the set failed.
    const struct {
        const char* target;
        const char* name;
    } sets[] = {
        {"/values?eParamID_SysName", "Away-values"},
        {"/options", "Away-options"},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.target);
        const Answer a = Post(set.target, {"paramName=eParamID_SysName", std::string("newValue=") + set.name});
        EXPECT_EQ(a.status, 500) << a.body;
    }
    // frontd back: what it finds queued is served, and neither set is among it.
    peer = std::make_unique<kx9test::PeerRun>(FRONTD_PEER_PATH, 2000);
    const Answer now = Get("/values?eParamID_SysName");
    ASSERT_EQ(now.status, 200);
    EXPECT_THAT(now.body, Not(HasSubstr("Away-")));
    EXPECT_THAT(peer->Log(), Not(HasSubstr("stream set")));
}

}  // namespace
