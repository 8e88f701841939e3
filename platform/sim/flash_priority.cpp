// The priority seam on the simulated unit: the flash erase's priority changes are recorded per
// process and never reach the host scheduler.
#include "platform/priority.h"

#include <sys/resource.h>
#include <cerrno>
#include <mutex>

namespace plat {
namespace {

std::mutex g_lock;
bool g_known = false;
int g_priority = 0;
bool g_refused = false;
std::vector<int> g_history;

void LearnHostPriority()
{
    if (!g_known) {
        errno = 0;
        int p = getpriority(PRIO_PROCESS, 0);
        g_priority = (p == -1 && errno != 0) ? 0 : p;
        g_known = true;
    }
}

}  // namespace

int GetPriority()
{
    std::lock_guard<std::mutex> lock(g_lock);
    LearnHostPriority();
    return g_priority;
}

bool SetPriority(int priority)
{
    std::lock_guard<std::mutex> lock(g_lock);
    LearnHostPriority();
    g_history.push_back(priority);
    if (g_refused) {
        errno = EACCES;
        return false;
    }
    g_priority = priority;
    return true;
}

namespace sim {

std::vector<int> PriorityHistory()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_history;
}

void ClearPriorityHistory()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_history.clear();
}

void SetPriorityRefused(bool refused)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refused = refused;
}

}  // namespace sim
}  // namespace plat
