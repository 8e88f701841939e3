/*
 * Runs the front-panel daemon of the unit. Main either runs the -config commands against
 * configuration flash and exits with their status, or takes an exclusive lock file and builds the
 * UI state machine and card. It then loops one frame pass per output vertical interrupt. The
 * erase, import, copy and setparam commands first ask RunningFrontd and are refused while a daemon
 * holds the lock. Each configuration command builds its own manager and access object and deletes
 * both afterwards.
 */
#include "child/kx9/frontd/frontd.h"

#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/cfgmgr_kx9_flashv2.h"
#include "child/kx9/display/noritake.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "child/kx9/panel/input_device.h"
#include "child/kx9/panel/ui_state_machine.h"
#include "params/config_access_kx9.h"
#include "platform/log_lines.h"
#include "platform/paths.h"
#include "platform/program_pid.h"
#include "qrb6projects/classes/card.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace frontd {

namespace {

// The path is resolved through plat::HostPath, and RunningFrontd asks plat::LockHolder about the
// same name.
constexpr const char* kLockFile = "/var/run/frontd.lock";
// The descriptor stays open for the life of the process, which keeps the flock held.
int gLockFd = -1;

// This is a prefix test only, so "exporter" also matches "export".
bool BeginsWith(const char* text, const char* word) { return std::strncmp(text, word, std::strlen(word)) == 0; }

// The commands that write flash are refused while a frontd of this unit runs: its next ping-pong
// would drop the change, or its append position would no longer match the sector.
bool RefusedWhileRunning(const char* word)
{
    const pid_t pid = RunningFrontd();
    // A pid of 0 means no running daemon was found.
    if (pid == 0)
        return false;
    std::printf("%s refused: frontd (pid %d) of this unit is running; stop it first\n", word, (int)pid);
    return true;
}

// A manager of its own for the configuration ID (FPGA through the CPLD accelerator), started as
// at a normal start, and the access object on it; the work runs on them, then both are deleted.
// False when the manager did not start or the work failed.
template <typename Work>
bool WithConfiguration(int configID, Work work)
{
    // The access object is built even when Init fails; the && then skips the work, and both
    // objects are deleted in reverse order of creation.
    auto* manager = new CCfgMgr_KX9_FlashV2(configID, 1);
    bool ok = manager->Init();
    auto* access = new CConfigAccess_KX9(manager);
    ok = ok && work(manager, access);
    delete access;
    delete manager;
    return ok;
}

// False when the command was refused or its save failed.
bool SetParamCommand(const char* command)
{
    int configID = 0;
    unsigned int paramID = 0;
    if (std::strchr(command, '\'') != nullptr) {
        char text[1024] = {};
        // For "setparam 2 1a 'abc'", configID is 2, paramID is 0x1a and text is "abc'". Because %s
        // stops at a blank, only the first word is kept.
        if (std::sscanf(command, "setparam %d %x '%1023s", &configID, &paramID, text) < 3) {
            std::printf("setparam refused: no text after the apostrophe\n");
            return false;
        }
        // The text runs to the next blank; its last apostrophe ends it.
        if (char* end = std::strrchr(text, '\''))
            *end = '\0';
        // The running check comes after parsing and before any flash manager is built.
        if (RefusedWhileRunning("setparam"))
            return false;
        const std::string value(text);
        return WithConfiguration(configID, [&](CCfgMgr_KX9_FlashV2* manager, CConfigAccess_KX9* access) {
            access->SetConfigParam((eParam_t)paramID, value);
            return manager->WriteToConfigFlash();
        });
    }
    int value = 0;
    // Fields that do not parse stay 0, since the sscanf count is not checked in this form.
    std::sscanf(command, "setparam %d %x %d", &configID, &paramID, &value);
    if (RefusedWhileRunning("setparam"))
        return false;
    return WithConfiguration(configID, [&](CCfgMgr_KX9_FlashV2* manager, CConfigAccess_KX9* access) {
        access->SetConfigParam((eParam_t)paramID, value);
        return manager->WriteToConfigFlash();
    });
}

// "import" and "export": a sector (510 by default) and a path, which must be given.
bool SectorAndPath(const char* command, const char* format, const char* word, int* sector, std::string* path)
{
    char buffer[1024] = {};
    *sector = 510;
    // Both the sector and the path must parse: "import 3 /tmp/a" gives sector 3, while "import
    // /tmp/a" parses neither and is refused.
    if (std::sscanf(command, format, sector, buffer) < 2 || buffer[0] == '\0') {
        std::printf("%s refused: no file named\n", word);
        return false;
    }
    *path = buffer;
    return true;
}

}  // namespace

bool HandleConfigCommand(const char* command)
{
    // Words are tried in this order by prefix. A command matching none returns true, so it does
    // not count as a failure.
    static const char* const kWords[] = {"erase", "import", "export", "copy", "setparam", "exit"};
    const char* word = nullptr;
    for (const char* w : kWords)
        if (BeginsWith(command, w)) {
            word = w;
            break;
        }
    if (word == nullptr)
        return true;
    std::printf("handling config command %s\n", command);
    std::fflush(stdout);

    // Each command's own messages say why it was refused or failed.
    bool ok = false;
    if (std::strcmp(word, "erase") == 0) {
        int sector = 510;
        // Without a sector number, the erase uses 510.
        std::sscanf(command, "erase %d", &sector);
        ok = !RefusedWhileRunning("erase") && CConfigFlashV2::EraseConfigSector(sector);
    } else if (std::strcmp(word, "import") == 0) {
        int sector = 510;
        std::string path;
        ok = SectorAndPath(command, "import %d %1023s", "import", &sector, &path) && !RefusedWhileRunning("import") &&
             CConfigFlashV2::ImportConfigSector(sector, path);
    } else if (std::strcmp(word, "export") == 0) {
        int sector = 510;
        std::string path;
        // Export has no running check.
        ok = SectorAndPath(command, "export %d %1023s", "export", &sector, &path) &&
             CConfigFlashV2::ExportConfigSector(sector, path);
    } else if (std::strcmp(word, "copy") == 0) {
        int sourceID = 0;
        int unused = 0;
        std::sscanf(command, "copy %d %d", &sourceID, &unused);
        // The work does nothing and returns true, so success rests on the manager for sourceID
        // starting.
        ok = !RefusedWhileRunning("copy") &&
             WithConfiguration(sourceID, [](CCfgMgr_KX9_FlashV2*, CConfigAccess_KX9*) { return true; });
    } else if (std::strcmp(word, "setparam") == 0) {
        ok = SetParamCommand(command);
    } else {
        // Only "exit" reaches here; the process ends at once with status 1.
        std::fflush(stdout);
        std::exit(1);
    }
    std::fflush(stdout);
    return ok;
}

bool RunConfigCommands(int argc, char** argv, bool* failed)
{
    bool seen = false;
    if (failed != nullptr)
        *failed = false;
    // Every "-config" that is followed by an argument runs in turn. A trailing "-config" with none
    // still counts as seen, so Main exits without starting the daemon.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-config") != 0)
            continue;
        seen = true;
        if (i + 1 < argc && !HandleConfigCommand(argv[i + 1]) && failed != nullptr)
            *failed = true;
    }
    return seen;
}

void ApplyStartupMode(int argc)
{
    gNotProgrammingXilinx = 0;
    gNotChangingIPAddress = 0;
    gExternalBitfileProgramming = 0;
    // argc includes the program name, so one ARG gives argc 2.
    if (argc == 2) {
        std::printf("Not programming Xilinx.\n");
        gNotProgrammingXilinx = 1;
    } else if (argc == 3) {
        std::printf("Not changing IP Address. \n");
        gNotChangingIPAddress = 1;
    } else if (argc > 3) {
        std::printf("Will use external BitFile Programming method.\n");
        gExternalBitfileProgramming = 1;
    }
}

bool LifeboatMode()
{
    struct stat st;
    return ::stat(plat::HostPath("/usr/local/bin/lifeboat").c_str(), &st) == 0;
}

bool AcquireRunLock(pid_t* holder)
{
    if (holder != nullptr)
        *holder = 0;
    const std::string path = plat::HostPath(kLockFile);
    // Errors from mkdir are ignored; an existing directory is the usual case.
    const std::string dir = path.substr(0, path.rfind('/'));
    ::mkdir(plat::HostPath("/var").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::printf("frontd: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    // The lock is exclusive and non-blocking: failure means another process holds it, and that
    // holder's pid is reported.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (holder != nullptr)
            *holder = RunningFrontd();
        return false;
    }
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%d\n", (int)::getpid());
    // A pid that cannot be written is only logged; the lock is still held and true is returned.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, (size_t)n, 0) != n)
        std::printf("frontd: cannot write its pid to %s\n", path.c_str());
    gLockFd = fd;
    return true;
}

pid_t RunningFrontd() { return plat::LockHolder(kLockFile); }

const char* const kUsage =
    "usage: frontd [-config \"erase|import|export|copy|setparam|exit ...\"]... (runs the commands and exits;"
    " status 1 when one was refused or failed) | frontd [ARG...] (runs the unit; one ARG: no FPGA programming,"
    " two: IP settings left alone, three or more: external FPGA programming)\n";

void FramePass(CQRB6Card& card, int& frameCounter, const std::function<void()>& work)
{
    // An exception ends only this pass's work; the counter and register write still run, and the
    // loop goes on.
    try {
        work();
    } catch (...) {
        std::printf("Exception.  Whoop-te-doo.\n");
    }
    ++frameCounter;
    // The counter runs from 0 to 59: the 60th pass writes 1 and restarts it, and every other pass
    // writes 0.
    if (frameCounter > 59) {
        card.WriteRegister(0, 1, 0x10000, 16);
        frameCounter = 0;
    } else {
        card.WriteRegister(0, 0, 0x10000, 16);
    }
}

int Main(int argc, char** argv)
{
    // The log of a background frontd is a file: one line at a time reaches it.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Help is given only when it is the sole argument.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (!plat::RequireRootPrefix("frontd"))
        return 2;
    bool failed = false;
    // Command mode returns before line stamping, the startup mode and the run lock.
    if (RunConfigCommands(argc, argv, &failed))
        return failed ? 1 : 0;
    // A running frontd writes its log: each line carries its time.
    plat::StampOutputLines();
    ApplyStartupMode(argc);

    pid_t holder = 0;
    if (!AcquireRunLock(&holder)) {
        std::printf("frontd: another frontd (pid %d) runs on this unit\n", (int)holder);
        return 1;
    }

    const bool lifeboat = LifeboatMode();
    auto* stateMachine = new CUIStateMachine(lifeboat);
    // In lifeboat mode, the display is set to reverse once, and its object is then deleted.
    if (lifeboat) {
        auto* display = new CNoritake();
        display->SetReverse();
        delete display;
    }
    auto* card = new CQRB6Card(0, false, 0xCF, nullptr);
    card->SubscribeOutputVerticalEvent();

    int frameCounter = 0;
    for (;;) {
        FramePass(*card, frameCounter, [&] {
            // Each pass waits for the output vertical interrupt subscribed above before polling
            // the buttons and running the state machine.
            card->WaitForInterrupt(eOutputVerticalInterrupt, 43);
            CButton::Poll();
            int remoteChanged = 0;
            int gpiFreeze = 0;
            stateMachine->ProcessInput(remoteChanged, gpiFreeze);
            stateMachine->PeriodicHardwareUpdate(remoteChanged, gpiFreeze);
        });
    }
}

}  // namespace frontd
