#include "temp_root.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/queues.h"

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

// System V queues outlive the folder whose key files name them: the queues this root made (those
// of its record) go with the root, so no test meets messages that a finished one left behind. A
// queue of another root that shares a key is left alone.
static void RemoveQueuesOf(const std::string& root) { plat::RemoveRecordedQueues(root); }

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
