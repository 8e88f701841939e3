// One HTTP request as a handler sees it: what the client sent (method, path, query, headers,
// body through timed reads and the form reader) and the answer being built (status, headers,
// body). The answer is kept in memory and sent in one write when the handler is done, so a small
// answer costs one packet and no handler can leave a half-written status line behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct mg_connection;

// Result codes of the kit's connection operations (timed reads, multipart parsing).
enum HttpdResult : int {
    HTTPD_OK = 0,
    HTTPD_ERR_WAIT = 2,     // waiting on the connection failed
    HTTPD_ERR_TIMEOUT = 3,  // nothing arrived within the time given
    HTTPD_ERR_CLOSED = 5,   // the client closed the connection (or the body ended)
    HTTPD_ERR_NOMEM = 7,    // a buffer could not be allocated
    HTTPD_ERR_FORMAT = 9,   // the data is not in the expected form
};

// One name/value pair of a query string or an urlencoded form body, %-decoded.
struct HttpdField {
    std::string name;
    std::string value;
};
using HttpdFields = std::vector<HttpdField>;

// Splits a query string or urlencoded body ("a=1&b=x+y") into decoded pairs, in order. A pair
// without '=' has an empty value; empty pairs are skipped. Bad %-escapes are kept as written.
void HttpdParseQuery(std::string_view query, HttpdFields* out);
// The value of the first field of that name, or null.
const std::string* HttpdFindField(const HttpdFields& fields, std::string_view name);
// Reads one field of a query string: true and the decoded value when it is there.
bool HttpdGetQueryValue(const char* query, const char* name, std::string* value);
// %-decodes text ('+' becomes a blank when plusIsSpace).
std::string HttpdUrlDecode(std::string_view text, bool plusIsSpace);
// Removes "." and ".." segments from an absolute path (never above "/").
std::string HttpdCleanPath(std::string_view path);

class HttpdRequest {
public:
    // Largest urlencoded body the form reader takes; a longer one is answered 413 unread.
    static constexpr size_t kMaxFormBody = 64 * 1024;

    // The server builds one per request; tests may build one without a connection (method,
    // target, headers, body) to drive handlers directly.
    explicit HttpdRequest(mg_connection* conn);
    HttpdRequest(std::string method, std::string target, std::vector<std::pair<std::string, std::string>> headers = {},
                 std::string body = {});
    HttpdRequest(const HttpdRequest&) = delete;
    HttpdRequest& operator=(const HttpdRequest&) = delete;

    // ---- what the client sent
    const char* Method() const { return _method.c_str(); }
    bool IsMethod(const char* m) const { return _method == m; }
    // The %-decoded path without "." and ".." segments ("/a%20b/../c" -> "/c").
    const std::string& Path() const { return _path; }
    // The raw text after '?', not decoded, or null without a query.
    const char* Query() const { return _hasQuery ? _query.c_str() : nullptr; }
    // The header's value (name compared without case), or null.
    const char* Header(const char* name) const;
    // "Content-Length" of the request, -1 when the client gave none.
    long long ContentLength() const { return _contentLength; }
    const char* RemoteAddr() const { return _remoteAddr.c_str(); }
    // The authority of an absolute target ("GET http://host:port/path"): "host:port"; empty
    // for the usual "/path" form.
    const std::string& Authority() const { return _authority; }
    // True when a browser names a site other than this server as the sender: "Sec-Fetch-Site"
    // is neither "same-origin" nor "none", "Origin" is "null" or another scheme, host or port
    // than "Host", or, without "Origin", "Referer" names another one. False with none of the
    // three headers (curl, scripts).
    bool FromOtherSite() const;
    // Answers 403 and returns true when FromOtherSite(); for handlers of requests that change
    // the unit.
    bool RefuseFromOtherSite();
    // True when the path as sent (decoded) plus the raw query is this target; used to check
    // the "uri" of a Digest login against the request.
    bool TargetIs(std::string_view target) const;

    // ---- the body
    // Reads exactly n bytes, each wait at most timeoutMs (and never longer than the server's
    // read timeout). HTTPD_OK, HTTPD_ERR_TIMEOUT, or HTTPD_ERR_CLOSED (the body or the
    // connection ended first).
    int ReadN(void* buf, size_t n, int timeoutMs);
    // Reads one byte (the multipart parser's framing).
    int ReadByte(unsigned char* byte, int timeoutMs);
    // Reads a line of at most max bytes, its line end kept. HTTPD_ERR_FORMAT when no line end
    // comes within max bytes.
    int ReadLine(std::string* line, size_t max, int timeoutMs);
    // The form reader: the fields of an urlencoded body. Takes a body only when "Content-type"
    // contains "application/x-www-form-urlencoded"; a body over kMaxFormBody is answered 413
    // and not read. Returns the number of fields (0 when none or refused).
    size_t ReadForm(HttpdFields* fields);

    // ---- the answer
    void SetStatus(int code)
    {
        if (!_final)
            _status = code;
    }
    int Status() const { return _status; }
    // Adds a header line. Names and values holding CR or LF are dropped.
    void AddHeader(const char* name, const char* value);
    void Write(const void* data, size_t n);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // A body that lives as long as the server (a file of the page image): sent without a copy.
    void WriteStatic(const void* data, size_t n);
    // The standard answer of a status: its status line and a short HTML page. It is final:
    // what the handler writes afterwards is dropped.
    void SendStatus(int code, const std::vector<std::pair<std::string, std::string>>& headers = {});
    // SendStatus in place of whatever was answered, final or not (the server's last word).
    void ReplaceWithStatus(int code, const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        _final = false;
        SendStatus(code, headers);
    }
    // 302 to a path of this server, or to an absolute http(s) URL whose host is the request's
    // own "Host"; anything else (other hosts, CR, LF, control characters) goes to "/".
    void Redirect(const char* location);
    // 302 to http://host + path where host is a dotted IPv4 address or a host name of letters,
    // digits, '-' and '.' (optionally ":port"); a host that fails the check goes to "/".
    void RedirectToHost(const char* host, const char* path);
    // The connection is closed after this answer (the last-request mark).
    void SetLastReq() { _lastReq = true; }
    bool LastReq() const { return _lastReq; }
    // True once the handler has written anything (status, header or body).
    bool Answered() const { return _answered; }

    // The server's bound on each wait for the client.
    void SetReadTimeoutMs(int ms) { _readTimeoutMs = ms; }

    // ---- sharing the server's resources
    // The request being served on this thread by the server (null outside one, and for
    // requests built without a connection).
    static HttpdRequest* Current();
    // The request's number: requests are numbered 1, 2, ... in the order they are built,
    // process-wide.
    uint64_t Number() const { return _number; }
    // A resource the request needs is taken by other requests for longer than the request may
    // wait: the server answers 503 with "Cache-Control: no-cache" in place of whatever the
    // handler wrote.
    void SetBusy() { _busy = true; }
    bool Busy() const { return _busy; }
    // True once the client has closed its side of the connection (its socket is looked at,
    // nothing is read): the request's work is for no one. Remembered once seen.
    bool ClientGone();
    // Whether ClientGone() has found the client gone (nothing is looked at).
    bool ClientGoneSeen() const { return _gone; }

    // The user the authentication gate let through (empty before the gate).
    const std::string& User() const { return _user; }
    void SetUser(std::string user) { _user = std::move(user); }
    // Set by the authenticator when a Digest login used an expired nonce.
    bool StaleNonce() const { return _staleNonce; }
    void SetStaleNonce(bool stale) { _staleNonce = stale; }

    // The whole answer as it goes on the wire (HEAD: without the body). Used by the server to
    // send it and by tests to look at it.
    std::string Serialize() const;
    const std::string& Body() const { return _body; }
    std::string AnswerHeader(const char* name) const;
    // Sends the answer on the connection (once); false when the client is gone. When the answer
    // cannot be built (std::bad_alloc), nothing is sent and the request is not finished.
    bool Finish();
    bool Finished() const { return _finished; }

private:
    // The status line and headers, and the body (the static part only when asked).
    std::string SerializeHead(bool withStaticBody) const;
    int ReadSome(void* buf, size_t n, int timeoutMs, size_t* got);
    void BuildRedirect(const std::string& location);

    mg_connection* _conn = nullptr;
    uint64_t _number;
    std::string _method;
    std::string _rawPath;  // decoded path as sent
    std::string _authority;
    std::string _path;
    std::string _query;
    bool _hasQuery = false;
    std::vector<std::pair<std::string, std::string>> _headers;
    long long _contentLength = -1;
    long long _bodyRead = 0;
    int _readTimeoutMs = 10000;
    std::string _remoteAddr;
    std::string _testBody;  // body of a request built without a connection
    size_t _testBodyPos = 0;

    int _status = 200;
    std::vector<std::pair<std::string, std::string>> _answerHeaders;
    std::string _body;
    const void* _staticBody = nullptr;
    size_t _staticSize = 0;
    bool _answered = false;
    bool _final = false;
    bool _lastReq = false;
    bool _finished = false;
    std::string _user;
    bool _staleNonce = false;
    bool _busy = false;
    bool _gone = false;
    int _socket = -2;  // the connection's socket, once found (-1: not found)
};

// The server marks the request it serves on this thread (null when done).
void HttpdSetCurrentRequest(HttpdRequest* request);

// The reason text of a status code ("Not Found").
const char* HttpdStatusText(int code);
