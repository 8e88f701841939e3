/*
 * Checks HTTP Basic and Digest credentials for the server's gate and issues the Digest challenges.
 * Authenticate reads the Authorization header, passes it to CheckBasic or CheckDigest, then asks
 * Permits about the named user; NotAuthorized answers 401 with both challenges and a fresh nonce.
 * Issued nonces live in a map, with a queue in issue order that bounds their number and age, all
 * under _lock. UseNonce records, for each nonce, which nc counts have been spent, in a bit window
 * that slides forward. The base GetPassword, GetRealm and Permits know no passwords, name the
 * realm "Httpd" and permit every user.
 */
#include "platform/httpd/httpd_auth.h"

#include "platform/clock.h"
#include "platform/httpd/md5_hex.h"

#include <sys/random.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Clears a text that held a secret, in a way the compiler keeps.
void Wipe(std::string* s)
{
    // explicit_bzero is skipped on an empty text; the clear afterwards leaves the string empty
    // either way.
    if (!s->empty())
        explicit_bzero(s->data(), s->size());
    s->clear();
}

// Maps the standard base64 alphabet to 0..63; -1 marks a character outside it, which makes the
// whole decode fail.
int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict base64 (padding optional); false on any other character.
bool Base64Decode(std::string_view in, std::string* out)
{
    // Trailing blanks and then every trailing '=' are dropped, so padding is accepted in any
    // amount rather than checked.
    while (!in.empty() && (in.back() == ' ' || in.back() == '\t'))
        in.remove_suffix(1);
    while (!in.empty() && in.back() == '=')
        in.remove_suffix(1);
    // One leftover character carries only 6 bits, less than a byte, so no valid encoding leaves
    // it. Example: "QQ" gives 12 bits, 010000 010000, and emits one byte 0x41; the last 4 bits are
    // dropped.
    if (in.size() % 4 == 1)
        return false;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        int v = Base64Value(c);
        if (v < 0)
            return false;
        // Older bits shift out of the 32-bit accumulator harmlessly, because only the newest 8
        // complete bits are ever read.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

// Parses the parameters of a Digest header: name=token or name="quoted", comma separated.
bool ParseDigestParams(const char* text, std::vector<std::pair<std::string, std::string>>* out)
{
    const char* p = text;
    for (;;) {
        // Separators are skipped before each pair, so leading, doubled and trailing commas are
        // tolerated.
        while (*p == ' ' || *p == '\t' || *p == ',')
            ++p;
        if (!*p)
            return true;
        const char* name = p;
        while (*p && *p != '=' && *p != ' ' && *p != ',')
            ++p;
        std::string key(name, static_cast<size_t>(p - name));
        while (*p == ' ')
            ++p;
        if (*p != '=' || key.empty())
            return false;
        ++p;
        while (*p == ' ')
            ++p;
        std::string value;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') {
                // A backslash keeps the next character literally; a backslash at the very end
                // stays in the value and the missing closing quote then fails the parse.
                if (*p == '\\' && p[1])
                    ++p;
                value.push_back(*p++);
            }
            if (*p != '"')
                return false;
            ++p;
        } else {
            while (*p && *p != ',' && *p != ' ')
                value.push_back(*p++);
        }
        // Caps each value at 1024 bytes; the count is checked before the push, so at most 33 pairs
        // are stored.
        if (value.size() > 1024 || out->size() > 32)
            return false;
        out->emplace_back(std::move(key), std::move(value));
    }
}

// Names match without regard to case, and with duplicate names the first one wins.
const std::string* Param(const std::vector<std::pair<std::string, std::string>>& params, const char* name)
{
    for (const auto& p : params)
        if (strcasecmp(p.first.c_str(), name) == 0)
            return &p.second;
    return nullptr;
}

}  // namespace

// The Digest answer for qop "auth": MD5 of HA1, nonce, nc, cnonce, qop and HA2, where HA1 hashes
// user:realm:password and HA2 hashes method:uri. The texts holding the password or HA1 are wiped.
std::string HttpdDigestResponse(const std::string& user, const std::string& realm, const char* password,
                                const char* method, const std::string& uri, const std::string& nonce,
                                const std::string& nc, const std::string& cnonce, const std::string& qop)
{
    std::string a1 = user + ":" + realm + ":" + password;
    std::string ha1 = HttpdMD5Hex(a1);
    Wipe(&a1);
    std::string ha2 = HttpdMD5Hex(std::string(method) + ":" + uri);
    std::string response = HttpdMD5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
    Wipe(&ha1);
    return response;
}

bool HttpdSecretEqual(std::string_view a, std::string_view b)
{
    // Unequal lengths already make the result false; the shorter text reads as zero bytes past its
    // end.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    // Walk the longer text so the time does not tell where they differ.
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(ca ^ cb);
    }
    return diff == 0;
}

HttpdAuthenticator::HttpdAuthenticator() = default;
HttpdAuthenticator::~HttpdAuthenticator() = default;

// The base knows no passwords, so every Basic and Digest check fails with it.
bool HttpdAuthenticator::GetPassword(const char*, HttpdRequest&, char* password)
{
    password[0] = '\0';
    return false;
}

void HttpdAuthenticator::GetRealm(HttpdRequest&, char* realm) { std::snprintf(realm, kBufferSize, "%s", "Httpd"); }

bool HttpdAuthenticator::Permits(const std::string&, HttpdRequest&) { return true; }

// Forgets every issued nonce; a client still holding one gets Unknown, which CheckDigest reports
// as stale.
void HttpdAuthenticator::Init()
{
    std::lock_guard<std::mutex> g(_lock);
    _nonces.clear();
    _issued.clear();
    _initialized = true;
}

std::string HttpdAuthenticator::NewNonce()
{
    unsigned char raw[16] = {};
    size_t got = 0;
    // Partial reads accumulate and EINTR retries, with at most 100 attempts; any other error falls
    // back below.
    for (int tries = 0; got < sizeof raw && tries < 100; ++tries) {
        ssize_t r = getrandom(raw + got, sizeof raw - got, 0);
        if (r > 0)
            got += static_cast<size_t>(r);
        else if (errno != EINTR)
            break;
    }
    uint64_t now = plat::MonotonicMs();
    if (got < sizeof raw) {
        // No random source: a nonce still never repeats (time and a counter), only its
        // unpredictability is lost.
        static std::atomic<uint64_t> counter{0};
        // Two 64-bit values fill exactly the 16 raw bytes.
        uint64_t mix[2] = {plat::MonotonicNs(), counter.fetch_add(1) ^ reinterpret_cast<uintptr_t>(this)};
        std::memcpy(raw, mix, sizeof raw);
    }
    // Hashing the raw bytes yields a nonce of 32 hex characters.
    std::string nonce = HttpdMD5Hex(raw, sizeof raw);
    std::lock_guard<std::mutex> g(_lock);
    // The queue is in issue order, so its front is the oldest; old entries are evicted only here,
    // when a new nonce is issued.
    while (!_issued.empty() && (_issued.size() >= kMaxNonces || now - _issued.front().first > kNonceLifetimeMs)) {
        _nonces.erase(_issued.front().second);
        _issued.pop_front();
    }
    _nonces[nonce].issuedMs = now;
    _issued.emplace_back(now, nonce);
    return nonce;
}

HttpdAuthenticator::NonceState HttpdAuthenticator::UseNonce(const std::string& nonce, uint32_t nc)
{
    uint64_t now = plat::MonotonicMs();
    std::lock_guard<std::mutex> g(_lock);
    auto it = _nonces.find(nonce);
    if (it == _nonces.end())
        return NonceState::Unknown;
    Nonce& n = it->second;
    // Monotonic time keeps the unsigned difference from wrapping.
    if (now - n.issuedMs > kNonceLifetimeMs)
        return NonceState::Expired;
    // Counts below base were all used or dropped from the window, so they count as replays.
    if (nc < n.base)
        return NonceState::Replayed;
    // A count far ahead moves the window: the oldest unused counts fall out of it (and are
    // refused from then on), so one nonce never holds more than the window's bits.
    if (nc - n.base >= kMaxCountWindow) {
        // Example with window W: nc = base + W gives drop = 0 / 64 + 1 = 1, so base grows by 64
        // and the new offset is W - 64. In general the offset ends up below W.
        const uint32_t drop = (nc - n.base - kMaxCountWindow) / 64 + 1;
        if (drop >= n.used.size())
            n.used.clear();
        else
            n.used.erase(n.used.begin(), n.used.begin() + drop);
        n.base += drop * 64;
    }
    // Example: offset 70 selects word 1, bit 6.
    const uint32_t offset = nc - n.base;
    const size_t word = offset / 64;
    const uint64_t bit = uint64_t(1) << (offset % 64);
    if (n.used.size() <= word)
        n.used.resize(word + 1, 0);
    if (n.used[word] & bit)
        return NonceState::Replayed;
    n.used[word] |= bit;
    // Words whose every count has been used need no memory: the base moves past them.
    while (!n.used.empty() && n.used.front() == ~uint64_t(0)) {
        n.used.pop_front();
        n.base += 64;
    }
    return NonceState::Fresh;
}

bool HttpdAuthenticator::CheckBasic(HttpdRequest& request, const char* credentials)
{
    std::string decoded;
    size_t colon = std::string::npos;
    // A malformed header, bad base64 or no colon, answers 500 here, unlike a wrong password, which
    // sends nothing.
    if (!Base64Decode(credentials, &decoded) || (colon = decoded.find(':')) == std::string::npos) {
        Wipe(&decoded);
        request.SendStatus(500);
        return false;
    }
    // A NUL byte belongs to no user name or password: such credentials never pass (a
    // comparison of C texts would stop at it and let "admin\0..." through).
    if (decoded.find('\0') != std::string::npos) {
        Wipe(&decoded);
        return false;
    }
    std::string user = decoded.substr(0, colon);
    char password[kBufferSize] = {};
    // The user name must fit the password buffer, and the password's length is bounded by
    // kBufferSize even without a NUL.
    bool ok = user.size() < kBufferSize && GetPassword(user.c_str(), request, password) &&
              HttpdSecretEqual(std::string_view(decoded).substr(colon + 1),
                               std::string_view(password, strnlen(password, kBufferSize)));
    explicit_bzero(password, sizeof password);
    Wipe(&decoded);
    // The user is recorded only on success.
    if (ok)
        request.SetUser(user);
    return ok;
}

bool HttpdAuthenticator::CheckDigest(HttpdRequest& request, const char* text)
{
    std::vector<std::pair<std::string, std::string>> params;
    // Only a header that cannot be parsed answers 500; a missing or mismatched parameter just
    // fails.
    if (!ParseDigestParams(text, &params)) {
        request.SendStatus(500);
        return false;
    }
    const std::string* user = Param(params, "username");
    const std::string* realm = Param(params, "realm");
    const std::string* nonce = Param(params, "nonce");
    const std::string* uri = Param(params, "uri");
    const std::string* response = Param(params, "response");
    const std::string* qop = Param(params, "qop");
    const std::string* ncText = Param(params, "nc");
    const std::string* cnonce = Param(params, "cnonce");
    const std::string* algorithm = Param(params, "algorithm");
    if (!user || !realm || !nonce || !uri || !response || !qop || !ncText || !cnonce)
        return false;
    // Only qop "auth" is accepted; an absent algorithm counts as MD5.
    if (strcasecmp(qop->c_str(), "auth") != 0 || (algorithm && strcasecmp(algorithm->c_str(), "MD5") != 0))
        return false;
    char ourRealm[kBufferSize] = {};
    GetRealm(request, ourRealm);
    // The realm must equal ours exactly, and the uri must match this request's target, so a
    // response computed for another path is refused.
    if (*realm != ourRealm || !request.TargetIs(*uri) || user->size() >= kBufferSize)
        return false;
    char* end = nullptr;
    // nc must be exactly 8 hex digits and not zero; for example "00000001" gives 1.
    unsigned long nc = std::strtoul(ncText->c_str(), &end, 16);
    if (ncText->size() != 8 || *end || nc == 0)
        return false;

    char password[kBufferSize] = {};
    if (!GetPassword(user->c_str(), request, password)) {
        explicit_bzero(password, sizeof password);
        return false;
    }
    std::string expected =
        HttpdDigestResponse(*user, ourRealm, password, request.Method(), *uri, *nonce, *ncText, *cnonce, *qop);
    explicit_bzero(password, sizeof password);
    // The response is compared before the nonce is consulted, so a wrong answer does not spend an
    // nc count.
    if (!HttpdSecretEqual(*response, expected))
        return false;
    // The answer is right; the nonce decides. An expired or unknown nonce (one from before a
    // restart) is stale: the client may retry with a fresh one without asking its user again.
    switch (UseNonce(*nonce, static_cast<uint32_t>(nc))) {
        case NonceState::Fresh: request.SetUser(*user); return true;
        case NonceState::Expired:
        case NonceState::Unknown: request.SetStaleNonce(true); return false;
        case NonceState::Replayed: return false;
    }
    return false;
}

bool HttpdAuthenticator::Authenticate(HttpdRequest& request)
{
    // No header means no credentials; leading spaces are skipped and the scheme name matches
    // without regard to case. Any other scheme fails.
    const char* auth = request.Header("Authorization");
    if (!auth)
        return false;
    while (*auth == ' ')
        ++auth;
    bool ok = false;
    if (strncasecmp(auth, "basic ", 6) == 0)
        ok = CheckBasic(request, auth + 6);
    else if (strncasecmp(auth, "digest ", 7) == 0)
        ok = CheckDigest(request, auth + 7);
    if (!ok)
        return false;
    // Valid credentials that Permits refuses answer 403 here.
    if (!Permits(request.User(), request)) {
        request.SendStatus(403);
        return false;
    }
    return true;
}

void HttpdAuthenticator::NotAuthorized(HttpdRequest& request)
{
    char realm[kBufferSize] = {};
    GetRealm(request, realm);
    std::string basic = std::string("Basic realm=\"") + realm + "\"";
    // Each challenge issues a new nonce, which may evict the oldest one.
    std::string digest = std::string("Digest realm=\"") + realm + "\", nonce=\"" + NewNonce() + "\"";
    // The stale flag comes from an earlier CheckDigest on the same request that met an expired or
    // unknown nonce.
    if (request.StaleNonce())
        digest += ", stale=\"true\"";
    digest += ", algorithm=\"MD5\", qop=\"auth\"";
    request.SendStatus(401, {{"WWW-Authenticate", basic}, {"WWW-Authenticate", digest}});
}
