// Every load and store into a mapped device window (card registers, BCSR, FPGA configuration,
// LUT words, flash, CPLD, display, panel byte) goes through these calls. On the board they are
// volatile accesses; on the simulated unit the device model behind the window reacts at the moment
// of the access. Addresses outside every registered window are plain memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace plat {

uint8_t Load8(const volatile void* addr);
uint16_t Load16(const volatile void* addr);
uint32_t Load32(const volatile void* addr);
void Store8(volatile void* addr, uint8_t value);
void Store16(volatile void* addr, uint16_t value);
void Store32(volatile void* addr, uint32_t value);

// A device model behind a window. Load and Store are called only for the accesses the window
// hooks (below); every other access is a plain access to the window's memory.
class CWindowModel {
public:
    virtual ~CWindowModel() = default;
    virtual uint32_t Load(size_t offset, unsigned width) = 0;            // width 1, 2 or 4 bytes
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
// Registration of the windows a simulated device maps (up to 32 at once per process).
bool RegisterWindow(const SimWindow& window);
void UnregisterWindow(const void* base);
}  // namespace sim

}  // namespace plat
