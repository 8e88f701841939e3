// Basic and Digest logins at the gate: published examples, nonce table, stale and replayed
// nonces, undecodable credentials, rights.
#include "platform/clock.h"
#include "platform/httpd/httpd_auth.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TwoUsers : public HttpdAuthenticator {
public:
    bool GetPassword(const char* user, HttpdRequest&, char* password) override
    {
        const char* p = std::string(user) == "Aladdin"  ? "open sesame"
                        : std::string(user) == "Mufasa" ? "Circle Of Life"
                                                        : nullptr;
        if (!p)
            return false;
        std::snprintf(password, kBufferSize, "%s", p);
        return true;
    }
    void GetRealm(HttpdRequest&, char* realm) override { std::snprintf(realm, kBufferSize, "testrealm@host.com"); }
    bool Permits(const std::string& user, HttpdRequest& r) override { return user != "Aladdin" || r.IsMethod("GET"); }
};

HttpdRequest* Req(const char* method, const char* target, std::string authorization)
{
    return new HttpdRequest(method, target, {{"Authorization", std::move(authorization)}});
}

std::string DigestHeader(const std::string& user, const char* password, const char* method, const std::string& uri,
                         const std::string& nonce, const std::string& nc, const char* realm = "testrealm@host.com")
{
    std::string cnonce = "0a4f113b";
    std::string response = HttpdDigestResponse(user, realm, password, method, uri, nonce, nc, cnonce, "auth");
    return "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" + uri +
           "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\", response=\"" + response + "\", opaque=\"x\"";
}

}  // namespace

TEST(Digest, Rfc2617ExampleResponse)
{
    EXPECT_EQ(HttpdDigestResponse("Mufasa", "testrealm@host.com", "Circle Of Life", "GET", "/dir/index.html",
                                  "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", "auth"),
              "6629fae49393a05397450978507c4ef1");
}

TEST(Basic, Rfc7617ExampleAndBadCredentials)
{
    TwoUsers auth;
    auth.Init();
    struct Case {
        const char* header;
        bool passes;
        int status;  // status already answered when it does not pass (200: none)
    };
    const Case cases[] = {
        {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", true, 200},   // Aladdin:open sesame
        {"basic QWxhZGRpbjpvcGVuIHNlc2FtZQ", true, 200},     // scheme in any case, no padding
        {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZg==", false, 200},  // one character off: ...sesamf
        {"Basic QWxhZGRpbjpvcGVuIHNlc2Ft", false, 200},      // password cut
        {"Basic TXVmYXNhOm9wZW4gc2VzYW1l", false, 200},      // Mufasa with Aladdin's password
        {"Basic Qm9iOm9wZW4gc2VzYW1l", false, 200},          // Bob: unknown user
        {"Basic !!!notbase64", false, 500},
        {"Basic QWxhZGRpbg==", false, 500},  // no ':' in "Aladdin"
        {"Bearer abc", false, 200},
        {"", false, 200},
        // A NUL byte in the decoded text: never a pass, wherever it stands.
        {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQBqdW5r", false, 200},  // Aladdin:open sesame\0junk
        {"Basic QWxhZGRpbgA6b3BlbiBzZXNhbWU=", false, 200},      // Aladdin\0:open sesame
        {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQA=", false, 200},      // Aladdin:open sesame\0
    };
    for (const Case& c : cases) {
        std::unique_ptr<HttpdRequest> r(Req("GET", "/", c.header));
        EXPECT_EQ(auth.Authenticate(*r), c.passes) << c.header;
        EXPECT_EQ(r->Status(), c.status) << c.header;
        if (c.passes) {
            EXPECT_EQ(r->User(), "Aladdin");
        }
    }
    // Rights: Aladdin may only GET.
    std::unique_ptr<HttpdRequest> post(Req("POST", "/", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="));
    EXPECT_FALSE(auth.Authenticate(*post));
    EXPECT_EQ(post->Status(), 403);
}

TEST(Challenge, BothSchemesBasicFirst)
{
    TwoUsers auth;
    auth.Init();
    HttpdRequest r("GET", "/");
    EXPECT_FALSE(auth.Authenticate(r));
    auth.NotAuthorized(r);
    std::string wire = r.Serialize();
    const std::string head =
        "HTTP/1.1 401 Unauthorized\r\n"
        "WWW-Authenticate: Basic realm=\"testrealm@host.com\"\r\n"
        "WWW-Authenticate: Digest realm=\"testrealm@host.com\", nonce=\"";
    ASSERT_EQ(wire.substr(0, head.size()), head) << wire;
    std::string nonce = wire.substr(head.size(), 32);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(wire.substr(head.size() + 32, 32), "\", algorithm=\"MD5\", qop=\"auth\"\r\n");
}

TEST(Digest, NonceCountsUriAndExpiry)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    TwoUsers auth;
    auth.Init();
    const std::string nonce = auth.NewNonce();
    auto login = [&](const char* method, const char* target, const std::string& header) {
        std::unique_ptr<HttpdRequest> r(Req(method, target, header));
        bool ok = auth.Authenticate(*r);
        return std::make_pair(ok, r->StaleNonce());
    };
    const std::string uri = "/values?eParamID_SysName";
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000001")),
              std::make_pair(true, false));
    // The same nonce count again is a replay; a higher one passes, and so does a lower one not
    // used yet (a browser's concurrent requests arrive in any order), but only once.
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000001")).first,
              false);
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000003")).first,
              true);
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000002")).first,
              true);
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000002")).first,
              false);
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000003")).first,
              false);
    // The answer must be for this request's target, this realm, this password and a known user.
    EXPECT_FALSE(login("GET", "/values?eParamID_IPAddress",
                       DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000004"))
                     .first);
    EXPECT_FALSE(
        login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle of Life", "GET", uri, nonce, "00000005")).first);
    EXPECT_FALSE(
        login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000006", "other"))
            .first);
    EXPECT_FALSE(
        login("GET", uri.c_str(), DigestHeader("Simba", "Circle Of Life", "GET", uri, nonce, "00000007")).first);
    EXPECT_FALSE(
        login("POST", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000008")).first);
    // A count not used yet passes however far behind the highest it arrives, once.
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000050")).first,
              true);
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "0000000a")).first,
              true);
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "0000000a")).first,
              false);
    EXPECT_EQ(login("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000012")).first,
              true);
    // A nonce the table never gave (one from before a restart) is stale when the answer is right.
    EXPECT_EQ(
        login("GET", uri.c_str(),
              DigestHeader("Mufasa", "Circle Of Life", "GET", uri, "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001")),
        std::make_pair(false, true));
    // After its lifetime the nonce is stale, and the challenge says so.
    clock.Advance((HttpdAuthenticator::kNonceLifetimeMs + 1) * 1000000ull);
    std::unique_ptr<HttpdRequest> r(
        Req("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, "00000009")));
    EXPECT_FALSE(auth.Authenticate(*r));
    EXPECT_TRUE(r->StaleNonce());
    auth.NotAuthorized(*r);
    EXPECT_NE(r->Serialize().find(", stale=\"true\", algorithm=\"MD5\", qop=\"auth\"\r\n"), std::string::npos);
    plat::SetClock(nullptr);
}

TEST(Digest, LateCountsPassOnceAndTheWindowIsBounded)
{
    TwoUsers auth;
    auth.Init();
    const std::string nonce = auth.NewNonce();
    const std::string uri = "/index.html";
    auto login = [&](uint32_t count) {
        char nc[9];
        std::snprintf(nc, sizeof nc, "%08x", count);
        std::unique_ptr<HttpdRequest> r(
            Req("GET", uri.c_str(), DigestHeader("Mufasa", "Circle Of Life", "GET", uri, nonce, nc)));
        return auth.Authenticate(*r);
    };
    // Four connections sharing the nonce, one of them far behind the others: every count
    // passes once, in whatever order, and none a second time.
    std::vector<uint32_t> order;
    for (uint32_t c = 1; c <= 4000; ++c)
        if (c % 4 != 0)
            order.push_back(c);
    for (uint32_t c = 4; c <= 4000; c += 4)
        order.push_back(c);
    for (uint32_t c : order)
        ASSERT_TRUE(login(c)) << c;
    for (uint32_t c : {1u, 4u, 2000u, 3999u, 4000u})
        EXPECT_FALSE(login(c)) << c;
    // A count beyond the window moves it: counts that fall out of it are refused from then on,
    // unused or not; the newest ones still pass once.
    EXPECT_TRUE(login(4001));
    EXPECT_TRUE(login(4002 + HttpdAuthenticator::kMaxCountWindow));
    EXPECT_FALSE(login(4003));
    EXPECT_TRUE(login(4100 + 64));
    EXPECT_FALSE(login(4100 + 64));
    EXPECT_TRUE(login(0xffffffffu));  // the largest count moves it at once, without a walk
    EXPECT_FALSE(login(0xffffffffu));
}

TEST(Digest, MalformedHeadersAndTheBoundedTable)
{
    TwoUsers auth;
    auth.Init();
    for (const char* bad : {"Digest username=\"Mufasa", "Digest =x", "Digest username"}) {
        std::unique_ptr<HttpdRequest> r(Req("GET", "/", bad));
        EXPECT_FALSE(auth.Authenticate(*r)) << bad;
        EXPECT_EQ(r->Status(), 500) << bad;
    }
    // Missing fields, another algorithm or no qop: refused without an error page.
    for (const char* bad :
         {"Digest username=\"Mufasa\"",
          "Digest username=Mufasa, realm=x, nonce=y, uri=/, response=z, qop=auth-int, nc=00000001, cnonce=c"}) {
        std::unique_ptr<HttpdRequest> r(Req("GET", "/", bad));
        EXPECT_FALSE(auth.Authenticate(*r)) << bad;
        EXPECT_EQ(r->Status(), 200) << bad;
    }
    // The table keeps at most its size: the oldest nonce goes first.
    const std::string first = auth.NewNonce();
    for (size_t i = 0; i < HttpdAuthenticator::kMaxNonces; ++i)
        auth.NewNonce();
    std::unique_ptr<HttpdRequest> r(
        Req("GET", "/", DigestHeader("Mufasa", "Circle Of Life", "GET", "/", first, "00000001")));
    EXPECT_FALSE(auth.Authenticate(*r));
    EXPECT_TRUE(r->StaleNonce());
}

TEST(SecretEqual, ComparesWholeTexts)
{
    EXPECT_TRUE(HttpdSecretEqual("mint", "mint"));
    EXPECT_FALSE(HttpdSecretEqual("mint", "mints"));
    EXPECT_FALSE(HttpdSecretEqual("mints", "mint"));
    EXPECT_FALSE(HttpdSecretEqual("mint", "Mint"));
    EXPECT_FALSE(HttpdSecretEqual("", "x"));
    EXPECT_TRUE(HttpdSecretEqual("", ""));
    // Lengths count, bytes after a NUL too.
    EXPECT_FALSE(HttpdSecretEqual(std::string("mint\0x", 6), "mint"));
    EXPECT_FALSE(HttpdSecretEqual(std::string("mint\0x", 6), std::string("mint\0y", 6)));
    EXPECT_TRUE(HttpdSecretEqual(std::string("mint\0x", 6), std::string("mint\0x", 6)));
}
