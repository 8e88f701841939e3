// HTTP authentication for the kit's gate: Basic, and Digest as RFC 2617 gives it (MD5,
// qop="auth"). A subclass supplies the users' passwords and the realm. Digest nonces come from
// a bounded table; each expires after a while (the client is told the nonce is stale and
// retries), and each nonce count is taken once, so a captured answer cannot be replayed. Counts
// may arrive in any order, as a browser's concurrent requests send them: a count not used yet
// passes however late it comes, within the last kMaxCountWindow counts of the nonce.
#pragma once

#include "platform/httpd/httpd_request.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class HttpdAuthenticator {
public:
    static constexpr size_t kBufferSize = 48;   // password and realm buffers
    static constexpr size_t kMaxNonces = 1024;  // issued nonces kept
    static constexpr uint64_t kNonceLifetimeMs = 300000;
    // Counts of one nonce remembered above the oldest one not used yet (8 KiB at most).
    static constexpr uint32_t kMaxCountWindow = 65536;

    HttpdAuthenticator();
    // Slot 0: the password of the user into a buffer of kBufferSize characters (terminated);
    // false for an unknown user.
    virtual bool GetPassword(const char* user, HttpdRequest& request, char* password);
    // Slot 1: the realm into a buffer of kBufferSize characters.
    virtual void GetRealm(HttpdRequest& request, char* realm);
    virtual ~HttpdAuthenticator();
    // What an authenticated user may do with the request (default: anything). A refusal is
    // answered 403.
    virtual bool Permits(const std::string& user, HttpdRequest& request);

    // Makes the table of nonces; an authenticator that is not initialised takes no part.
    void Init();
    bool Initialized() const { return _initialized; }

    // True when the request carries credentials that pass (the user is recorded in the
    // request). False otherwise; when the credentials cannot be decoded the request has been
    // answered 500, when the user may not do this it has been answered 403.
    bool Authenticate(HttpdRequest& request);
    // The 401 answer with both challenges, Basic first (stale="true" when the request's
    // nonce had expired).
    void NotAuthorized(HttpdRequest& request);

    // A fresh nonce, entered in the table.
    std::string NewNonce();

private:
    enum class NonceState { Unknown, Expired, Fresh, Replayed };
    bool CheckBasic(HttpdRequest& request, const char* credentials);
    bool CheckDigest(HttpdRequest& request, const char* params);
    NonceState UseNonce(const std::string& nonce, uint32_t nc);

    struct Nonce {
        uint64_t issuedMs = 0;
        uint32_t base = 1;          // every count below it has been used (or fell out of the window)
        std::deque<uint64_t> used;  // bit i of word w: count base + 64 w + i has been used
    };
    bool _initialized = false;
    std::mutex _lock;
    std::unordered_map<std::string, Nonce> _nonces;
    std::deque<std::pair<uint64_t, std::string>> _issued;  // oldest first: time and nonce
};

// The Digest answer (RFC 2617, MD5, qop="auth") a client with this password gives.
std::string HttpdDigestResponse(const std::string& user, const std::string& realm, const char* password,
                                const char* method, const std::string& uri, const std::string& nonce,
                                const std::string& nc, const std::string& cnonce, const std::string& qop);

// Compares two texts, lengths and every byte, in time that depends only on their lengths.
bool HttpdSecretEqual(std::string_view a, std::string_view b);
