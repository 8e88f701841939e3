// portald: the unit's web configuration server. With any argument it becomes a daemon first
// ("-h" and "--help" only print the usage).
// It reads its settings, sets the server up over the page image built into the program, starts
// it and leaves the work to the server's threads; SIGINT stops the server and ends the process
// with status 0.
#include "params/catalogue_values.h"
#include "platform/log_lines.h"
#include "platform/paths.h"
#include "platform/program_pid.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/portald_settings.h"
#include "steward/portald/portald_setup.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

std::atomic<Httpd*> g_server{nullptr};

// Turns the process into a daemon: the parent ends with status 0, the child goes on detached,
// in "/", with its standard files on /dev/null. Not again when started by process 1.
void Daemonize()
{
    if (getppid() == 1)
        return;
    pid_t pid = fork();
    if (pid < 0)
        std::exit(1);
    if (pid > 0)
        std::exit(0);
    umask(0);
    if (setsid() < 0)
        std::exit(1);
    if (chdir("/") != 0)
        std::exit(1);
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout) ||
        !std::freopen("/dev/null", "w", stderr))
        std::exit(1);
}

// SIGINT is blocked in every thread and taken by this one, so the stop runs outside signal
// context while request threads may hold locks.
void* SignalThread(void*)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    int sig = 0;
    while (sigwait(&set, &sig) != 0 || sig != SIGINT) {
    }
    std::fprintf(stderr, "Caught SIGING, exiting\n");
    std::fflush(stderr);
    if (Httpd* server = g_server.load())
        server->Stop();
    std::exit(0);
}

void InstallSigint()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_t thread;
    PORTALD_SETUP_CHECK(pthread_create(&thread, nullptr, &SignalThread, nullptr) == 0, "pthread_create()");
    pthread_detach(thread);
}

}  // namespace

int main(int argc, char** argv)
{
    SetConfigValueModel(&CatalogueValues());
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf(
            "usage: portald [ARG]  (the web configuration server; with any argument other than -h\n"
            "       or --help it runs as a daemon; settings in KX9_ROOT/etc/portald.conf)\n");
        return 0;
    }
    // Every path of the unit lies under the root prefix; never the host's own. The daemon works
    // from "/", so a relative prefix is made absolute first.
    if (!plat::RequireRootPrefix("portald"))
        return 1;
    if (char* root = realpath(plat::RootPrefix().c_str(), nullptr)) {
        setenv("KX9_ROOT", root, 1);
        std::free(root);
    }
    if (argc > 1)
        Daemonize();
    plat::StampOutputLines();  // each line of the log carries its time
    InstallSigint();

    // Memory that runs out while the server is set up (under an address-space limit) ends the
    // start with status 1, as a thread that cannot start does.
    try {
        PortaldSettings& settings = PortaldCurrentSettings();
        std::string error;
        if (!settings.Load(&error))
            std::fprintf(stderr, "portald: %s\n", error.c_str());
        PORTALD_SETUP_CHECK(error.empty(), "PortaldSettings::Load()");

        // The one web configurator; it opens the message queues and drops stale replies.
        SetTheConfigurator(new KX9_Configurator("/usr/local/bin/", uint32_t(settings.replyWaitMs)));

        Httpd* server = PortaldServerSetup(settings, kPortaldPageImage, kPortaldPageImage_size);
        g_server.store(server);
        PORTALD_SETUP_CHECK(PortaldStartServer(server, settings), "Httpd::Start()");
        // The process's id and the port the server listens on, for scripts and tests (the port
        // file is one decimal number, written the way a pid file is). The port file comes last:
        // it says the server answers, and whoever waits for it finds the pid file written.
        plat::WritePidFile("/var/run/portald.pid", getpid());
        plat::WritePidFile("/var/run/portald.port", server->Port());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "portald: out of memory while starting\n");
        return 1;
    }
    for (;;)
        pause();  // the signal thread ends the process
}
