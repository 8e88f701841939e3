/*
 * Models the memory-mapped front-panel byte over a state file shared by every process of the unit.
 * PanelMapWindow maps that state, pairs it with a CPanelModel and registers a page whose accesses
 * are routed to the model's Load and Store. PanelUnmapWindow undoes this, and g_windows tracks the
 * live pages. Loads answer script bytes first, then the buttons byte with bits cleared for presses
 * still within their output-vertical count; Stores latch the byte into a 64-entry history ring.
 * The control-side functions write scripts and presses and read the history through the same
 * state.
 */
#include "platform/sim/panel_model.h"
#include "platform/sim/card_model.h"
#include "platform/sim/unit_files.h"

#include "platform/paths.h"
#include "platform/physmem.h"
#include "platform/window.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace plat::sim::panel {

namespace {

constexpr uint32_t kMagic = 0x4B585042;  // "KXPB"

std::string StatePath() { return plat::UnitDir() + "/panel"; }

uint64_t Verticals(card::CCard& card)
{
    // Realtime ticks are counted first, so a press is judged against the current vertical count
    // rather than a stale one.
    card.CatchUpRealtime();
    return card.Shared().irq[0].occurrences.load();
}

// The buttons a press holds at this output-vertical count, as a mask of their bits.
uint8_t HeldMask(const PanelState& st, uint64_t verticals)
{
    uint8_t mask = 0;
    for (unsigned i = 0; i < kButtonCount; ++i) {
        const uint64_t through = st.heldThrough[i].load();
        // A press at count 100 for 3 frames stores 103 and holds the button through counts 100 to
        // 103; 0 means no press.
        if (through != 0 && verticals <= through)
            mask |= kButtons[i].bit;
    }
    return mask;
}

// The device model behind one mapping of the byte in this process.
class CPanelModel : public plat::CWindowModel {
public:
    explicit CPanelModel(PanelState* st) : _st(st) {}

    uint32_t Load(size_t, unsigned) override
    {
        const uint32_t length = _st->scriptLength.load();
        if (_st->scriptNext.load() < length) {
            // The check followed by fetch_add gives concurrent readers distinct indexes. The
            // second test drops an index that a racing reader pushed past the end, and keeps it
            // inside the array.
            const uint32_t at = _st->scriptNext.fetch_add(1);
            if (at < length && at < kScriptBytes)
                return _st->script[at];
        }
        uint8_t byte = uint8_t(_st->buttons.load());
        bool anyHeld = false;
        // A card is needed only once some press has been made; with none, the byte is answered
        // without creating one.
        for (unsigned i = 0; i < kButtonCount; ++i)
            anyHeld = anyHeld || _st->heldThrough[i].load() != 0;
        if (anyHeld) {
            if (!_card)
                _card = std::make_unique<card::CCard>();
            if (_card->Ok())
                byte &= uint8_t(~HeldMask(*_st, Verticals(*_card)));
        }
        return byte;
    }

    void Store(size_t, uint32_t value, unsigned) override
    {
        const uint8_t byte = uint8_t(value);
        // Sequence numbers start at 1, which leaves 0 free to mark an entry being written.
        const uint64_t seq = _st->writes.fetch_add(1) + 1;
        _st->latched.store(byte);
        const uint64_t next = _st->historyNext.load();
        if (next > 0) {
            HistoryEntry& last = _st->history[(next - 1) % kHistoryEntries];
            // Equal writes with consecutive sequence numbers extend the last entry: writes of 5,
            // 5, 7 as 1, 2, 3 give entries {1, 2, 5} and {3, 3, 7}.
            if (last.value.load() == byte && last.lastSeq.load() + 1 == seq) {
                last.lastSeq.store(seq);
                return;
            }
        }
        HistoryEntry& e = _st->history[next % kHistoryEntries];
        // firstSeq is cleared first and set last with release. History, acquiring it, then skips
        // the slot while it is rewritten and otherwise sees its value and lastSeq; entry 65
        // overwrites slot 0.
        e.firstSeq.store(0);
        e.value.store(byte);
        e.lastSeq.store(seq);
        e.firstSeq.store(seq, std::memory_order_release);
        _st->historyNext.store(next + 1);
    }

private:
    PanelState* _st;
    std::unique_ptr<card::CCard> _card;  // mapped on the first read while a press holds a button
};

struct Window {
    uint8_t* page;
    PanelState* state;
    CPanelModel* model;
};
std::mutex g_windowsLock;
std::vector<Window> g_windows;

}  // namespace

bool PanelAdd(CUnitBuilder& unit, std::string* error)
{
    return unit.Add(
        "panel", sizeof(PanelState),
        [](uint8_t* p) {
            auto* st = reinterpret_cast<PanelState*>(p);  // zero-filled
            // Every access must reach the model, buttons start all released (0xFF, active low),
            // and magic and size are what MapPanelState checks.
            st->hookAll.store(1);
            st->buttons.store(0xFF);
            st->size = sizeof(PanelState);
            st->magic = kMagic;
        },
        error);
}

bool PanelCreate(std::string* error) { return CreateModelFiles(PanelAdd, error); }

PanelState* MapPanelState()
{
    const int fd = open(StatePath().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // A missing file means the unit has no panel, reported as ENODEV like a file of the wrong
        // kind.
        if (errno == ENOENT)
            errno = ENODEV;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) != sizeof(PanelState)) {
        close(fd);
        errno = ENODEV;
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(PanelState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // errno is saved so a failed mmap reports its own error after close; a successful mapping
    // outlives the closed descriptor.
    const int err = errno;
    close(fd);
    if (p == MAP_FAILED) {
        errno = err;
        return nullptr;
    }
    auto* state = static_cast<PanelState*>(p);
    if (state->magic != kMagic || state->size != sizeof(PanelState)) {
        munmap(p, sizeof(PanelState));
        errno = ENODEV;
        return nullptr;
    }
    return state;
}

void UnmapPanelState(PanelState* state) { munmap(state, sizeof(PanelState)); }

void* PanelMapWindow(uint64_t physAddr, size_t len)
{
    // Only the exact panel address and a length of 1 to 4096 bytes are served.
    if (physAddr != plat::kPhysPanel || len == 0 || len > 4096) {
        errno = EINVAL;
        return nullptr;
    }
    PanelState* st = MapPanelState();
    if (!st)
        return nullptr;
    // The window's own memory is never read or written: every access reaches the model.
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        const int err = errno;
        UnmapPanelState(st);
        errno = err;
        return nullptr;
    }
    // Each window gets its own state mapping and model; a failed registration undoes them in
    // reverse order.
    auto* model = new CPanelModel(st);
    plat::SimWindow w;
    w.base = page;
    w.size = len;
    w.model = model;
    w.hookAll = &st->hookAll;
    if (!plat::sim::RegisterWindow(w)) {
        delete model;
        munmap(page, 4096);
        UnmapPanelState(st);
        errno = ENOMEM;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_windowsLock);
    g_windows.push_back({static_cast<uint8_t*>(page), st, model});
    return page;
}

bool PanelUnmapWindow(void* addr, size_t)
{
    Window w{};
    {
        std::lock_guard<std::mutex> lock(g_windowsLock);
        auto it = g_windows.begin();
        while (it != g_windows.end() && it->page != addr)
            ++it;
        if (it == g_windows.end()) {
            errno = EINVAL;
            return false;
        }
        // The entry is copied and removed under the lock and torn down outside it; the window is
        // unregistered before its model is deleted.
        w = *it;
        g_windows.erase(it);
    }
    plat::sim::UnregisterWindow(w.page);
    delete w.model;
    munmap(w.page, 4096);
    UnmapPanelState(w.state);
    return true;
}

bool PanelIsWindow(const void* addr)
{
    std::lock_guard<std::mutex> lock(g_windowsLock);
    for (const Window& w : g_windows)
        if (w.page == addr)
            return true;
    return false;
}

bool SetReadScript(PanelState& state, const std::vector<uint8_t>& bytes)
{
    if (bytes.size() > kScriptBytes)
        return false;
    // The length is zeroed before the copy, so a concurrent read sees no script while the bytes
    // change, and it is published last. An empty vector leaves it 0, ending a running script.
    state.scriptLength.store(0);
    state.scriptNext.store(0);
    std::memcpy(state.script, bytes.data(), bytes.size());
    state.scriptLength.store(uint32_t(bytes.size()));
    return true;
}

unsigned ScriptLeft(const PanelState& state)
{
    const uint32_t length = state.scriptLength.load();
    const uint32_t next = state.scriptNext.load();
    // Concurrent reads can move next past length, so the count is clamped to 0.
    return next < length ? length - next : 0;
}

bool OutputVerticals(uint64_t* count)
{
    card::CCard card;
    if (!card.Ok())
        return false;
    *count = Verticals(card);
    return true;
}

bool Press(PanelState& state, uint8_t mask, uint64_t frames)
{
    uint64_t now = 0;
    if (!OutputVerticals(&now))
        return false;
    for (unsigned i = 0; i < kButtonCount; ++i)
        if (mask & kButtons[i].bit)
            state.heldThrough[i].store(now + frames);
    return true;
}

std::vector<Held> HeldButtons(const PanelState& state)
{
    std::vector<Held> out;
    uint64_t now = 0;
    if (!OutputVerticals(&now))
        return out;
    for (unsigned i = 0; i < kButtonCount; ++i) {
        const uint64_t through = state.heldThrough[i].load();
        if (through != 0 && now <= through)
            out.push_back({kButtons[i].name, through - now});
    }
    return out;
}

std::vector<Write> History(const PanelState& state)
{
    std::vector<Write> out;
    const uint64_t next = state.historyNext.load();
    // Only the last 64 entries survive the ring: with next at 70, indexes 6 to 69 are read, oldest
    // first.
    const uint64_t first = next > kHistoryEntries ? next - kHistoryEntries : 0;
    for (uint64_t i = first; i < next; ++i) {
        const HistoryEntry& e = state.history[i % kHistoryEntries];
        const uint64_t firstSeq = e.firstSeq.load(std::memory_order_acquire);
        if (firstSeq == 0)
            continue;
        out.push_back({firstSeq, e.lastSeq.load(), uint8_t(e.value.load())});
    }
    return out;
}

}  // namespace plat::sim::panel
