// Every load and store into a mapped device window (card registers, BCSR, FPGA configuration,
// LUT words, flash, CPLD, display, panel byte) goes through these calls. On the board they are
// volatile accesses; on the simulated unit the device model behind the window reacts at the moment
// of the access. Addresses outside every registered window are plain memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace plat {

inline uint8_t Load8(const volatile void* addr);
inline uint16_t Load16(const volatile void* addr);
inline uint32_t Load32(const volatile void* addr);
inline void Store8(volatile void* addr, uint8_t value);
inline void Store16(volatile void* addr, uint16_t value);
inline void Store32(volatile void* addr, uint32_t value);

// A device model behind a window. Load and Store are called only for the accesses the window
// hooks (below); every other access is a plain access to the window's memory.
class CWindowModel {
public:
    virtual ~CWindowModel() = default;
    virtual uint32_t Load(size_t offset, unsigned width) = 0;  // width 1, 2 or 4 bytes
    virtual void Store(size_t offset, uint32_t value, unsigned width) = 0;
};

// How a window routes its accesses to its model.
//  loadHooks:  one byte per 32-bit word of the window, nonzero where the model answers loads of that
//              word; null: no word is hooked by this table.
//  hookAll:    when it points to a nonzero word (which may live in shared memory), every load is
//              hooked (a flash chip in command or status mode, for example).
//  storeHooks: one byte per 32-bit word, nonzero where stores reach the model; null: every store
//              reaches the model.
struct SimWindow {
    void* base = nullptr;
    size_t size = 0;
    CWindowModel* model = nullptr;
    const uint8_t* loadHooks = nullptr;
    const std::atomic<uint32_t>* hookAll = nullptr;
    const uint8_t* storeHooks = nullptr;
};

namespace sim {
// Registration of the windows a simulated device maps (up to kMaxWindows at once per process:
// every card object maps its own register window, and frontd holds a card per feature class).
bool RegisterWindow(const SimWindow& window);
void UnregisterWindow(const void* base);
}  // namespace sim

// ---- the access path (inline: a register access costs a table lookup, never a call) ----
namespace sim::detail {

constexpr int kMaxWindows = 256;

// One registered window. Readers take no lock: the fields are atomics written under the registry's
// lock, and a slot is emptied (size 0) before it is reused.
struct Slot {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> size{0};
    std::atomic<CWindowModel*> model{nullptr};
    std::atomic<const uint8_t*> loadHooks{nullptr};
    std::atomic<const std::atomic<uint32_t>*> hookAll{nullptr};
    std::atomic<const uint8_t*> storeHooks{nullptr};
};
extern Slot g_slots[kMaxWindows];
extern std::atomic<int> g_used;  // slots 0 .. g_used-1 may be in use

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

template <typename T>
inline T Load(const volatile void* addr)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    if (const Slot* s = Find(a)) {
        const size_t offset = a - s->base.load(std::memory_order_relaxed);
        const uint8_t* table = s->loadHooks.load(std::memory_order_relaxed);
        const auto* all = s->hookAll.load(std::memory_order_relaxed);
        if (__builtin_expect((table && table[offset / 4]) || (all && all->load(std::memory_order_relaxed)), 0))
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
        const uint8_t* table = s->storeHooks.load(std::memory_order_relaxed);
        if (!table || table[offset / 4]) {
            s->model.load(std::memory_order_relaxed)->Store(offset, value, sizeof(T));
            return;
        }
    }
    *static_cast<volatile T*>(addr) = value;
}

}  // namespace sim::detail

inline uint8_t Load8(const volatile void* addr) { return sim::detail::Load<uint8_t>(addr); }
inline uint16_t Load16(const volatile void* addr) { return sim::detail::Load<uint16_t>(addr); }
inline uint32_t Load32(const volatile void* addr) { return sim::detail::Load<uint32_t>(addr); }
inline void Store8(volatile void* addr, uint8_t value) { sim::detail::Store<uint8_t>(addr, value); }
inline void Store16(volatile void* addr, uint16_t value) { sim::detail::Store<uint16_t>(addr, value); }
inline void Store32(volatile void* addr, uint32_t value) { sim::detail::Store<uint32_t>(addr, value); }

}  // namespace plat
