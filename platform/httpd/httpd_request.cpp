/*
 * Wraps one HTTP exchange on a civetweb connection, or a request built from given parts for tests,
 * whose body comes from a string. The constructors record the method, the path cleaned of dot
 * segments, the query, the headers and the body length; the read methods take body bytes up to
 * that length. AddHeader, Write, WriteStatic, Printf and SendStatus keep the answer in memory, and
 * Finish serializes and writes it once. SendStatus fixes the answer, after which writes are
 * ignored. ClientGone finds the connection's socket to notice a departed client.
 */
#include "platform/httpd/httpd_request.h"

#include "platform/clock.h"

#include <civetweb.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <strings.h>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Value of one hex digit in either case; -1 for anything else.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Flags any byte below 0x20, tab included, or DEL. Texts with one are kept out of answer headers
// and redirects so they cannot start a new header line.
bool HasLineBreakOrControl(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

}  // namespace

std::string HttpdUrlDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A '%' followed by two hex digits becomes one byte; otherwise the '%' is copied as it is.
        // With plusIsSpace set, "a%2Fb+c" gives "a/b c", while "%zz" stays "%zz".
        if (c == '%' && i + 2 < text.size()) {
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::string HttpdCleanPath(std::string_view path)
{
    std::vector<std::string_view> segments;
    size_t pos = 0;
    // Splits at each '/'; the loop runs once past the last slash so the final segment is seen too.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string_view seg = path.substr(pos, slash - pos);
        // ".." removes the previous segment but never climbs above the root. So "/../x" gives
        // "/x", and "/a/./b/../c" gives "/a/c".
        if (seg == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (seg != "." && !(seg.empty() && slash < path.size())) {
            segments.push_back(seg);
        }
        pos = slash + 1;
    }
    // A path ending in "/", "/." or "/.." keeps its trailing slash.
    bool trailing = path.empty() || path.back() == '/' || path.ends_with("/.") || path.ends_with("/..");
    std::string out;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].empty())
            continue;
        out.push_back('/');
        out.append(segments[i]);
    }
    // An empty result, as from "" or "/..", is the root.
    if (out.empty() || trailing)
        out.push_back('/');
    return out;
}

void HttpdParseQuery(std::string_view query, HttpdFields* out)
{
    size_t pos = 0;
    while (pos < query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string_view::npos)
            amp = query.size();
        std::string_view pair = query.substr(pos, amp - pos);
        // Empty pairs are skipped, so "a=1&&b" gives two fields. A pair without '=' has an empty
        // value, and repeated names are all kept, in order.
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            HttpdField f;
            f.name = HttpdUrlDecode(pair.substr(0, eq), true);
            if (eq != std::string_view::npos)
                f.value = HttpdUrlDecode(pair.substr(eq + 1), true);
            out->push_back(std::move(f));
        }
        pos = amp + 1;
    }
}

const std::string* HttpdFindField(const HttpdFields& fields, std::string_view name)
{
    // Linear search; the first field of that name wins.
    for (const HttpdField& f : fields)
        if (f.name == name)
            return &f.value;
    return nullptr;
}

bool HttpdGetQueryValue(const char* query, const char* name, std::string* value)
{
    // Returns false for null arguments or a missing name, leaving value untouched.
    if (!query || !name)
        return false;
    HttpdFields fields;
    HttpdParseQuery(query, &fields);
    const std::string* v = HttpdFindField(fields, name);
    if (!v)
        return false;
    *value = *v;
    return true;
}

const char* HttpdStatusText(int code)
{
    switch (code) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 417: return "Expectation Failed";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        default: return "Unknown";
    }
}

namespace {

uint64_t NextRequestNumber()
{
    // Shared by all threads; the first request gets number 1.
    static std::atomic<uint64_t> built{0};
    return built.fetch_add(1) + 1;
}

}  // namespace

HttpdRequest::HttpdRequest(mg_connection* conn) : _conn(conn), _number(NextRequestNumber())
{
    const mg_request_info* ri = mg_get_request_info(conn);
    _method = ri->request_method ? ri->request_method : "";
    // civetweb has decoded the path already; the dot segments are removed here, by the
    // standard rule (civetweb's own cleaning drops dots inside names).
    const char* p = ri->local_uri_raw ? ri->local_uri_raw : (ri->request_uri ? ri->request_uri : "/");
    _rawPath = p;
    if (ri->request_uri && ri->request_uri[0] != '/') {
        std::string_view uri = ri->request_uri;
        size_t sep = uri.find("://");
        if (sep != std::string_view::npos) {
            std::string_view rest = uri.substr(sep + 3);
            _authority = rest.substr(0, rest.find('/'));
        }
    }
    // A path that does not start with '/' gets one before cleaning.
    _path = HttpdCleanPath(_rawPath.empty() || _rawPath[0] != '/' ? "/" + _rawPath : _rawPath);
    if (ri->query_string) {
        _hasQuery = true;
        _query = ri->query_string;
    }
    for (int i = 0; i < ri->num_headers; ++i)
        _headers.emplace_back(ri->http_headers[i].name ? ri->http_headers[i].name : "",
                              ri->http_headers[i].value ? ri->http_headers[i].value : "");
    _contentLength = ri->content_length;
    _remoteAddr = ri->remote_addr;
}

HttpdRequest::HttpdRequest(std::string method, std::string target,
                           std::vector<std::pair<std::string, std::string>> headers, std::string body)
    : _number(NextRequestNumber()), _method(std::move(method)), _headers(std::move(headers)), _testBody(std::move(body))
{
    // The target splits at its first '?'. Only the path part is percent-decoded, and '+' stays as
    // it is.
    size_t q = target.find('?');
    if (q != std::string::npos) {
        _hasQuery = true;
        _query = target.substr(q + 1);
        target.resize(q);
    }
    _rawPath = HttpdUrlDecode(target, false);
    _path = HttpdCleanPath(_rawPath.empty() || _rawPath[0] != '/' ? "/" + _rawPath : _rawPath);
    // A Content-Length header wins over the body's own size.
    if (const char* cl = Header("Content-Length"))
        _contentLength = std::strtoll(cl, nullptr, 10);
    else if (!_testBody.empty())
        _contentLength = static_cast<long long>(_testBody.size());
    _remoteAddr = "127.0.0.1";
}

const char* HttpdRequest::Header(const char* name) const
{
    // Header names compare case-insensitively; the first match is returned, or null when there is
    // none.
    for (const auto& h : _headers)
        if (strcasecmp(h.first.c_str(), name) == 0)
            return h.second.c_str();
    return nullptr;
}

bool HttpdRequest::TargetIs(std::string_view target) const
{
    // Compares against the raw path, before dot segments are removed, and against the query
    // exactly. "/a%20b?x=1" matches raw path "/a b" with query "x=1", and a target without '?'
    // matches a request with no query or an empty one.
    size_t q = target.find('?');
    std::string_view path = target.substr(0, q);
    if (HttpdUrlDecode(path, false) != _rawPath)
        return false;
    if (q == std::string_view::npos)
        return !_hasQuery || _query.empty();
    return _hasQuery && target.substr(q + 1) == _query;
}

int HttpdRequest::ReadSome(void* buf, size_t n, int timeoutMs, size_t* got)
{
    *got = 0;
    // Test requests read from the body string and report closed once it is used up.
    if (!_conn) {
        if (_testBodyPos >= _testBody.size())
            return HTTPD_ERR_CLOSED;
        size_t take = std::min(n, _testBody.size() - _testBodyPos);
        std::memcpy(buf, _testBody.data() + _testBodyPos, take);
        _testBodyPos += take;
        *got = take;
        return HTTPD_OK;
    }
    // A known length ends reading; a negative one leaves the end to the connection.
    if (_contentLength >= 0 && _bodyRead >= _contentLength)
        return HTTPD_ERR_CLOSED;
    // Each wait on the connection is bounded by the server's read timeout; civetweb gives no
    // other way to wait for less. A read that fails after about that long is a timeout, one that
    // fails at once means the client has closed or reset the connection.
    (void)timeoutMs;
    uint64_t start = plat::MonotonicMs();
    int r = mg_read(_conn, buf, n);
    if (r > 0) {
        _bodyRead += r;
        *got = static_cast<size_t>(r);
        return HTTPD_OK;
    }
    uint64_t waited = plat::MonotonicMs() - start;
    // Allows 50 ms of slack. With a read timeout of 30000 ms, a failure after 29960 ms is a
    // timeout and one after 5 ms is a closed connection.
    if (_readTimeoutMs > 0 && waited + 50 >= static_cast<uint64_t>(_readTimeoutMs))
        return HTTPD_ERR_TIMEOUT;
    return HTTPD_ERR_CLOSED;
}

int HttpdRequest::ReadN(void* buf, size_t n, int timeoutMs)
{
    auto* p = static_cast<unsigned char*>(buf);
    size_t done = 0;
    // On failure the bytes already read stay in the buffer, but the caller gets only the code.
    while (done < n) {
        size_t got = 0;
        int r = ReadSome(p + done, n - done, timeoutMs, &got);
        if (r != HTTPD_OK)
            return r;
        done += got;
    }
    return HTTPD_OK;
}

int HttpdRequest::ReadByte(unsigned char* byte, int timeoutMs) { return ReadN(byte, 1, timeoutMs); }

int HttpdRequest::ReadLine(std::string* line, size_t max, int timeoutMs)
{
    line->clear();
    // The line keeps its '\n'. Reaching max bytes without one answers HTTPD_ERR_FORMAT, with the
    // bytes read left in line.
    while (line->size() < max) {
        unsigned char c;
        int r = ReadByte(&c, timeoutMs);
        if (r != HTTPD_OK)
            return r;
        line->push_back(static_cast<char>(c));
        if (c == '\n')
            return HTTPD_OK;
    }
    return HTTPD_ERR_FORMAT;
}

size_t HttpdRequest::ReadForm(HttpdFields* fields)
{
    const char* type = Header("Content-type");
    // Only bodies whose type contains the urlencoded form type are read; others yield no fields.
    if (!type || !std::strstr(type, "application/x-www-form-urlencoded"))
        return 0;
    // A declared length over kMaxFormBody is refused with 413 before reading. With the body left
    // unread, the connection is marked to close after this answer.
    if (_contentLength > static_cast<long long>(kMaxFormBody)) {
        SetLastReq();
        SendStatus(413);
        return 0;
    }
    std::string body;
    if (_contentLength >= 0) {
        body.resize(static_cast<size_t>(_contentLength));
        // A short read discards the whole body and adds no fields.
        if (!body.empty() && ReadN(body.data(), body.size(), 10000) != HTTPD_OK)
            return 0;
    } else {
        // No length given: read until the body ends, within the same limit.
        char chunk[4096];
        for (;;) {
            size_t got = 0;
            // Without a length, the body ends at the first failed read, whether the client closed
            // or the wait ran out.
            if (ReadSome(chunk, sizeof chunk, 10000, &got) != HTTPD_OK)
                break;
            body.append(chunk, got);
            if (body.size() > kMaxFormBody) {
                SetLastReq();
                SendStatus(413);
                return 0;
            }
        }
    }
    size_t before = fields->size();
    HttpdParseQuery(body, fields);
    // Counts only the fields this body added to those already present.
    return fields->size() - before;
}

void HttpdRequest::AddHeader(const char* name, const char* value)
{
    // Ignored once the answer is fixed, and for names or values with control characters, which
    // could split the header line.
    if (_final || !name || !value || HasLineBreakOrControl(name) || HasLineBreakOrControl(value))
        return;
    _answered = true;
    _answerHeaders.emplace_back(name, value);
}

void HttpdRequest::Write(const void* data, size_t n)
{
    if (_final)
        return;
    _answered = true;
    _body.append(static_cast<const char*>(data), n);
}

void HttpdRequest::WriteStatic(const void* data, size_t n)
{
    if (_final)
        return;
    _answered = true;
    // The first block is kept by pointer, not copied, when nothing is buffered yet, so its memory
    // must last until Finish. Later writes of either kind are copied into _body and go out after
    // it.
    if (_body.empty() && !_staticBody) {
        _staticBody = data;
        _staticSize = n;
    } else {
        Write(data, n);
    }
}

void HttpdRequest::Printf(const char* fmt, ...)
{
    if (_final)
        return;
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    // Most output fits the 512-byte stack buffer. vsnprintf returns the full length even when it
    // cuts, so longer text is formatted again into a string of exactly that size. That second pass
    // needs a fresh va_start because the first used up the list.
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        Write(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    Write(big);
}

void HttpdRequest::SendStatus(int code, const std::vector<std::pair<std::string, std::string>>& headers)
{
    if (_final)
        return;
    // Replaces whatever had been written, headers and body, with a small HTML page for the code.
    // The given headers come first, minus any with control characters.
    _status = code;
    _answerHeaders.clear();
    _body.clear();
    _staticBody = nullptr;
    _staticSize = 0;
    _answered = true;
    for (const auto& h : headers)
        if (!HasLineBreakOrControl(h.first) && !HasLineBreakOrControl(h.second))
            _answerHeaders.push_back(h);
    _answerHeaders.emplace_back("Content-Type", "text/html");
    const char* text = HttpdStatusText(code);
    char page[256];
    int n =
        std::snprintf(page, sizeof page, "<html><head><title>%d %s</title></head><body><h1>%d %s</h1></body></html>\n",
                      code, text, code, text);
    _body.assign(page, static_cast<size_t>(n));
    // From here every write method returns at once, so the status page cannot be overwritten.
    _final = true;
}

void HttpdRequest::BuildRedirect(const std::string& location) { SendStatus(302, {{"Location", location}}); }

void HttpdRequest::Redirect(const char* location)
{
    std::string target = "/";
    std::string_view loc = location ? location : "";
    if (!HasLineBreakOrControl(loc)) {
        // A local path is taken as it is, but not one starting "//" or "/\", which a browser can
        // read as another host.
        if (loc.size() >= 1 && loc[0] == '/' && !(loc.size() >= 2 && (loc[1] == '/' || loc[1] == '\\'))) {
            target = loc;
        } else {
            // An absolute URL is kept only when it names this server as the client reached it.
            size_t scheme = loc.find("://");
            const char* host = Header("Host");
            if (host && scheme != std::string_view::npos &&
                (loc.substr(0, scheme) == "http" || loc.substr(0, scheme) == "https")) {
                std::string_view rest = loc.substr(scheme + 3);
                size_t slash = rest.find('/');
                std::string_view authority = rest.substr(0, slash);
                if (strncasecmp(authority.data(), host, authority.size()) == 0 && std::strlen(host) == authority.size())
                    target = std::string(loc);
            }
        }
    }
    BuildRedirect(target);
}

void HttpdRequest::RedirectToHost(const char* host, const char* path)
{
    std::string_view h = host ? host : "";
    // The host may hold only letters, digits, '-', '.' and ':', at most 255 of them, or the
    // redirect goes to "/". A path not starting with '/' or holding control characters becomes
    // "/".
    bool ok = !h.empty() && h.size() <= 255;
    for (char c : h)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':'))
            ok = false;
    std::string_view p = path ? path : "/";
    if (p.empty() || p[0] != '/' || HasLineBreakOrControl(p))
        p = "/";
    if (!ok) {
        BuildRedirect("/");
        return;
    }
    BuildRedirect("http://" + std::string(h) + std::string(p));
}

std::string HttpdRequest::AnswerHeader(const char* name) const
{
    // First answer header of that name, case-insensitive; empty when there is none.
    for (const auto& h : _answerHeaders)
        if (strcasecmp(h.first.c_str(), name) == 0)
            return h.second;
    return {};
}

namespace {

// Answers with a static body larger than this go out in two writes (the status line and
// headers, then the body straight from the page image); smaller ones are joined into one.
constexpr size_t kJoinStaticBelow = 8192;

}  // namespace

std::string HttpdRequest::SerializeHead(bool withStaticBody) const
{
    // Content-Length counts the static block and the buffered body together, even for HEAD, whose
    // body is not sent. A 10000-byte static block and 20 buffered bytes give 10020.
    size_t bodySize = _staticBody ? _staticSize + _body.size() : _body.size();
    const bool sendBody = _method != "HEAD";
    std::string out;
    out.reserve(256 + (sendBody ? _body.size() + (withStaticBody ? _staticSize : 0) : 0));
    char line[128];
    int n = std::snprintf(line, sizeof line, "HTTP/1.1 %d %s\r\n", _status, HttpdStatusText(_status));
    out.append(line, static_cast<size_t>(n));
    for (const auto& h : _answerHeaders) {
        out += h.first;
        out += ": ";
        out += h.second;
        out += "\r\n";
    }
    n = std::snprintf(line, sizeof line, "Content-Length: %zu\r\n", bodySize);
    out.append(line, static_cast<size_t>(n));
    if (_lastReq)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (sendBody) {
        if (_staticBody && withStaticBody)
            out.append(static_cast<const char*>(_staticBody), _staticSize);
        // When the static block is left out, the buffered body is left out too, since Finish
        // writes both after the head, static block first.
        if (!_staticBody || withStaticBody)
            out += _body;
    }
    return out;
}

std::string HttpdRequest::Serialize() const { return SerializeHead(true); }

bool HttpdRequest::Finish()
{
    // A second call does nothing and reports success.
    if (_finished)
        return true;
    if (!_conn) {
        _finished = true;
        return true;
    }
    // A large file of the page image is not copied: it is written from where it lies. The
    // answer is built before it counts as sent: when its memory cannot be had, nothing has gone
    // out and the server can still answer in its place.
    const bool split = _staticBody && _staticSize >= kJoinStaticBelow && _method != "HEAD";
    std::string wire = SerializeHead(!split);
    _finished = true;
    // A request marked last also turns off keep-alive, besides sending the Connection: close
    // header.
    if (_lastReq)
        mg_disable_connection_keep_alive(_conn);
    // Any short write returns false; since _finished is already set, the answer is not written
    // again.
    if (mg_write(_conn, wire.data(), wire.size()) != static_cast<int>(wire.size()))
        return false;
    if (!split)
        return true;
    if (mg_write(_conn, _staticBody, _staticSize) != static_cast<int>(_staticSize))
        return false;
    return _body.empty() || mg_write(_conn, _body.data(), _body.size()) == static_cast<int>(_body.size());
}

namespace {

// civetweb gives no access to a connection's socket: it is the one socket of the process whose
// peer and local port are the request's.
bool SocketMatches(int fd, const sockaddr_storage& peerWanted, socklen_t peerLen, int localPort)
{
    sockaddr_storage peer{}, local{};
    socklen_t pl = sizeof peer, ll = sizeof local;
    // The peer address is compared byte for byte with the one built from the request info. A local
    // address that is not IPv4 is read as IPv6.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 || pl != peerLen ||
        std::memcmp(&peer, &peerWanted, pl) != 0)
        return false;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0)
        return false;
    int port = local.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                                          : ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    return port == localPort;
}

// The connection's socket, or -1. Found once for each connection and kept as the connection's
// data in civetweb (a keep-alive connection asks again and again). Not in a thread-local
// variable: the C library keeps those at the top of each thread's stack, and civetweb's request
// threads come within a few bytes of touching one more page of it at rest (4 KiB more for each).
int FindConnectionSocket(mg_connection* conn)
{
    const mg_request_info* ri = mg_get_request_info(conn);
    sockaddr_storage want{};
    socklen_t wantLen = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&want);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&want);
    // The remote address text is parsed as IPv4, then as IPv6; anything else means no socket.
    if (inet_pton(AF_INET, ri->remote_addr, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(ri->remote_port));
        wantLen = sizeof *v4;
    } else if (inet_pton(AF_INET6, ri->remote_addr, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(ri->remote_port));
        wantLen = sizeof *v6;
    } else {
        return -1;
    }
    const intptr_t kept = reinterpret_cast<intptr_t>(mg_get_user_connection_data(conn));  // the socket + 1
    // The kept socket is checked again on each call, and the directory scan runs only when it no
    // longer matches.
    if (kept > 0 && SocketMatches(int(kept - 1), want, wantLen, ri->server_port))
        return int(kept - 1);
    int found = -1;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char* end = nullptr;
            long fd = std::strtol(e->d_name, &end, 10);
            // Skips entries that are not plain numbers, such as "." and "..", and the directory's
            // own descriptor.
            if (*end || end == e->d_name || fd == dirfd(d))
                continue;
            if (SocketMatches(int(fd), want, wantLen, ri->server_port)) {
                found = int(fd);
                break;
            }
        }
        closedir(d);
    }
    // A failed search is stored as 0, the same as nothing kept, so a later lookup on this
    // connection scans again.
    mg_set_user_connection_data(conn, reinterpret_cast<void*>(intptr_t(found + 1)));
    return found;
}

// Each thread's current request, as set by HttpdSetCurrentRequest; null until set.
thread_local HttpdRequest* tCurrent = nullptr;

}  // namespace

HttpdRequest* HttpdRequest::Current() { return tCurrent; }

void HttpdSetCurrentRequest(HttpdRequest* request) { tCurrent = request; }

bool HttpdRequest::ClientGone()
{
    // Once gone, a request stays gone; test requests are never gone.
    if (_gone || !_conn)
        return _gone;
    // -2 marks a socket not looked for yet; -1, not found, answers false without polling.
    if (_socket == -2)
        _socket = FindConnectionSocket(_conn);
    if (_socket < 0)
        return false;
    // A poll with zero timeout never waits, and hang-up or error means gone. Readable data is
    // peeked: only a read of zero bytes, the peer's orderly close, means gone, while pending bytes
    // leave the client present.
    pollfd p{_socket, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) == 1) {
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) {
            _gone = true;
        } else if (p.revents & POLLIN) {
            char byte;
            _gone = recv(_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
        }
    }
    return _gone;
}
