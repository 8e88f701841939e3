// Window access on the simulated unit. A load or store looks up the window that holds the address
// in a small table of registered windows; where the window's hook table marks the word, the device
// model answers, otherwise the access is a plain volatile access to the mapped store. No access
// makes a system call.
#include "platform/window.h"

#include <mutex>

namespace plat {

namespace {

constexpr int kMaxWindows = 32;

// One registered window. Readers take no lock: the fields are atomics, written only under
// g_mutex, and a slot is emptied (size 0) before it is reused.
struct Slot {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> size{0};
    std::atomic<CWindowModel*> model{nullptr};
    std::atomic<const uint8_t*> loadHooks{nullptr};
    std::atomic<const std::atomic<uint32_t>*> hookAll{nullptr};
    std::atomic<const uint8_t*> storeHooks{nullptr};
};

Slot g_slots[kMaxWindows];
std::atomic<int> g_used{0};  // slots 0 .. g_used-1 may be in use
std::mutex g_mutex;

inline const Slot* Find(uintptr_t a)
{
    const int used = g_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        const Slot& s = g_slots[i];
        if (a - s.base.load(std::memory_order_relaxed) < s.size.load(std::memory_order_relaxed))
            return &s;
    }
    return nullptr;
}

inline bool LoadHooked(const Slot& s, size_t offset)
{
    const auto* all = s.hookAll.load(std::memory_order_relaxed);
    if (all && all->load(std::memory_order_relaxed))
        return true;
    const uint8_t* table = s.loadHooks.load(std::memory_order_relaxed);
    return table && table[offset / 4];
}

inline bool StoreHooked(const Slot& s, size_t offset)
{
    const uint8_t* table = s.storeHooks.load(std::memory_order_relaxed);
    return !table || table[offset / 4];
}

template <typename T>
inline T Load(const volatile void* addr)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    if (const Slot* s = Find(a)) {
        const size_t offset = a - s->base.load(std::memory_order_relaxed);
        if (LoadHooked(*s, offset))
            return T(s->model.load(std::memory_order_relaxed)->Load(offset, sizeof(T)));
    }
    return *static_cast<const volatile T*>(addr);
}

template <typename T>
inline void Store(volatile void* addr, T value)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    if (const Slot* s = Find(a)) {
        const size_t offset = a - s->base.load(std::memory_order_relaxed);
        if (StoreHooked(*s, offset)) {
            s->model.load(std::memory_order_relaxed)->Store(offset, value, sizeof(T));
            return;
        }
    }
    *static_cast<volatile T*>(addr) = value;
}

}  // namespace

uint8_t Load8(const volatile void* addr) { return Load<uint8_t>(addr); }
uint16_t Load16(const volatile void* addr) { return Load<uint16_t>(addr); }
uint32_t Load32(const volatile void* addr) { return Load<uint32_t>(addr); }
void Store8(volatile void* addr, uint8_t value) { Store<uint8_t>(addr, value); }
void Store16(volatile void* addr, uint16_t value) { Store<uint16_t>(addr, value); }
void Store32(volatile void* addr, uint32_t value) { Store<uint32_t>(addr, value); }

namespace sim {

bool RegisterWindow(const SimWindow& window)
{
    if (!window.base || window.size == 0 || !window.model)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    int used = g_used.load();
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
