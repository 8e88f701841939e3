#include "temp_root.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "pantry/queue/cfgmgr_messages.h"

namespace kx9test {

static void RemoveQueuesOf(const std::string& root);

// A death test's child ends through exit() inside the test, so the roots it made never see their
// destructors: they are removed at exit instead. Only the process that made a root removes it,
// so a forked child that exits leaves its parent's root alone.
namespace {
std::mutex gLiveLock;
std::map<std::string, pid_t>& LiveRoots()
{
    static auto* roots = new std::map<std::string, pid_t>;
    return *roots;
}
void RemoveRootsAtExit()
{
    std::lock_guard<std::mutex> g(gLiveLock);
    for (const auto& [path, owner] : LiveRoots()) {
        if (owner != getpid())
            continue;
        RemoveQueuesOf(path);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}
}  // namespace

TempRoot::TempRoot()
{
    if (const char* prev = std::getenv("KX9_ROOT")) {
        _previous = prev;
        _hadPrevious = true;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "kx9test.XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    _path = tmpl;
    setenv("KX9_ROOT", _path.c_str(), 1);
    static const bool registered = std::atexit(RemoveRootsAtExit) == 0;
    (void)registered;
    std::lock_guard<std::mutex> g(gLiveLock);
    LiveRoots()[_path] = getpid();
}

// System V queues outlive the folder whose key files name them, and a later root can get the same
// inode numbers back, and with them the same ftok keys: the root's queues go with the root, so no
// test meets messages that a finished one left behind.
static void RemoveQueuesOf(const std::string& root)
{
    for (cfgmsg::Queue q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning}) {
        const std::string keyFile = root + cfgmsg::KeyPath(q);
        if (access(keyFile.c_str(), F_OK) != 0)
            continue;
        const key_t key = ftok(keyFile.c_str(), 0);
        if (key == -1 || key == IPC_PRIVATE)
            continue;
        const int id = msgget(key, 0);
        if (id >= 0)
            msgctl(id, IPC_RMID, nullptr);
    }
}

TempRoot::~TempRoot()
{
    {
        std::lock_guard<std::mutex> g(gLiveLock);
        LiveRoots().erase(_path);
    }
    RemoveQueuesOf(_path);
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
    if (_hadPrevious)
        setenv("KX9_ROOT", _previous.c_str(), 1);
    else
        unsetenv("KX9_ROOT");
}

}  // namespace kx9test
