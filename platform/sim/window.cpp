// Window registry of the simulated unit. The access path itself is inline in window.h: a load or
// store looks up the window that holds the address in this small table; where the window's hook
// table marks the word, the device model answers, otherwise the access is a plain volatile access
// to the mapped store. No access makes a system call.
#include "platform/window.h"

#include <mutex>

namespace plat {

namespace sim {

namespace detail {
Slot g_slots[kMaxWindows];
std::atomic<int> g_used{0};
}  // namespace detail

namespace {
std::mutex g_mutex;
}

bool RegisterWindow(const SimWindow& window)
{
    using namespace detail;
    if (!window.base || window.size == 0 || !window.model)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const int used = g_used.load();
    int slot = -1;
    for (int i = 0; i < used; ++i) {
        if (g_slots[i].size.load() == 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        if (used == kMaxWindows)
            return false;
        slot = used;
    }
    Slot& s = g_slots[slot];
    s.model.store(window.model);
    s.loadHooks.store(window.loadHooks);
    s.hookAll.store(window.hookAll);
    s.storeHooks.store(window.storeHooks);
    s.base.store(reinterpret_cast<uintptr_t>(window.base));
    s.size.store(window.size, std::memory_order_release);
    if (slot == used)
        g_used.store(used + 1, std::memory_order_release);
    return true;
}

void UnregisterWindow(const void* base)
{
    using namespace detail;
    std::lock_guard<std::mutex> lock(g_mutex);
    const int used = g_used.load();
    for (int i = 0; i < used; ++i) {
        Slot& s = g_slots[i];
        if (s.size.load() != 0 && s.base.load() == reinterpret_cast<uintptr_t>(base)) {
            s.size.store(0);
            s.base.store(0);
            break;
        }
    }
    int last = g_used.load();
    while (last > 0 && g_slots[last - 1].size.load() == 0)
        --last;
    g_used.store(last, std::memory_order_release);
}

}  // namespace sim

}  // namespace plat
