#include "platform/httpd/httpd.h"

#include "platform/httpd/httpd_auth.h"

#include "platform/clock.h"
#include "platform/netcfg.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <execinfo.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <thread>

int HttpdOpSys::Init()
{
    static std::once_flag once;
    static unsigned features = 0;
    std::call_once(once, [] { features = mg_init_library(0); });
    (void)features;
    return 0;
}

namespace {
std::atomic<bool> g_trace{false};
}

void HttpdSetTrace(bool on) { g_trace.store(on); }

void HttpdTrace(const char* fmt, ...)
{
    if (!g_trace.load(std::memory_order_relaxed))
        return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", line);
}

HttpdHandler::HttpdHandler(const char* prefix) : _prefix(prefix ? prefix : "/") {}

HttpdHandler::~HttpdHandler() = default;

bool HttpdHandler::IsMe(const HttpdRequest& request) const
{
    return request.Path().compare(0, _prefix.size(), _prefix) == 0;
}

Httpd::Httpd(const char* host, uint16_t port) : _host(host ? host : ""), _port(port) {}

Httpd::~Httpd() { Stop(); }

bool Httpd::Install(HttpdHandler* handler)
{
    if (!handler || Running())
        return false;
    // In front of the first handler whose prefix is strictly shorter: longest prefixes first,
    // equal lengths in installation order.
    auto it = _handlers.begin();
    while (it != _handlers.end() && (*it)->Prefix().size() >= handler->Prefix().size())
        ++it;
    _handlers.insert(it, handler);
    if (!_gate)
        _gate = handler->GateAuthenticator();
    return true;
}

namespace {

// How long a start waits for the acceptor thread to begin running.
constexpr std::chrono::seconds kAcceptorWait{30};

// glibc loads its unwinder (libgcc_s.so.1) with dlopen the first time something unwinds through
// the C library: a thread that is cancelled or calls pthread_exit, an exception that passes one of
// its frames (a stream's write function, pthread_once). Loaded at that moment, when memory may
// have run out, a failed load ends the process ("libgcc_s.so.1 must be installed for unwinding to
// work"). backtrace loads the same unwinder, once for the process: loaded before the pool starts,
// nothing that ends a request or a thread is loaded later. False when it cannot be loaded.
bool LoadUnwinder()
{
    void* frames[2];
    return backtrace(frames, 2) > 0;
}

// True when `bytes` of address space can still be mapped (a limit such as RLIMIT_AS counts every
// mapping, used or not); the mapping is given back at once and takes no memory.
bool AddressSpaceFits(size_t bytes)
{
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, bytes);
    return true;
}

// The host part of an authority ("host", "host:port", "[v6]:port"), and its port (0: none given).
void SplitAuthority(std::string_view authority, std::string* host, unsigned* port)
{
    *port = 0;
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        unsigned p = 0;
        bool digits = colon + 1 < authority.size();
        for (char c : authority.substr(colon + 1)) {
            if (c < '0' || c > '9' || p > 65535) {
                digits = false;
                break;
            }
            p = p * 10 + unsigned(c - '0');
        }
        if (digits)
            *port = p;
        authority = authority.substr(0, colon);
    }
    host->assign(authority);
    for (char& c : *host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// True when the dotted IPv4 address is one of this machine's (a socket can be bound to it).
bool IsLocalAddress(const std::string& host)
{
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1)
        return false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    bool local = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return local;
}

// True when an absolute request target's authority names this server: its port (80 when none
// is given) and one of its addresses, "localhost" or the unit's host name.
bool NamesThisServer(std::string_view authority, uint16_t serverPort)
{
    std::string host;
    unsigned port = 0;
    SplitAuthority(authority, &host, &port);
    if ((port ? port : 80u) != serverPort || host.empty())
        return false;
    if (host == "localhost" || IsLocalAddress(host))
        return true;
    std::string name;
    if (plat::GetHostName(&name) && strcasecmp(name.c_str(), host.c_str()) == 0)
        return true;
    plat::NetSettings net;
    return plat::GetNetSettings(&net) && net.address != 0 && plat::DottedQuad(net.address) == host;
}

}  // namespace

bool HttpdRequest::FromOtherSite() const
{
    // Fetch metadata, which browsers send to trustworthy origins (loopback, HTTPS) also where
    // they send neither "Origin" nor "Referer" (a navigation under the "no-referrer" policy):
    // only the unit's own pages ("same-origin") and the user's own navigation ("none": a typed
    // address, a bookmark) are of this site; "same-site" is another origin of the site.
    if (const char* site = Header("Sec-Fetch-Site")) {
        if (strcasecmp(site, "same-origin") != 0 && strcasecmp(site, "none") != 0)
            return true;
    }
    // The origin a browser names: "Origin" when sent ("null" for an opaque origin: a page of
    // another site redirected here, a sandboxed frame), else the scheme and authority of
    // "Referer". Neither (curl, scripts): no site to compare.
    const char* origin = Header("Origin");
    const char* referer = origin ? nullptr : Header("Referer");
    if (!origin && !referer)
        return false;
    std::string_view named = origin ? origin : referer;
    size_t sep = named.find("://");
    const char* host = Header("Host");
    if (!host || sep != 4 || strncasecmp(named.data(), "http", 4) != 0)
        return true;
    std::string_view authority = named.substr(sep + 3);
    authority = authority.substr(0, std::min(authority.find('/'), std::min(authority.find('?'), authority.find('#'))));
    std::string theirs, ours;
    unsigned theirPort = 0, ourPort = 0;
    SplitAuthority(authority, &theirs, &theirPort);
    SplitAuthority(host, &ours, &ourPort);
    return theirs.empty() || theirs != ours || (theirPort ? theirPort : 80u) != (ourPort ? ourPort : 80u);
}

bool HttpdRequest::RefuseFromOtherSite()
{
    if (!FromOtherSite())
        return false;
    SendStatus(403);
    return true;
}

int Httpd::LogMessage(const mg_connection* conn, const char* message)
{
    // A message on the thread that starts the server says why the start failed: a listening
    // socket it cannot open, a thread it cannot create. Others (a client gone mid-answer) are not
    // errors of ours.
    if (auto* self = static_cast<Httpd*>(mg_get_user_data(mg_get_context(conn)))) {
        std::lock_guard<std::mutex> lock(self->_startLock);
        if (self->_starter == std::this_thread::get_id() && self->_startError.empty()) {
            // Nothing may leave a callback of civetweb's: without memory for the message, the
            // start still fails, with a reason short enough to need none.
            try {
                self->_startError = std::string("civetweb: ") + message;
            } catch (const std::bad_alloc&) {
                self->_startError = "out of memory";
            }
        }
    }
    return 1;
}

void* Httpd::ThreadBegins(const mg_context* ctx, int threadType)
{
    // civetweb's thread types: 0 the acceptor, 1 a request thread.
    auto* self = threadType == 0 || threadType == 1 ? static_cast<Httpd*>(mg_get_user_data(ctx)) : nullptr;
    if (self) {
        std::lock_guard<std::mutex> lock(self->_startLock);
        if (threadType == 0)
            self->_acceptorBegun = true;
        else
            ++self->_threadsBegun;
        self->_startWake.notify_all();
    }
    return nullptr;
}

bool Httpd::Start(const char* const* options)
{
    if (Running())
        return false;
    {
        std::lock_guard<std::mutex> lock(_startLock);
        _starter = std::this_thread::get_id();
        _startError.clear();
        _acceptorBegun = false;
        _threadsBegun = 0;
    }
    if (!LoadUnwinder()) {
        std::lock_guard<std::mutex> lock(_startLock);
        _startError = "the C library's unwinder (libgcc_s.so.1) could not be loaded";
        return false;
    }
    std::string bind;
    for (const char* const* o = options; o && *o && **o; ++o) {
        if (std::strncmp(*o, "bind:", 5) == 0) {
            in_addr addr{};
            if (inet_pton(AF_INET, *o + 5, &addr) != 1)
                return false;
            bind = *o + 5;
        }
    }
    std::string ports = (bind.empty() ? "" : bind + ":") + std::to_string(_port);
    std::string threads = std::to_string(_threads > 0 ? _threads : 1);
    std::string timeout = std::to_string(_readTimeoutMs);
    const char* mgOptions[] = {
        "listening_ports",
        ports.c_str(),
        "num_threads",
        threads.c_str(),
        "request_timeout_ms",
        timeout.c_str(),
        "enable_keep_alive",
        "yes",
        "keep_alive_timeout_ms",
        "5000",
        "tcp_nodelay",
        "1",
        "listen_backlog",
        "256",
        // An absolute request target reaches the server whatever host it names (the server
        // checks the host itself and answers 400 for another one).
        "enable_auth_domain_check",
        "no",
        nullptr,
    };
    mg_callbacks callbacks{};
    callbacks.begin_request = &Httpd::BeginRequest;
    callbacks.connection_close = &Httpd::ConnectionClose;
    callbacks.init_connection = &Httpd::InitConnection;
    callbacks.connection_closed = &Httpd::ConnectionClosed;
    callbacks.log_message = &Httpd::LogMessage;
    callbacks.init_thread = &Httpd::ThreadBegins;
    _ctx = mg_start(&callbacks, this, mgOptions);
    std::unique_lock<std::mutex> lock(_startLock);
    _starter = std::thread::id();
    if (!_ctx) {
        if (_startError.empty())
            _startError = "civetweb could not start";
        return false;
    }
    mg_server_port bound[4];
    int n = mg_get_server_ports(_ctx, 4, bound);
    if (n >= 1)
        _port = static_cast<uint16_t>(bound[0].port);
    _wakeAddress = bind.empty() || bind == "0.0.0.0" ? "127.0.0.1" : bind;
    // civetweb creates the request threads, then the acceptor, whose creation it does not check:
    // when a thread cannot be created (an address-space or process limit) it reports the request
    // thread that failed and goes on, and without the acceptor nothing is ever answered. The
    // server has started when no thread failed and every request thread and the acceptor run.
    const int poolSize = _threads > 0 ? _threads : 1;
    const bool started = _startWake.wait_for(lock, kAcceptorWait, [this, poolSize] {
        return !_startError.empty() || (_acceptorBegun && _threadsBegun == poolSize);
    }) && _startError.empty();
    if (!started) {
        if (_startError.empty() && !_acceptorBegun)
            _startError = "the acceptor thread did not begin within " + std::to_string(kAcceptorWait.count()) + " s";
        else if (_startError.empty())
            _startError = std::to_string(_threadsBegun) + " of the " + threads + " request threads began within " +
                          std::to_string(kAcceptorWait.count()) + " s";
        // civetweb's stop waits for its acceptor: a server without one is left as it is, idle,
        // until the process ends.
        const bool stoppable = _acceptorBegun;
        lock.unlock();
        if (stoppable)
            Stop();
        _ctx = nullptr;
        return false;
    }
    // The pool runs (each request thread takes its request buffer as it begins, and the allocator
    // an arena for it): what is left of the address space is what the requests have for their
    // memory. Too little, and the server would answer little but 503: it does not start.
    if (!AddressSpaceFits(_reserveBytes)) {
        _startError = "after the " + threads + " request threads started, " + std::to_string(_reserveBytes >> 20) +
                      " MiB of address space for serving requests could not be had";
        lock.unlock();
        Stop();
        return false;
    }
    return true;
}

namespace {

// The stop's waker: where it knocks, and when it is done.
struct Knocker {
    sockaddr_in address{};
    std::atomic<bool> stopped{false};
};

// The waker's stack: its knocks need little, and so a stop gets its thread also where the
// address space is short.
constexpr size_t kKnockerStack = size_t(64) << 10;

void* Knock(void* arg)
{
    auto* knocker = static_cast<Knocker*>(arg);
    // The knocks are paced in host time: on a unit in lockstep they leave its clock alone.
    plat::CPeerWait pace(0);
    while (!knocker->stopped.load()) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            (void)!connect(fd, reinterpret_cast<const sockaddr*>(&knocker->address), sizeof knocker->address);
            close(fd);
        }
        for (int i = 0; i < 10 && !knocker->stopped.load(); ++i)
            pace.Pause(2000000u);
    }
    return nullptr;
}

}  // namespace

void Httpd::Stop()
{
    if (!_ctx)
        return;
    // civetweb's acceptor looks at the stop request only between waits of up to 2 s on the
    // listening socket: connections to it while the stop runs end that wait at once. Without a
    // thread for the knocks (no room even for its small stack), the stop takes up to 2 s.
    Knocker knocker;
    knocker.address.sin_family = AF_INET;
    knocker.address.sin_port = htons(_port);
    inet_pton(AF_INET, _wakeAddress.c_str(), &knocker.address.sin_addr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kKnockerStack);
    pthread_t waker;
    const bool knocking = pthread_create(&waker, &attr, &Knock, &knocker) == 0;
    pthread_attr_destroy(&attr);
    mg_stop(_ctx);
    knocker.stopped.store(true);
    if (knocking)
        pthread_join(waker, nullptr);
    _ctx = nullptr;
}

void Httpd::Dispatch(HttpdRequest& request)
{
    if (_gate && _gate->Initialized() && !_gate->Authenticate(request)) {
        if (!request.Answered())
            _gate->NotAuthorized(request);
        return;
    }
    // A request that may change the unit, sent by a page of another site (or of no site a
    // browser will name), is refused: cross-site request forgery. Handlers refuse the GETs
    // that change the unit themselves.
    if (!request.IsMethod("GET") && !request.IsMethod("HEAD") && request.RefuseFromOtherSite())
        return;
    for (HttpdHandler* h : _handlers) {
        bool took = h->Handle(request);
        if (took || request.Answered())
            return;
    }
    request.SendStatus(404);
}

namespace {

// The answer to a request that memory ran out for: fixed text, sent without allocating, and the
// connection closed after it.
constexpr std::string_view kOutOfMemoryAnswer =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: text/html\r\n"
    "Cache-Control: no-cache\r\n"
    "Content-Length: 110\r\n"
    "Connection: close\r\n"
    "\r\n"
    "<html><head><title>503 Service Unavailable</title></head><body><h1>503 Service Unavailable</h1></body></html>\n";
constexpr size_t kOutOfMemoryHeadSize = kOutOfMemoryAnswer.find("\r\n\r\n") + 4;
static_assert(kOutOfMemoryAnswer.size() - kOutOfMemoryHeadSize == 110, "Content-Length of the fixed answer");

void AnswerOutOfMemory(mg_connection* conn)
{
    const mg_request_info* ri = mg_get_request_info(conn);
    const bool head = ri->request_method && std::strcmp(ri->request_method, "HEAD") == 0;
    std::fprintf(stderr, "Httpd: request %s %s failed: out of memory\n", ri->request_method ? ri->request_method : "",
                 ri->local_uri ? ri->local_uri : "");
    mg_disable_connection_keep_alive(conn);
    mg_write(conn, kOutOfMemoryAnswer.data(), head ? kOutOfMemoryHeadSize : kOutOfMemoryAnswer.size());
}

}  // namespace

void Httpd::Serve(HttpdRequest& request)
{
    HttpdSetCurrentRequest(&request);
    try {
        // An absolute target ("GET http://host:port/path") is served when it names this
        // server; a request for another host is not ours to serve.
        if (!request.Authority().empty() && !NamesThisServer(request.Authority(), _port)) {
            request.SetLastReq();
            request.SendStatus(400);
        } else {
            Dispatch(request);
        }
    } catch (const std::bad_alloc& e) {
        // Memory ran out for a moment (a burst of requests under an address-space limit): the
        // request may be asked again.
        std::fprintf(stderr, "Httpd: request %s %s failed: %s\n", request.Method(), request.Path().c_str(), e.what());
        request.SetLastReq();
        request.SendStatus(503, {{"Cache-Control", "no-cache"}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Httpd: request %s %s failed: %s\n", request.Method(), request.Path().c_str(), e.what());
        request.SetLastReq();
        request.SendStatus(500);
    } catch (...) {
        std::fprintf(stderr, "Httpd: request %s %s failed\n", request.Method(), request.Path().c_str());
        request.SetLastReq();
        request.SendStatus(500);
    }
    HttpdSetCurrentRequest(nullptr);
    if (request.ClientGoneSeen()) {
        request.SetLastReq();  // no one to answer; the connection goes
    } else if (request.Busy()) {
        request.ReplaceWithStatus(503, {{"Cache-Control", "no-cache"}});
    }
    // Each request thread serves one connection at a time, and a kept-alive connection keeps
    // its thread while it waits for the next request: when nearly every thread holds one, the
    // answer closes its connection, so that waiting clients get a thread in turn.
    const int threads = _threads > 0 ? _threads : 1;
    if (_openConnections.load() > threads - std::max(1, threads / 8))
        request.SetLastReq();
}

int Httpd::BeginRequest(mg_connection* conn)
{
    auto* self = static_cast<Httpd*>(mg_get_request_info(conn)->user_data);
    // Nothing may leave this function: an exception that passes civetweb's frames ends the
    // process. When memory runs out before the answer is on its way (for the request itself,
    // for the answer of a failed handler, for the answer's text), a fixed answer goes instead:
    // Finish sends nothing unless it can send the whole answer.
    try {
        HttpdRequest request(conn);
        request.SetReadTimeoutMs(self->_readTimeoutMs);
        self->Serve(request);
        request.Finish();
        return request.Status();
    } catch (...) {
        HttpdSetCurrentRequest(nullptr);
    }
    AnswerOutOfMemory(conn);
    return 503;
}

int Httpd::InitConnection(const mg_connection* conn, void** connData)
{
    *connData = nullptr;  // the request finds the connection's socket when it first needs it
    if (auto* self = static_cast<Httpd*>(mg_get_user_data(mg_get_context(conn))))
        self->_openConnections.fetch_add(1);
    return 0;
}

void Httpd::ConnectionClosed(const mg_connection* conn)
{
    if (auto* self = static_cast<Httpd*>(mg_get_user_data(mg_get_context(conn))))
        self->_openConnections.fetch_sub(1);
}

void Httpd::ConnectionClose(const mg_connection* conn)
{
    // civetweb closes the connection without a word on a request it has no local path for:
    // "OPTIONS *" and every "*" target, and an absolute target whose port is not the server's.
    // Each still gets its status here, before the connection goes.
    const mg_request_info* ri = mg_get_request_info(conn);
    if (!ri || !ri->request_method || !ri->request_uri || ri->local_uri || !ri->http_version ||
        (std::strcmp(ri->http_version, "1.1") != 0 && std::strcmp(ri->http_version, "1.0") != 0))
        return;
    std::string_view target = ri->request_uri;
    if (target != "*" && strncasecmp(ri->request_uri, "http://", 7) != 0 &&
        strncasecmp(ri->request_uri, "https://", 8) != 0)
        return;
    // Nothing may leave a callback of civetweb's: without memory for the answer, the connection
    // closes without it.
    try {
        HttpdRequest answer(ri->request_method, "/");
        answer.SetLastReq();
        if (target == "*" && answer.IsMethod("OPTIONS")) {
            answer.SetStatus(200);
            answer.AddHeader("Allow", "GET, HEAD, POST, OPTIONS");
        } else {
            answer.SendStatus(400);
        }
        std::string wire = answer.Serialize();
        mg_write(const_cast<mg_connection*>(conn), wire.data(), wire.size());
    } catch (const std::bad_alloc&) {
    }
}
