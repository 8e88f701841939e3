#include "platform/httpd/httpd.h"

#include "platform/httpd/httpd_auth.h"

#include <arpa/inet.h>
#include <civetweb.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <strings.h>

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

void HttpdSetTrace(bool on)
{
    g_trace.store(on);
}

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

Httpd::~Httpd()
{
    Stop();
}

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

int QuietLog(const mg_connection*, const char*)
{
    return 1;  // civetweb's own messages (a client gone mid-answer) are not errors of ours
}

// True when a POST's "Origin", if it names a host, names the host the request was sent to.
bool SameOrigin(const HttpdRequest& request)
{
    const char* origin = request.Header("Origin");
    if (!origin || std::strcmp(origin, "null") == 0)
        return true;
    const char* sep = std::strstr(origin, "://");
    const char* host = request.Header("Host");
    if (!sep || !host)
        return false;
    std::string authority(sep + 3);
    size_t slash = authority.find('/');
    if (slash != std::string::npos)
        authority.resize(slash);
    return strcasecmp(authority.c_str(), host) == 0;
}

}  // namespace

bool Httpd::Start(const char* const* options)
{
    if (Running())
        return false;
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
        "listening_ports", ports.c_str(),
        "num_threads", threads.c_str(),
        "request_timeout_ms", timeout.c_str(),
        "enable_keep_alive", "yes",
        "keep_alive_timeout_ms", "5000",
        "tcp_nodelay", "1",
        "listen_backlog", "256",
        nullptr,
    };
    mg_callbacks callbacks{};
    callbacks.begin_request = &Httpd::BeginRequest;
    callbacks.log_message = &QuietLog;
    _ctx = mg_start(&callbacks, this, mgOptions);
    if (!_ctx)
        return false;
    mg_server_port bound[4];
    int n = mg_get_server_ports(_ctx, 4, bound);
    if (n >= 1)
        _port = static_cast<uint16_t>(bound[0].port);
    return true;
}

void Httpd::Stop()
{
    if (_ctx) {
        mg_stop(_ctx);
        _ctx = nullptr;
    }
}

void Httpd::Dispatch(HttpdRequest& request)
{
    if (_gate && _gate->Initialized() && !_gate->Authenticate(request)) {
        if (!request.Answered())
            _gate->NotAuthorized(request);
        return;
    }
    // A form posted from a page of another site is refused (cross-site request forgery).
    if (request.IsMethod("POST") && !SameOrigin(request)) {
        request.SendStatus(403);
        return;
    }
    for (HttpdHandler* h : _handlers) {
        bool took = h->Handle(request);
        if (took || request.Answered())
            return;
    }
    request.SendStatus(404);
}

int Httpd::BeginRequest(mg_connection* conn)
{
    auto* self = static_cast<Httpd*>(mg_get_request_info(conn)->user_data);
    HttpdRequest request(conn);
    request.SetReadTimeoutMs(self->_readTimeoutMs);
    try {
        self->Dispatch(request);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Httpd: request %s %s failed: %s\n", request.Method(), request.Path().c_str(), e.what());
        request.SetLastReq();
        request.SendStatus(500);
    } catch (...) {
        std::fprintf(stderr, "Httpd: request %s %s failed\n", request.Method(), request.Path().c_str());
        request.SetLastReq();
        request.SendStatus(500);
    }
    request.Finish();
    return request.Status();
}
