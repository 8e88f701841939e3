// The users at portald's gate, with curl as the client, and the root file handler's answers.
#include "portald_process.h"

#include "platform/httpd/httpd_auth.h"
#include "platform/httpd/httpd_fs.h"
#include "platform/httpd/httpd_request.h"
#include "platform/httpd/httpd_template.h"
#include "steward/portald/portald_settings.h"
#include "steward/portald/qev_httpd_authenticator.h"
#include "steward/portald/qev_inclusive_file_handler.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

using namespace portaldtest;

namespace {

class PortaldLogins : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new kx9test::TempRoot;
        WriteSettings("port=0\nbind=127.0.0.1\nthreads=8\n");
        portald = new Portald;
        ASSERT_TRUE(portald->WaitUntilServing()) << portald->Err();
        base = "http://127.0.0.1:" + std::to_string(portald->Port());
    }
    static void TearDownTestSuite()
    {
        portald->Interrupt();
        EXPECT_EQ(portald->Wait(), 0);
        delete portald;
        delete root;
    }
    static kx9test::TempRoot* root;
    static Portald* portald;
    static std::string base;
};

kx9test::TempRoot* PortaldLogins::root;
Portald* PortaldLogins::portald;
std::string PortaldLogins::base;

const char kAdmin[] = "admin:Qx7pLm2VwR9sTb4nKc8hZg==";

}  // namespace

TEST_F(PortaldLogins, UsersSchemesAndRights)
{
    struct Case {
        std::vector<std::string> args;
        const char* path;
        int status;
    };
    const Case cases[] = {
        {{"--basic", "-u", kAdmin}, "/", 200},
        {{"--digest", "-u", kAdmin}, "/", 200},
        {{"--basic", "-u", "reader:mint"}, "/robots.txt", 200},
        {{"--digest", "-u", "reader:mint"}, "/index.html", 200},
        {{"--basic", "-u", "admin:Qx7pLm2VwR9sTb4nKc8hZg=!"}, "/", 401},
        {{"--digest", "-u", "reader:mind"}, "/", 401},
        {{"--basic", "-u", "root:mint"}, "/", 401},
        {{"--digest", "-u", "root:mint"}, "/", 401},
        {{"-H", "Authorization: Basic %%%"}, "/", 500},
        {{"-H", "Authorization: Basic YWRtaW4="}, "/", 500},        // "admin" without ':'
        {{"--basic", "-u", "reader:mint", "-d", "a=1"}, "/", 403},  // the reader may only read
        {{"--digest", "-u", "reader:mint", "-X", "DELETE"}, "/", 403},
        {{"--basic", "-u", kAdmin, "-d", "a=1"}, "/", 404},  // nothing takes a POST of "/"
        {{"--basic", "-u", kAdmin, "-d", "a=1", "-H", "Origin: http://elsewhere.example"}, "/", 403},
        // A change posted from another site, or from none a browser will name, is refused
        // before any handler sees it; scripts that send neither header keep working.
        {{"--basic", "-u", kAdmin, "-H", "Origin: null", "-d", "paramName=eParamID_SysName", "-d", "newValue=x"},
         "/options",
         403},
        {{"--basic", "-u", kAdmin, "-H", "Referer: http://127.0.0.2:8080/", "-d", "paramName=eParamID_SysName", "-d",
          "newValue=x"},
         "/options",
         403},
        {{"--basic", "-u", kAdmin, "-H", "Origin: null"}, "/options?beergoggles", 403},
        {{"--basic", "-u", kAdmin, "-H", "Referer: http://127.0.0.2:8080/"}, "/nubs?discover_nubs", 403},
        // A discovery without the header of the pages' scripts: what a navigation of another
        // site to a unit's plain-HTTP address sends (no Fetch metadata, Origin or Referer).
        {{"--basic", "-u", kAdmin}, "/nubs?discover_nubs", 403},
        {{"--basic", "-u", kAdmin, "-d", "a=1", "-H", "Origin: null"}, "/", 403},
        // Decoded Basic credentials holding a NUL byte never pass.
        {{"-H", "Authorization: Basic YWRtaW46UXg3cExtMlZ3UjlzVGI0bktjOGhaZz09AGp1bms="},
         "/",
         401},  // admin:PASSWORD\0junk
        {{"-H", "Authorization: Basic YWRtaW4AOlF4N3BMbTJWd1I5c1RiNG5LYzhoWmc9PQ=="}, "/", 401},  // admin\0:PASSWORD
        {{"--basic", "-u", kAdmin}, "/no/such/file", 404},
        {{"--basic", "-u", kAdmin}, "/../../etc/portald.conf", 404},
    };
    for (const Case& c : cases) {
        std::string answer = Curl(c.args, base + c.path);
        EXPECT_EQ(StatusOf(answer), c.status) << c.args.back() << " " << c.path << "\n" << answer;
    }
}

TEST_F(PortaldLogins, WithoutCredentialsBothChallengesBasicFirst)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--basic", "-u", "admin:x"}}) {
        std::string answer = Curl(args, base + "/");
        EXPECT_EQ(StatusOf(answer), 401);
        size_t basic = answer.find("WWW-Authenticate: Basic realm=\"QEV KX9 Administraion\"\r\n");
        size_t digest = answer.find("WWW-Authenticate: Digest realm=\"QEV KX9 Administraion\", nonce=\"");
        ASSERT_NE(basic, std::string::npos) << answer;
        ASSERT_NE(digest, std::string::npos) << answer;
        EXPECT_LT(basic, digest);
        EXPECT_NE(answer.find("\", algorithm=\"MD5\", qop=\"auth\"\r\n", digest), std::string::npos);
    }
}

TEST_F(PortaldLogins, DigestTargetsAndStaleNonces)
{
    // The answer covers the target as sent, %-escapes and query included: the login passes and
    // the root handler answers 404 for the missing file.
    EXPECT_EQ(StatusOf(Curl({"--digest", "-u", "reader:mint"}, base + "/no%20such.html?a=1&b=%41")), 404);
    // A right answer for a nonce the server never gave (or gave before a restart) is stale: 401
    // with stale="true", so the client retries without asking its user.
    const std::string uri = "/robots.txt";
    const std::string nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    const std::string response = HttpdDigestResponse("reader", "QEV KX9 Administraion", "mint", "GET", uri, nonce,
                                                     "00000001", "0a4f113b", "auth");
    std::string answer = Curl({"-H",
                               "Authorization: Digest username=\"reader\", realm=\"QEV KX9 Administraion\", "
                               "nonce=\"" +
                                   nonce + "\", uri=\"" + uri +
                                   "\", qop=auth, nc=00000001, "
                                   "cnonce=\"0a4f113b\", response=\"" +
                                   response + "\""},
                              base + uri);
    EXPECT_EQ(StatusOf(answer), 401);
    EXPECT_NE(answer.find(", stale=\"true\", algorithm=\"MD5\", qop=\"auth\"\r\n"), std::string::npos) << answer;
}

TEST_F(PortaldLogins, AbsoluteAndAsteriskTargetsGetAStatus)
{
    const std::string port = std::to_string(portald->Port());
    EXPECT_EQ(StatusOf(Curl({"--basic", "-u", kAdmin, "--request-target", "http://127.0.0.1:" + port + "/index.html"},
                            base + "/")),
              200);
    EXPECT_EQ(StatusOf(Curl({"--basic", "-u", kAdmin, "--request-target", "http://example.com:" + port + "/index.html"},
                            base + "/")),
              400);
    std::string options = Curl({"-X", "OPTIONS", "--request-target", "*"}, base + "/");
    EXPECT_EQ(StatusOf(options), 200);
    EXPECT_NE(options.find("Allow: GET, HEAD, POST, OPTIONS\r\n"), std::string::npos) << options;
}

TEST_F(PortaldLogins, PagesCarryNoCacheAndHeadHasNoBody)
{
    std::string page = Curl({"-u", "reader:mint"}, base + "/");
    EXPECT_NE(page.find("Cache-control: no-cache\r\n"), std::string::npos) << page;
    EXPECT_NE(page.find("Content-Type: text/html\r\n"), std::string::npos);
    EXPECT_NE(page.find("<html"), std::string::npos);
    std::string robots = Curl({"-u", "reader:mint"}, base + "/robots.txt");
    EXPECT_NE(robots.find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_NE(robots.find("\r\n\r\nUser-agent: *\nDisallow: /\n"), std::string::npos);
    std::string head = Curl({"-u", "reader:mint", "-I"}, base + "/robots.txt");
    EXPECT_EQ(StatusOf(head), 200);
    EXPECT_NE(head.find("Content-Length: 26\r\n"), std::string::npos);
    EXPECT_EQ(head.find("User-agent"), std::string::npos);
}

TEST(QevAuthenticator, PasswordLookupOfTheTwoUsers)
{
    PortaldSettings& s = PortaldCurrentSettings();
    PortaldSettings saved = s;
    QEV_HttpdAuthenticator auth;
    HttpdRequest r("GET", "/");
    char buf[HttpdAuthenticator::kBufferSize];
    EXPECT_TRUE(auth.GetPassword("admin", r, buf));
    EXPECT_STREQ(buf, "Qx7pLm2VwR9sTb4nKc8hZg==");
    EXPECT_TRUE(auth.GetPassword("reader", r, buf));
    EXPECT_STREQ(buf, "mint");
    EXPECT_FALSE(auth.GetPassword("Admin", r, buf));
    auth.GetRealm(r, buf);
    EXPECT_STREQ(buf, "QEV KX9 Administraion");

    s.adminPassword = std::string(48, 'x');  // longer than 47: nobody can log in with it
    EXPECT_FALSE(auth.GetPassword("admin", r, buf));
    s.adminPassword = std::string(47, 'x');
    EXPECT_TRUE(auth.GetPassword("admin", r, buf));
    s.adminPassword.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(auth.GetPassword("admin", r, buf));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QEV_HttpdAuthenticator::() Decoded password is null!?!\n");
    s.readerPassword.clear();
    EXPECT_FALSE(auth.GetPassword("reader", r, buf));
    s = saved;
}

TEST(RootFileHandler, PagesTemplatesAndDirectories)
{
    HttpdRomImageBuilder b;
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<uint8_t> code;
    std::string error;
    ASSERT_TRUE(HttpdCompileTemplate("<b><%= include_file /part.html %></b><%if unknown%>x<%endif%>", &code, &error));
    b.AddFile("/index.html", "text/html", bytes("<p>index</p>"), true);
    b.AddFile("/part.html", "text/html", bytes("part"), true);
    b.AddFile("/firmware.thtm", kHttpdTemplateMime, code, true);
    b.AddFile("/css/main.css", "text/css", bytes("p{}"), false);
    std::vector<uint8_t> img = b.Build(0);
    HttpdMemoryDataSource src(img.data(), img.size());
    HttpdRomFileSystem fs;
    ASSERT_EQ(fs.Mount(&src), 0);
    QEV_InclusiveFileHandler root(&fs, "/", "/");
    ASSERT_NE(root.GateAuthenticator(), nullptr);
    EXPECT_TRUE(root.GateAuthenticator()->Initialized());

    struct Case {
        const char* method;
        const char* target;
        bool taken;
        int status;
        const char* type;
        const char* body;
    };
    const Case cases[] = {
        {"GET", "/", true, 200, "text/html", "<p>index</p>"},
        {"GET", "/index.html?x=1", true, 200, "text/html", "<p>index</p>"},
        {"GET", "/css/main.css", true, 200, "text/css", "p{}"},
        {"HEAD", "/css/main.css", true, 200, "text/css", "p{}"},
        {"GET", "/firmware.thtm", true, 200, "text/html", "<b>part</b>"},
        {"GET", "/css", true, 404, "text/html", nullptr},  // a folder without index.html
        {"GET", "/nothing.html", true, 404, "text/html", nullptr},
        {"POST", "/index.html", false, 200, nullptr, nullptr},  // declined: the server answers 404
    };
    for (const Case& c : cases) {
        HttpdRequest r(c.method, c.target);
        EXPECT_EQ(root.Handle(r), c.taken) << c.target;
        EXPECT_EQ(r.Status(), c.status) << c.target;
        if (c.type) {
            EXPECT_EQ(r.AnswerHeader("Content-Type"), c.type) << c.target;
        }
        if (c.body) {
            EXPECT_EQ(r.AnswerHeader("Cache-control"), "no-cache") << c.target;
            std::string wire = r.Serialize();
            EXPECT_EQ(wire.substr(wire.find("\r\n\r\n") + 4), std::string(c.method) == "HEAD" ? "" : c.body)
                << c.target;
        }
    }
}
