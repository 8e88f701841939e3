// The server: dispatch order, the gate, answers, the form and multipart readers, and the real
// transport on a free loopback port.
#include "platform/httpd/httpd.h"
#include "platform/httpd/httpd_auth.h"
#include "platform/httpd/httpd_multipart.h"

#include "tests/support/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <new>
#include <random>
#include <stdexcept>

namespace {

// Takes every request under its prefix and names itself in the body; declines when asked to.
class NameHandler : public HttpdHandler {
public:
    // With decline set, the handler refuses even requests under its own prefix.
    NameHandler(const char* prefix, bool decline = false) : HttpdHandler(prefix), _decline(decline) {}
    bool Handle(HttpdRequest& r) override
    {
        if (!IsMe(r) || _decline)
            return false;
        r.AddHeader("Content-Type", "text/plain");
        r.Printf("%s", Prefix().c_str());
        return true;
    }

private:
    bool _decline;
};

std::string Answer(Httpd& server, HttpdRequest& r)
{
    server.Dispatch(r);
    return r.Body();
}

std::vector<std::string> Prefixes(const Httpd& s)
{
    std::vector<std::string> out;
    // Handlers() gives the order in which the server tries the handlers.
    for (HttpdHandler* h : s.Handlers())
        out.push_back(h->Prefix());
    return out;
}

}  // namespace

TEST(Dispatch, LongestPrefixFirstTiesInInstallationOrder)
{
    // Prefix lengths are 8 for /options, /bitfile and /network, 7 for /values and /config, 5 for
    // /snmp and /nubs, and 1 for "/". The expected list is those groups in that order, each group
    // in installation order.
    const std::vector<std::string> order = {"/options", "/values", "/bitfile", "/",
                                            "/network", "/snmp",   "/nubs",    "/config"};
    std::vector<std::unique_ptr<NameHandler>> handlers;
    for (const auto& p : order)
        handlers.push_back(std::make_unique<NameHandler>(p.c_str()));
    Httpd server("QEV KX9", 0);
    for (auto& h : handlers)
        ASSERT_TRUE(server.Install(h.get()));
    EXPECT_EQ(Prefixes(server), (std::vector<std::string>{"/options", "/bitfile", "/network", "/values", "/config",
                                                          "/snmp", "/nubs", "/"}));

    // Any installation order gives the same lengths in front; equal lengths keep their order.
    std::mt19937 rng(3);
    // Twenty shuffled installation orders; the expected list is a stable sort by descending length
    // of the same order.
    for (int round = 0; round < 20; ++round) {
        std::vector<NameHandler*> shuffled;
        for (auto& h : handlers)
            shuffled.push_back(h.get());
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        Httpd s("QEV KX9", 0);
        for (NameHandler* h : shuffled)
            s.Install(h);
        std::vector<std::string> expected;
        for (NameHandler* h : shuffled)
            expected.push_back(h->Prefix());
        std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.size() > b.size(); });
        EXPECT_EQ(Prefixes(s), expected);
    }

    // Matching is by characters, not path segments: "/optionsX" and "/network.html" go to the
    // shorter prefixes. The target is cleaned and percent-decoded before matching, and "/nub" is
    // too short for "/nubs", so it goes to "/".
    const std::pair<const char*, const char*> routes[] = {
        {"/optionsX", "/options"},
        {"/options?eParamID_Remote", "/options"},
        {"/network.html", "/network"},
        {"/values/../config", "/config"},
        {"/%63onfig", "/config"},
        {"/index.html", "/"},
        {"/nub", "/"},
    };
    for (auto [target, handler] : routes) {
        HttpdRequest r("GET", target);
        EXPECT_EQ(Answer(server, r), handler) << target;
    }
}

TEST(Dispatch, DeclinedRequestsFallThroughTo404)
{
    // Both handlers decline, so no handler takes the request and the server's own 404 page is the
    // answer.
    NameHandler network("/network", true), root("/", true);
    Httpd server("QEV KX9", 0);
    server.Install(&root);
    server.Install(&network);
    HttpdRequest r("GET", "/network.html");
    server.Dispatch(r);
    EXPECT_EQ(r.Status(), 404);
    EXPECT_NE(r.Body().find("404 Not Found"), std::string::npos);

    // A handler that wrote an answer has taken the request, whatever it returned.
    struct WritesAndDeclines : HttpdHandler {
        WritesAndDeclines() : HttpdHandler("/") {}
        // The written body counts as an answer, so the status stays 200 instead of becoming 404.
        bool Handle(HttpdRequest& r) override
        {
            r.Write("mine");
            return false;
        }
    } writer;
    Httpd s2("QEV KX9", 0);
    s2.Install(&writer);
    HttpdRequest r2("GET", "/x");
    EXPECT_EQ(Answer(s2, r2), "mine");
    EXPECT_EQ(r2.Status(), 200);
}

TEST(Gate, EveryRequestPassesItAndForeignPostsAreRefused)
{
    struct Gatekeeper : NameHandler {
        struct Auth : HttpdAuthenticator {
            // Only user "u" is known; its password is written into pw bounded by kBufferSize, and
            // any other user gets false, which ends in 401.
            bool GetPassword(const char* user, HttpdRequest&, char* pw) override
            {
                if (std::string(user) != "u")
                    return false;
                std::snprintf(pw, kBufferSize, "p");
                return true;
            }
        } auth;
        // Init is called before the authenticator is used by the gate.
        Gatekeeper() : NameHandler("/") { auth.Init(); }
        // The root handler supplies the authenticator, and the cases show that requests routed to
        // /options are checked by it too.
        HttpdAuthenticator* GateAuthenticator() override { return &auth; }
    } root;
    NameHandler options("/options");
    Httpd server("QEV KX9", 0);
    server.Install(&options);
    server.Install(&root);
    const std::string login = "Basic dTpw";  // u:p
    struct Case {
        const char* method;
        const char* target;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    };
    // Credentials are checked first. For a POST, Origin, or Referer when Origin is absent, must
    // name the Host exactly, with scheme, host and port; scheme case is ignored and port 80 equals
    // no port. Without a Host an Origin is refused, and a POST with neither header passes.
    // Sec-Fetch-Site must agree as well: cross-site or same-site refuses even with a matching
    // Origin, while same-origin or none passes. PUT is checked like POST.
    const Case cases[] = {
        {"GET", "/options", {}, 401},
        {"GET", "/options", {{"Authorization", "Basic dTpx"}}, 401},
        {"GET", "/options", {{"Authorization", login}}, 200},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Origin", "http://10.0.0.5"}}, 200},
        {"POST",
         "/options",
         {{"Authorization", login}, {"Host", "10.0.0.5:8080"}, {"Origin", "http://10.0.0.5:8080"}},
         200},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}}, 200},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Origin", "http://evil.example"}}, 403},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Origin", "http://10.0.0.5.evil"}}, 403},
        {"POST", "/options", {{"Authorization", login}, {"Origin", "http://10.0.0.5"}}, 403},
        // "null" is the origin a browser sends for a post of another site redirected here, or
        // from a sandboxed frame; another scheme or port is another site too.
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Origin", "null"}}, 403},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Origin", "https://10.0.0.5"}}, 403},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Origin", "http://10.0.0.5:8080"}}, 403},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5:80"}, {"Origin", "HTTP://10.0.0.5"}}, 200},
        // Without "Origin", "Referer" names the sender's site.
        {"POST",
         "/options",
         {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Referer", "http://10.0.0.5/avio.html"}},
         200},
        {"POST",
         "/options",
         {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Referer", "http://127.0.0.2:8080/x.html"}},
         403},
        {"POST",
         "/options",
         {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Referer", "http://10.0.0.5.evil/"}},
         403},
        // Fetch metadata, sent also where neither "Origin" nor "Referer" is: only this origin
        // and the user's own navigation pass.
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Sec-Fetch-Site", "same-site"}}, 403},
        {"POST",
         "/options",
         {{"Authorization", login},
          {"Host", "10.0.0.5"},
          {"Origin", "http://10.0.0.5"},
          {"Sec-Fetch-Site", "cross-site"}},
         403},
        {"POST",
         "/options",
         {{"Authorization", login},
          {"Host", "10.0.0.5"},
          {"Origin", "http://10.0.0.5"},
          {"Sec-Fetch-Site", "same-origin"}},
         200},
        {"POST", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Sec-Fetch-Site", "none"}}, 200},
        {"POST",
         "/options",
         {{"Authorization", login},
          {"Host", "10.0.0.5"},
          {"Origin", "http://evil.example"},
          {"Sec-Fetch-Site", "same-origin"}},
         403},
        {"PUT", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Origin", "null"}}, 403},
        // Reading is not refused: the handlers of GETs that change the unit refuse those.
        {"GET", "/options", {{"Authorization", login}, {"Host", "10.0.0.5"}, {"Origin", "null"}}, 200},
    };
    for (const Case& c : cases) {
        HttpdRequest r(c.method, c.target, c.headers);
        server.Dispatch(r);
        // The failure message shows the method and the header count, since several cases share the
        // same target.
        EXPECT_EQ(r.Status(), c.status) << c.method << " " << c.headers.size();
    }
}

TEST(Trace, OnlyWhenSwitchedOn)
{
    // The first trace comes before tracing is on and must not appear; each printed trace ends with
    // a newline.
    testing::internal::CaptureStderr();
    HttpdTrace("QEV_DeviceConfigHandler(): %s", "Handle");
    HttpdSetTrace(true);
    HttpdTrace("QEV_DeviceConfigHandler(): %s", "GET");
    // Tracing is switched off again so later tests print nothing.
    HttpdSetTrace(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QEV_DeviceConfigHandler(): GET\n");
}

TEST(Answers, StatusPagesRedirectsHeadersAndHead)
{
    HttpdRequest r("GET", "/", {{"Host", "10.0.0.5"}});
    r.AddHeader("Cache-Control", "no-cache");
    r.AddHeader("X-Bad", "a\r\nSet-Cookie: x=1");  // a header that would split the answer is dropped
    r.Printf("var x = %d;\n", 5);
    // The X-Bad header is dropped, and Content-Length is computed from the body: "var x = 5;\n" is
    // 11 bytes.
    EXPECT_EQ(r.Serialize(), "HTTP/1.1 200 OK\r\nCache-Control: no-cache\r\nContent-Length: 11\r\n\r\nvar x = 5;\n");

    HttpdRequest head("HEAD", "/");
    static const char kFile[] = "0123456789";
    head.WriteStatic(kFile, 10);
    head.SetLastReq();
    // For HEAD, Content-Length still gives the 10 bytes of the file, but no body follows;
    // SetLastReq adds "Connection: close".
    EXPECT_EQ(head.Serialize(), "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");

    // A path on this server is kept. An absolute URL is kept only when its host equals the
    // request's Host. Protocol-relative targets, CR LF in the target, other schemes and empty
    // targets all become "/".
    const std::pair<const char*, const char*> redirects[] = {
        {"/firmware_confirm.thtm", "/firmware_confirm.thtm"},
        {"http://10.0.0.5/misc.html", "http://10.0.0.5/misc.html"},  // the Referer of a page of this unit
        {"http://evil.example/misc.html", "/"},
        {"//evil.example/", "/"},
        {"/x\r\nSet-Cookie: a=b", "/"},
        {"javascript:alert(1)", "/"},
        {"", "/"},
    };
    for (auto [to, location] : redirects) {
        HttpdRequest rr("POST", "/config", {{"Host", "10.0.0.5"}});
        rr.Redirect(to);
        EXPECT_EQ(rr.Status(), 302) << to;
        EXPECT_EQ(rr.AnswerHeader("Location"), location) << to;
    }
    HttpdRequest rh("POST", "/network/update");
    rh.RedirectToHost("192.168.1.20", "/network.html");
    EXPECT_EQ(rh.AnswerHeader("Location"), "http://192.168.1.20/network.html");
    HttpdRequest bad("POST", "/network/update");
    bad.RedirectToHost("1.2.3.4/\r\nX: y", "/network.html");
    EXPECT_EQ(bad.AnswerHeader("Location"), "/");

    // A status page is final: what the handler writes after it is dropped.
    HttpdRequest s("GET", "/");
    s.SendStatus(417);
    s.Write("more");
    s.SetStatus(200);
    // After SendStatus, both the later SetStatus and the later Write are ignored.
    EXPECT_EQ(s.Status(), 417);
    EXPECT_EQ(s.Body().find("more"), std::string::npos);
}

TEST(FormReader, UrlencodedBodiesOnlyAndNoneTooLarge)
{
    // The charset parameter after the media type is accepted.
    const char* form = "application/x-www-form-urlencoded; charset=UTF-8";
    HttpdFields f;
    HttpdRequest ok("POST", "/values?x", {{"Content-type", form}}, "paramName=eParamID_SysName&newValue=KX9+one");
    // Only the body is read: the "x" in the query adds no field.
    EXPECT_EQ(ok.ReadForm(&f), 2u);
    EXPECT_EQ(*HttpdFindField(f, "newValue"), "KX9 one");

    HttpdRequest other("POST", "/values", {{"Content-type", "text/plain"}}, "a=1");
    EXPECT_EQ(other.ReadForm(&f), 0u);
    // Another content type yields no fields and no answer, so the handler can still answer itself.
    EXPECT_FALSE(other.Answered());

    // A declared length one byte over 64 KiB is refused before the body is read; the answer is
    // 413, and the connection is marked to close.
    HttpdRequest big("POST", "/values", {{"Content-type", form}, {"Content-Length", "65537"}}, "a=1");
    EXPECT_EQ(big.ReadForm(&f), 0u);
    EXPECT_EQ(big.Status(), 413);
    EXPECT_TRUE(big.LastReq());

    // Ten bytes are declared but only three are there, so no fields are returned.
    HttpdRequest shortBody("POST", "/values", {{"Content-type", form}, {"Content-Length", "10"}}, "a=1");
    EXPECT_EQ(shortBody.ReadForm(&f), 0u);
}

TEST(Multipart, PartsReachTheirDestinations)
{
    // Records each part as "field|file" and appends its data to the last entry, which relies on
    // every write following an OpenDestination.
    struct Collect : HttpdMultipartCgiParser {
        using HttpdMultipartCgiParser::HttpdMultipartCgiParser;
        std::vector<std::pair<std::string, std::string>> parts;
        bool OpenDestination(const std::string& field, const std::string& file) override
        {
            parts.emplace_back(field + "|" + file, "");
            return true;
        }
        bool WriteToDestination(const void* d, size_t n) override
        {
            parts.back().second.append(static_cast<const char*>(d), n);
            return true;
        }
    };
    // The file holds a CR LF line that starts with "--" but is not the boundary; it must come
    // through as data.
    std::string file(10000, 'x');
    file += "\r\n--not the boundary\r\n";
    const std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"new_bitfile\"; filename=\"kx9.bit\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        file + "\r\n--XyZ--\r\n";
    HttpdRequest r("POST", "/bitfile/upload", {{"Content-type", "multipart/form-data; boundary=XyZ"}}, body);
    Collect c(r);
    ASSERT_EQ(c.Parse(), HTTPD_OK);
    ASSERT_EQ(c.parts.size(), 2u);
    // A part without a file name is opened with an empty file name.
    EXPECT_EQ(c.parts[0], std::make_pair(std::string("note|"), std::string("hello")));
    EXPECT_EQ(c.parts[1].first, "new_bitfile|kx9.bit");
    EXPECT_EQ(c.parts[1].second, file);

    HttpdRequest noBoundary("POST", "/", {{"Content-type", "multipart/form-data"}}, body);
    // No boundary parameter gives HTTPD_ERR_FORMAT, a body cut at 200 bytes gives
    // HTTPD_ERR_CLOSED, and a quoted boundary that appears nowhere in the body gives
    // HTTPD_ERR_FORMAT.
    EXPECT_EQ(Collect(noBoundary).Parse(), HTTPD_ERR_FORMAT);
    HttpdRequest cut("POST", "/", {{"Content-type", "multipart/form-data; boundary=XyZ"}}, body.substr(0, 200));
    EXPECT_EQ(Collect(cut).Parse(), HTTPD_ERR_CLOSED);
    HttpdRequest wrong("POST", "/", {{"Content-type", "multipart/form-data; boundary=\"Other\""}}, body);
    EXPECT_EQ(Collect(wrong).Parse(), HTTPD_ERR_FORMAT);
}

namespace {

int Connect(uint16_t port) { return kx9test::ConnectLoopback(port, 5); }

// Sends the text and reads until the server closes the connection.
std::string Exchange(uint16_t port, const std::string& text)
{
    int fd = Connect(port);
    if (fd < 0)
        return "(no connection)";
    (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[4096];
    ssize_t n;
    // The loop ends only when the server closes the connection or recv fails, so each request sent
    // must end with the server closing.
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

// Answers /big with a large body; /read reads the body with a short wait; /fail and /nomem fail
// after writing some of the answer, the second as when memory runs out.
class BigHandler : public HttpdHandler {
public:
    BigHandler() : HttpdHandler("/") {}
    // "half" is written before each throw so the tests can check that a partial answer never
    // reaches the client.
    bool Handle(HttpdRequest& r) override
    {
        if (r.Path() == "/fail" || r.Path() == "/nomem") {
            r.Write("half");
            if (r.Path() == "/fail")
                throw std::runtime_error("no way");
            throw std::bad_alloc();
        }
        if (r.Path() == "/read") {
            char buf[16];
            // The body is the number ReadN returned after waiting at most 300 ms for the 16 bytes.
            r.Printf("%d", r.ReadN(buf, sizeof buf, 300));
            return true;
        }
        r.Write(std::string(r.Path() == "/big" ? 4 << 20 : 5, 'b'));
        return true;
    }
};

}  // namespace

TEST(Transport, EveryRequestTargetFormGetsAStatus)
{
    // Init comes before any server is started.
    ASSERT_EQ(HttpdOpSys::Init(), 0);
    BigHandler handler;
    Httpd server("QEV KX9", 0);
    server.SetThreads(2);
    ASSERT_TRUE(server.Install(&handler));
    // The option list ends with an empty string, and port 0 lets the system pick a free port, read
    // back with Port().
    const char* options[] = {"bind:127.0.0.1", ""};
    ASSERT_TRUE(server.Start(options));
    const std::string port = std::to_string(server.Port());
    struct Case {
        std::string request;
        std::string answerStart;
    };
    const Case cases[] = {
        // The absolute form for this server is served like the path alone.
        {"GET http://127.0.0.1:" + port + "/a HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nbbbbb"},
        {"GET http://localhost:" + port + "/a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
        // Another host, another port: not this server's to serve.
        {"GET http://example.com:" + port + "/a HTTP/1.1\r\nHost: example.com\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"GET http://127.0.0.1:1/a HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"GET http://127.0.0.1/a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        // "*": the allowed methods for OPTIONS, 400 for any other method.
        {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 200 OK\r\nAllow: GET, HEAD, POST, OPTIONS\r\nContent-Length: 0\r\n"},
        {"GET * HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
    };
    for (const Case& c : cases) {
        // Each case opens its own connection, and the request is read until the server closes it.
        std::string answer = Exchange(server.Port(), c.request);
        EXPECT_EQ(answer.substr(0, c.answerStart.size()), c.answerStart) << c.request << "\n" << answer;
    }
    server.Stop();
}

TEST(Transport, AFailedRequestIsAnswered500AndOneThatRanOutOfMemory503AndTheServerGoesOn)
{
    ASSERT_EQ(HttpdOpSys::Init(), 0);
    BigHandler handler;
    Httpd server("QEV KX9", 0);
    server.SetThreads(8);
    ASSERT_TRUE(server.Install(&handler));
    const char* options[] = {"bind:127.0.0.1", ""};
    ASSERT_TRUE(server.Start(options));
    struct Case {
        const char* target;
        std::string answerStart;
    };
    const Case cases[] = {
        {"/fail", "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: "},
        // Memory may be there again for the next try: not to be kept.
        {"/nomem",
         "HTTP/1.1 503 Service Unavailable\r\nCache-Control: no-cache\r\nContent-Type: text/html\r\nContent-Length: "},
        {"/a", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nbbbbbHTTP/1.1 200 OK\r\n"},
    };
    for (const Case& c : cases) {
        // Two requests on one connection: a failed one closes it.
        std::string answer = Exchange(server.Port(), std::string("GET ") + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n" +
                                                         "GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // For "/a" both answers must follow each other on the one connection.
        EXPECT_EQ(answer.substr(0, c.answerStart.size()), c.answerStart) << c.target << "\n" << answer;
        // The "half" written before the throw is discarded, not sent ahead of the error page.
        EXPECT_EQ(answer.find("half"), std::string::npos) << answer;
        if (c.target != std::string("/a")) {
            // After a failed request the second request gets no answer, because the connection is
            // closed.
            EXPECT_EQ(answer.find("HTTP/1.1 200 OK"), std::string::npos) << answer;
        }
    }
    server.Stop();
}

TEST(Transport, DoesNotStartWithoutRoomToServeOnceThePoolRuns)
{
    ASSERT_EQ(HttpdOpSys::Init(), 0);
    BigHandler handler;
    Httpd server("QEV KX9", 0);
    server.SetThreads(4);
    ASSERT_TRUE(server.Install(&handler));
    // More address space than a process has: as under a limit (ulimit -v) that the pool leaves
    // less than the reserve of.
    server.SetReserveBytes(size_t(1) << 50);
    const char* options[] = {"bind:127.0.0.1", ""};
    EXPECT_FALSE(server.Start(options));
    EXPECT_EQ(server.StartError(),
              "after the 4 request threads started, 1073741824 MiB of address space for serving requests could not be "
              "had");
    // A failed start leaves the server stopped, which is why the same object can be started again
    // below.
    EXPECT_FALSE(server.Running());
    // Stopped, not left running: it starts again with the reserve that fits.
    server.SetReserveBytes(Httpd::kServeReserve);
    ASSERT_TRUE(server.Start(options));
    EXPECT_EQ(Exchange(server.Port(), "GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
    server.Stop();
}

TEST(Transport, ServesOnAFreeLoopbackPortAndSurvivesDroppedClients)
{
    ASSERT_EQ(HttpdOpSys::Init(), 0);
    BigHandler handler;
    Httpd server("QEV KX9", 0);
    server.SetThreads(4);
    // The 300 ms timeout applies to the /read requests below.
    server.SetReadTimeoutMs(300);
    ASSERT_TRUE(server.Install(&handler));
    const char* options[] = {"bind:127.0.0.1", ""};
    ASSERT_TRUE(server.Start(options));
    ASSERT_NE(server.Port(), 0);
    // Install is refused while the server runs and accepted again after Stop, as the last line
    // checks.
    EXPECT_FALSE(server.Install(&handler));  // no installation on a running server

    // Two requests on one connection (keep-alive), the second HEAD.
    std::string two = Exchange(
        server.Port(), "GET /a HTTP/1.1\r\nHost: x\r\n\r\nHEAD /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The first answer keeps the connection open because no "Connection: close" was sent; the HEAD
    // answer has Content-Length 5 and no body.
    EXPECT_EQ(two,
              "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nbbbbb"
              "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");

    // Clients that go away in the middle of a large answer end nothing.
    for (int i = 0; i < 8; ++i) {
        int fd = Connect(server.Port());
        ASSERT_GE(fd, 0);
        std::string req = "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
        (void)!send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        char buf[100];
        (void)!recv(fd, buf, sizeof buf, 0);
        // Lingering on with a timeout of 0 makes close send a reset.
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);  // reset, not a clean close
        close(fd);
    }
    // A body that never comes: the timed read reports a timeout.
    std::string timed =
        Exchange(server.Port(), "POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\nConnection: close\r\n\r\nabc");
    // The body is ReadN's return value: 3 here, where the client just stops sending, and 5 below,
    // where the client shuts down its sending side.
    EXPECT_NE(timed.find("\r\n\r\n3"), std::string::npos) << timed;
    // A body cut by the client: the connection closed.
    int fd = Connect(server.Port());
    std::string cut = "POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\nabc";
    (void)!send(fd, cut.data(), cut.size(), MSG_NOSIGNAL);
    // Shutting down only the sending side lets the server see the end of the body while the client
    // can still read the answer.
    shutdown(fd, SHUT_WR);
    std::string answer;
    char buf[512];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
        answer.append(buf, static_cast<size_t>(n));
    close(fd);
    EXPECT_NE(answer.find("\r\n\r\n5"), std::string::npos) << answer;

    EXPECT_EQ(Exchange(server.Port(), "GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");

    // The port is taken now: a second server cannot start; a bad bind address neither.
    Httpd second("QEV KX9", server.Port());
    EXPECT_FALSE(second.Start(options));
    Httpd third("QEV KX9", 0);
    const char* bad[] = {"bind:300.1.1.1", ""};
    EXPECT_FALSE(third.Start(bad));
    server.Stop();
    EXPECT_FALSE(server.Running());
    EXPECT_TRUE(server.Install(&handler));
}
