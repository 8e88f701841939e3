// frontd_peer: serves frontd's side of the message-queue protocol on the queues of the root prefix
// (KX9_ROOT) until SIGINT or SIGTERM, one tick per output frame, and prints one line per request.
//
//   frontd_peer [--period-us N]     N microseconds per tick (default one frame at 29.97 fps)
#include "tests/support/frontd_peer.h"

#include "platform/paths.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (!plat::RequireRootPrefix("frontd_peer"))
        return 2;
    uint64_t periodNs = kx9test::FrontdPeer::kFramePeriodNs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--period-us") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long us = std::strtoull(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || us == 0 || us > 10000000) {
                std::fprintf(stderr, "frontd_peer: --period-us takes 1 to 10000000\n");
                return 2;
            }
            periodNs = us * 1000;
        } else {
            std::fprintf(stderr, "usage: frontd_peer [--period-us N]\n");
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
    int signal = 0;
    sigwait(&stop, &signal);
    peer.Stop();
    return 0;
}
