// frontd_peer: serves frontd's side of the message-queue protocol on the queues of the root prefix
// (KX9_ROOT) until SIGINT or SIGTERM, one tick per output frame, and prints one line per request.
//
//   frontd_peer [--period-us N]     N microseconds per tick (default one frame at 29.97 fps)
//               [--commands]        also takes commands on standard input, one a line, each
//                                   answered by one line "peer: ok ..." or "peer: error ...";
//                                   the end of the input stops the peer:
//                                     set eParamID_NAME INTEGER    value NAME   (integer value)
//                                     text eParamID_NAME TEXT      string NAME  (text value)
//                                     status TYPE INTEGER (status answers 6, 20, 9, 22)
#include "tests/support/frontd_peer.h"

#include "params/catalogue_values.h"
#include "params/param_catalogue.h"
#include "platform/paths.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

bool ParamByName(const std::string& name, eParam_t* id)
{
    for (const ParamCatalogueEntry& e : ParamCatalogue()) {
        if (e.name && name == e.name) {
            *id = e.paramID;
            return true;
        }
    }
    return false;
}

bool Integer(const std::string& text, long* out)
{
    char* end = nullptr;
    errno = 0;
    *out = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && errno == 0 && *out >= INT32_MIN && *out <= INT32_MAX;
}

// One command line; the answer line.
std::string Command(kx9test::FrontdPeer& peer, const std::string& line)
{
    std::istringstream in(line);
    std::string verb, name;
    in >> verb >> name;
    std::string rest;
    std::getline(in >> std::ws, rest);
    long number = 0;
    if (verb == "status") {
        long type = 0;
        if (!Integer(name, &type) || !Integer(rest, &number))
            return "error status takes TYPE INTEGER";
        peer.SetStatus(type, int(number));
        return "ok " + line;
    }
    eParam_t id = 0;
    if (!ParamByName(name, &id))
        return "error unknown parameter '" + name + "'";
    if (verb == "set" || verb == "text") {
        if (verb == "set" && !Integer(rest, &number))
            return "error set takes an integer";
        if (verb == "set")
            peer.SetValue(id, int(number));
        else
            peer.SetString(id, rest);
        return "ok " + line;
    }
    if (verb == "value")
        return "ok " + name + " " + std::to_string(peer.Value(id));
    if (verb == "string")
        return "ok " + name + " " + peer.String(id);
    return "error unknown command '" + verb + "'";
}

// Reads commands from standard input until `stop` is set. When the input ends (the test that
// started the peer has gone), the peer stops too: SIGTERM to itself, taken by main's sigwait.
void ServeCommands(kx9test::FrontdPeer& peer, std::atomic<bool>& stop)
{
    std::string pending;
    char buffer[4096];
    while (!stop.load()) {
        struct pollfd p = {0, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            kill(getpid(), SIGTERM);
            return;
        }
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const std::string answer = Command(peer, line);
            std::printf("peer: %s\n", answer.c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    SetConfigValueModel(&CatalogueValues());
    if (!plat::RequireRootPrefix("frontd_peer"))
        return 2;
    uint64_t periodNs = kx9test::FrontdPeer::kFramePeriodNs;
    bool commands = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--commands") == 0) {
            commands = true;
            continue;
        }
        if (std::strcmp(argv[i], "--period-us") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long us = std::strtoull(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || us == 0 || us > 10000000) {
                std::fprintf(stderr, "frontd_peer: --period-us takes 1 to 10000000\n");
                return 2;
            }
            periodNs = us * 1000;
        } else {
            std::fprintf(stderr, "usage: frontd_peer [--period-us N] [--commands]\n");
            return 2;
        }
    }
    if (plat::RootPrefix().empty()) {
        std::fprintf(stderr, "frontd_peer: set KX9_ROOT to the unit's root prefix\n");
        return 2;
    }

    // The signals are taken by sigwait below, never by a handler.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    kx9test::FrontdPeer peer;
    if (peer.ConfigMgrQ() < 0 || peer.WebUIQ() < 0 || peer.CaptioningQ() < 0) {
        std::fprintf(stderr, "frontd_peer: cannot open the message queues under %s\n", plat::RootPrefix().c_str());
        return 1;
    }
    peer.MirrorLog(stdout);
    std::printf("frontd_peer: serving the message queues of %s in frontd's place\n", plat::RootPrefix().c_str());
    std::fflush(stdout);
    peer.Start(periodNs);
    std::atomic<bool> stopCommands{false};
    std::thread reader;
    if (commands)
        reader = std::thread([&] { ServeCommands(peer, stopCommands); });
    int signal = 0;
    sigwait(&stop, &signal);
    stopCommands.store(true);
    if (reader.joinable())
        reader.join();
    peer.Stop();
    return 0;
}
