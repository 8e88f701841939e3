// The HTTP server kit: a server with a list of handlers, each answering the requests under its
// URL prefix, over civetweb as transport. Every request first passes the server's authentication
// gate (when one is set), then is offered to the handlers in order of descending prefix length
// (equal lengths in installation order); the first handler that takes it answers it, and a
// request that no handler takes gets the standard 404 page.
#pragma once

#include "platform/httpd/httpd_request.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mg_connection;
struct mg_context;
class HttpdAuthenticator;

// The kit's operating-system layer: call once before any server is created. 0 on success.
class HttpdOpSys {
public:
    static int Init();
};

// The kit's trace facility: handlers note their steps through it. Off unless switched on (the lines
// go to standard error); traces carry no behaviour.
void HttpdTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void HttpdSetTrace(bool on);

class HttpdHandler {
public:
    explicit HttpdHandler(const char* prefix);
    virtual ~HttpdHandler();
    HttpdHandler(const HttpdHandler&) = delete;
    HttpdHandler& operator=(const HttpdHandler&) = delete;

    // Answers the request and returns true, or returns false to let the next handler have it.
    // A handler that has written anything has taken the request, whatever it returns.
    virtual bool Handle(HttpdRequest& request) = 0;

    // The authenticator this handler offers as the server's gate (null: none).
    virtual HttpdAuthenticator* GateAuthenticator() { return nullptr; }

    // True when the request's path (%-decoded, dot segments removed) begins with the prefix;
    // what follows the prefix is not examined ("/optionsX" lies under "/options").
    bool IsMe(const HttpdRequest& request) const;
    const std::string& Prefix() const { return _prefix; }

private:
    std::string _prefix;
};

class Httpd {
public:
    // A server in the stopped state. The host text names the server in messages.
    Httpd(const char* host, uint16_t port);
    ~Httpd();
    Httpd(const Httpd&) = delete;
    Httpd& operator=(const Httpd&) = delete;

    // Adds a handler while the server is stopped (false on a running server or a null handler).
    // The first handler that offers a gate authenticator becomes the server's gate.
    bool Install(HttpdHandler* handler);
    // The handlers in dispatch order.
    std::vector<HttpdHandler*> Handlers() const { return _handlers; }

    // Size of the request-thread pool (before Start; default 64).
    void SetThreads(int threads) { _threads = threads; }
    // Bound on every wait for the client (before Start; default 10 s).
    void SetReadTimeoutMs(int ms) { _readTimeoutMs = ms; }
    // Address space that must still be free once the pool runs, for the requests' memory (before
    // Start; default kServeReserve, room for a few requests at once). Under an address-space
    // limit that the pool leaves less of, the server does not start.
    void SetReserveBytes(size_t bytes) { _reserveBytes = bytes; }
    static constexpr size_t kServeReserve = size_t(1) << 20;
    // Connections the request threads hold now (each thread serves one at a time).
    int OpenConnections() const { return _openConnections.load(); }

    // Opens the listening socket and starts the pool. The option list holds "key:value" texts
    // ended by an empty text or null; "bind:" followed by a dotted IPv4 address binds the
    // socket to that address (otherwise every local address). True once every request thread
    // and the acceptor run and the reserve of address space is still free. False when the server
    // cannot start (the port is taken, a bad option, a thread that cannot be created, no room
    // left to serve), with the reason in StartError(); a server whose acceptor could not start
    // cannot be stopped, and its threads stay idle until the process ends. Before the pool
    // starts it loads what the C library would otherwise load the first time a thread unwinds
    // (its unwinder), so that nothing ending a request or a thread is loaded when memory may have
    // run out.
    bool Start(const char* const* options);
    // Why the last Start failed (civetweb's message, or the acceptor that never began).
    std::string StartError() const
    {
        std::lock_guard<std::mutex> lock(_startLock);
        return _startError;
    }
    // Stops accepting, waits for the request threads and leaves the server stopped.
    void Stop();
    bool Running() const { return _ctx != nullptr; }

    const char* Host() const { return _host.c_str(); }
    // The port asked for; after Start, the port the socket is bound to (a free one for 0).
    uint16_t Port() const { return _port; }

    // Runs one request through the gate and the handlers (the transport calls it; tests too).
    void Dispatch(HttpdRequest& request);

private:
    // The gate, the handlers and the server's rules on the answer (500 for a handler that
    // failed, 503 when memory ran out or a resource stayed busy, the connection closed when
    // nearly every thread holds one); the answer is not sent yet.
    void Serve(HttpdRequest& request);
    static int BeginRequest(mg_connection* conn);
    static int LogMessage(const mg_connection* conn, const char* message);
    static void* ThreadBegins(const mg_context* ctx, int threadType);
    static void ConnectionClose(const mg_connection* conn);
    static int InitConnection(const mg_connection* conn, void** connData);
    static void ConnectionClosed(const mg_connection* conn);

    std::string _host;
    uint16_t _port;
    int _threads = 64;
    int _readTimeoutMs = 10000;
    size_t _reserveBytes = kServeReserve;
    std::atomic<int> _openConnections{0};
    mg_context* _ctx = nullptr;
    std::vector<HttpdHandler*> _handlers;
    HttpdAuthenticator* _gate = nullptr;
    std::string _wakeAddress = "127.0.0.1";  // where Stop connects to wake the acceptor

    // What a start reports: whether the acceptor has begun running, how many request threads
    // have, and why the start failed (civetweb's messages on the starting thread while it starts
    // the server).
    mutable std::mutex _startLock;
    std::condition_variable _startWake;
    std::thread::id _starter;
    bool _acceptorBegun = false;
    int _threadsBegun = 0;
    std::string _startError;
};
