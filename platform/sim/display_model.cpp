/*
 * Models the display port as a byte-stream decoder over state in a shared mapped file. Several
 * processes can therefore drive and inspect the same display. DisplayAdd or DisplayCreate lays out
 * that file. DisplayMapWindow gives a process a port page whose stores reach CDecoder::Feed and
 * whose loads reach CDisplayModel::Load, both through the registered window. CDisplayState maps
 * the same file read-mostly for the tool and the tests. Decoder progress, including a
 * half-received command or image, lives in the shared struct, so the next byte can arrive through
 * a different store or process.
 */
#include "display_model.h"
#include "unit_files.h"

#include "platform/paths.h"
#include "platform/physmem.h"
#include "platform/window.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace plat::sim {

namespace {
constexpr uint32_t kStateMagic = 0x4B58444Cu;  // "KXDL"
constexpr uint32_t kStateVersion = 1;
constexpr int kCommandMax = 16;
constexpr int kDefaultBrightness = 8;
}  // namespace

// Laid out directly in the mapped file, so it holds only fixed-size plain fields and atomics.
// MapState rejects a file whose magic, version or size differ from this build's struct.
struct DisplayShared {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    std::atomic<uint32_t> hookAll;  // always 1: every read of the port reaches the model
    // decoder
    uint32_t cmdLen;
    // Sized for the longest command, the 14-byte window definition.
    uint8_t cmd[kCommandMax];
    uint32_t imageLeft;        // image bytes still expected after a bit-image command
    uint32_t imageHeight;      // rows of the image in progress
    uint32_t imageIndex;       // image bytes taken so far
    int32_t imageX, imageRow;  // absolute origin of the image in progress
    int32_t imageWindow;
    // module state
    DisplayWindowInfo windows[kDisplayWindows];
    // Index into windows; text, clear, cursor and image commands act on this window.
    int32_t selected;
    uint32_t font, magX, magY;
    uint32_t brightness, reverse, hscroll, hscrollSpeed, scroll;
    uint32_t initCount, decodeErrors;
    // Fault counter: each port load that finds it non-zero takes one off and answers busy.
    std::atomic<uint32_t> busyReads;
    std::atomic<uint64_t> portReads;
    DisplayCell cells[kDisplayRows][kDisplayDots];
    // Counts every byte ever fed. The log is a ring indexed by logTotal % kDisplayLogSize, so it
    // keeps only the newest kDisplayLogSize bytes.
    uint64_t logTotal;
    uint8_t log[kDisplayLogSize];
};

namespace {

std::string StatePath() { return plat::UnitDir() + "/display"; }

DisplayShared* MapState()
{
    void* p = MapStateFile(StatePath(), sizeof(DisplayShared));
    if (!p)
        return nullptr;
    auto* s = static_cast<DisplayShared*>(p);
    // A file from another layout would be misread, so it is refused with ENODEV, as if the unit
    // had no display.
    if (s->magic != kStateMagic || s->version != kStateVersion || s->size != sizeof(DisplayShared)) {
        munmap(p, sizeof(DisplayShared));
        errno = ENODEV;
        return nullptr;
    }
    return s;
}

void UnmapState(DisplayShared* s) { munmap(s, sizeof(DisplayShared)); }

// The power-on and reset state of the module (the byte log and the counters stay).
void ResetModule(DisplayShared* s)
{
    // Dropping cmdLen and imageLeft abandons any half-received command or image, so the next byte
    // is decoded from scratch.
    s->cmdLen = 0;
    s->imageLeft = 0;
    std::memset(s->windows, 0, sizeof(s->windows));
    // Window 0 is always defined and covers the whole memory, 512 dots wide and 2 rows high, with
    // its cursor at the origin.
    s->windows[0] = {1, 0, 0, kDisplayDots, kDisplayRows, 0, 0};
    s->selected = 0;
    s->font = 0;
    s->magX = 1;
    s->magY = 1;
    s->brightness = kDefaultBrightness;
    s->reverse = 0;
    s->hscroll = 0;
    s->hscrollSpeed = 0;
    s->scroll = 0;
    std::memset(s->cells, 0, sizeof(s->cells));
}

// Dot width of one character cell. For example, font code 1 with magX 2 gives 7 * 2 = 14 dots. The
// & 3 keeps the index inside the table whatever the font field holds.
int CellWidth(uint32_t font, uint32_t magX)
{
    static const int kBase[4] = {6, 7, 5, 6};
    return kBase[font & 3] * static_cast<int>(magX);
}

// Reads a 16-bit argument stored low byte first: bytes 0x20 0x01 give 0x0120 = 288.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The decoder, run for every byte stored into the port.
class CDecoder {
public:
    explicit CDecoder(DisplayShared* s) : _s(s) {}

    // Bytes are logged before decoding, so the log also holds bytes that turn out to be errors.
    void Feed(uint8_t b)
    {
        _s->log[_s->logTotal % kDisplayLogSize] = b;
        _s->logTotal++;
        // While an image is in progress, every byte is image data, even one that looks like a
        // command or control byte.
        if (_s->imageLeft > 0) {
            ImageByte(b);
            return;
        }
        if (_s->cmdLen == 0) {
            if (b == 0x1B || b == 0x1F) {
                _s->cmd[_s->cmdLen++] = b;
            } else if (b == 0x0C) {
                ClearWindow();
            } else if (b == 0x0A) {
                DisplayWindowInfo& w = Win();
                w.cursorX = 0;
                w.cursorRow++;
            } else if (b < 0x20) {
                _s->decodeErrors++;
            } else {
                Character(b);
            }
            return;
        }
        // After the lead byte, each byte is appended and the command is re-measured. Needed
        // returns 0 until the length is known, and execution waits until exactly that many bytes
        // have arrived.
        _s->cmd[_s->cmdLen++] = b;
        const int need = Needed();
        if (need < 0) {
            Error();
        } else if (static_cast<int>(_s->cmdLen) == need) {
            Execute();
            _s->cmdLen = 0;
        }
    }

private:
    DisplayWindowInfo& Win() { return _s->windows[_s->selected]; }

    void Error()
    {
        _s->decodeErrors++;
        _s->cmdLen = 0;
    }

    // The length of the command in the buffer once its leading bytes are known: 0 while more
    // bytes are needed to tell, -1 for no command of the module's set.
    int Needed() const
    {
        // Called only with at least two bytes in the buffer, so c[1] is always set. The 0x1F group
        // is told apart by its second byte, and the 0x28 group needs two more selector bytes.
        const uint8_t* c = _s->cmd;
        const int n = static_cast<int>(_s->cmdLen);
        if (c[0] == 0x1B)
            return c[1] == 0x40 ? 2 : -1;
        switch (c[1]) {
            case 0x24: return 6;  // cursor
            case 0x58: return 3;  // brightness
            case 0x72: return 3;  // reverse
            case 0x73: return 3;  // horizontal scroll speed
            case 0x03: return 2;  // horizontal scroll mode
            case 0x28: break;
            default: return -1;
        }
        if (n < 4)
            return 0;
        switch ((c[2] << 8) | c[3]) {
            case 0x7701: return 5;  // select window
            case 0x7702:            // define window: w 01 x y width height, or w 00 to cancel
                if (n < 6)
                    return 0;
                // The sixth byte decides the length: 0x01 means four 16-bit values follow (14
                // bytes in all), and 0x00 cancels the window (6 bytes).
                return c[5] == 0x01 ? 14 : c[5] == 0x00 ? 6 : -1;
            case 0x6703: return 5;  // font width
            case 0x6740: return 6;  // magnification
            case 0x6611: return 9;  // bit image
            case 0x6110: return 9;  // scroll action
            default: return -1;
        }
    }

    // Runs once the buffer holds a complete command. Feed clears cmdLen afterwards. Out-of-range
    // arguments go through Error, which counts them and leaves the state unchanged.
    void Execute()
    {
        const uint8_t* c = _s->cmd;
        if (c[0] == 0x1B) {
            // Initialisation resets the module state but keeps the log and counters. initCount is
            // raised after the reset, so it counts the reset too.
            ResetModule(_s);
            _s->initCount++;
            return;
        }
        switch (c[1]) {
            case 0x24: {
                DisplayWindowInfo& w = Win();
                w.cursorX = Word(c + 2);
                w.cursorRow = Word(c + 4);
                return;
            }
            case 0x58:
                if (c[2] < 1 || c[2] > 8)
                    return Error();
                _s->brightness = c[2];
                return;
            case 0x72:
                if (c[2] > 1)
                    return Error();
                _s->reverse = c[2];
                return;
            case 0x73: _s->hscrollSpeed = c[2]; return;
            case 0x03: _s->hscroll = 1; return;
            default: break;
        }
        switch ((c[2] << 8) | c[3]) {
            case 0x7701:
                // c[4] is unsigned, so only the upper bound needs checking; 0 to 4 are accepted,
                // whether or not the window is defined.
                if (c[4] >= kDisplayWindows)
                    return Error();
                _s->selected = c[4];
                return;
            case 0x7702: {
                // Window 0 cannot be redefined or cancelled; only windows 1 to 4 can.
                if (c[4] < 1 || c[4] >= kDisplayWindows)
                    return Error();
                DisplayWindowInfo& w = _s->windows[c[4]];
                if (c[5] == 0x00) {
                    w = DisplayWindowInfo{};
                    return;
                }
                w = {1, Word(c + 6), Word(c + 8), Word(c + 10), Word(c + 12), 0, 0};
                return;
            }
            case 0x6703:
                if (c[4] > 3)
                    return Error();
                _s->font = c[4];
                return;
            case 0x6740:
                if (c[4] < 1 || c[4] > 4 || c[5] < 1 || c[5] > 2)
                    return Error();
                _s->magX = c[4];
                _s->magY = c[5];
                return;
            case 0x6611: {
                const int width = Word(c + 4);
                const int height = Word(c + 6);
                // Height is at most the two rows. Width is not bounded here, and ImageByte clips
                // each dot instead.
                if (c[8] != 0x01 || height < 1 || height > kDisplayRows)
                    return Error();
                DisplayWindowInfo& w = Win();
                _s->imageX = w.x + w.cursorX;
                _s->imageRow = w.row + w.cursorRow;
                _s->imageWindow = _s->selected;
                _s->imageHeight = static_cast<uint32_t>(height);
                _s->imageIndex = 0;
                // Bytes arrive column by column. For example, width 3 and height 2 expects 6
                // bytes: index 0 and 1 fill column 0 rows 0 and 1, and index 2 starts column 1.
                _s->imageLeft = static_cast<uint32_t>(width * height);
                // The cursor moves past the image at once, before any image byte arrives.
                w.cursorX += width;
                return;
            }
            case 0x6110: {
                // Shift the display memory by the given number of bytes (two per 16-dot column), count
                // times, wrapping around: the column at x moves to x - shift. Characters and image dots
                // move alike, and what is drawn afterwards lands where it is drawn.
                const uint32_t columns = Word(c + 4) / 2u;
                const uint32_t count = Word(c + 6);
                // For example, 20 bytes repeated 3 times gives 10 columns * 3 = 30, so column 30
                // becomes column 0. The 64-bit product avoids overflow before the modulo by 512.
                const int shift = static_cast<int>(uint64_t(columns) * count % kDisplayDots);
                for (auto& row : _s->cells)
                    std::rotate(row, row + shift, row + kDisplayDots);
                // Kept mod 512, so a total shift of 520 columns reads as 8.
                _s->scroll = static_cast<uint32_t>((_s->scroll + shift) % kDisplayDots);
                return;
            }
            default: return Error();
        }
    }

    // True when the absolute dot (row, x) lies inside the window and the memory.
    static bool Inside(const DisplayWindowInfo& w, int row, int x)
    {
        // Checks both the window's rectangle and the memory bounds, because a window definition
        // can reach past the 512 x 2 memory.
        return w.defined && x >= w.x && x < w.x + w.width && row >= w.row && row < w.row + w.height && x >= 0 &&
               x < kDisplayDots && row >= 0 && row < kDisplayRows;
    }

    void Character(uint8_t ch)
    {
        DisplayWindowInfo& w = Win();
        const int width = CellWidth(_s->font, _s->magX);
        const int row = w.row + w.cursorRow;
        const int x0 = w.x + w.cursorX;
        for (int d = 0; d < width; ++d) {
            if (!Inside(w, row, x0 + d))
                continue;
            DisplayCell& cell = _s->cells[row][x0 + d];
            // Only the first dot column is kChar; the others are kCharTail, which lets the text
            // views emit one character per cell.
            cell.kind = d == 0 ? DisplayCell::kChar : DisplayCell::kCharTail;
            cell.ch = ch;
            cell.font = static_cast<uint8_t>(_s->font);
            cell.magX = static_cast<uint8_t>(_s->magX);
            cell.image = 0;
        }
        // The cursor advances even when the whole cell was clipped, so later characters keep their
        // positions.
        w.cursorX += width;
    }

    void ImageByte(uint8_t b)
    {
        const DisplayWindowInfo& w = _s->windows[_s->imageWindow];
        // imageHeight is at least 1, enforced when the image starts, so the division is defined.
        const int x = _s->imageX + static_cast<int>(_s->imageIndex / _s->imageHeight);
        const int row = _s->imageRow + static_cast<int>(_s->imageIndex % _s->imageHeight);
        if (Inside(w, row, x))
            _s->cells[row][x] = DisplayCell{DisplayCell::kImage, 0, 0, 0, b};
        _s->imageIndex++;
        _s->imageLeft--;
    }

    // Clears only the part of the selected window inside memory and returns its cursor to the
    // window's origin.
    void ClearWindow()
    {
        DisplayWindowInfo& w = Win();
        for (int row = w.row; row < w.row + w.height && row < kDisplayRows; ++row)
            for (int x = w.x; x < w.x + w.width && x < kDisplayDots; ++x)
                if (Inside(w, row, x))
                    _s->cells[row][x] = DisplayCell{};
        w.cursorX = 0;
        w.cursorRow = 0;
    }

    DisplayShared* _s;
};

// The model behind the port of this process.
class CDisplayModel : public plat::CWindowModel {
public:
    explicit CDisplayModel(DisplayShared* s) : _s(s) {}

    // Every load counts as a port read. It answers 0x80 (busy) while busyReads is positive and 0
    // otherwise.
    uint32_t Load(size_t /*offset*/, unsigned /*width*/) override
    {
        _s->portReads.fetch_add(1, std::memory_order_relaxed);
        uint32_t left = _s->busyReads.load();
        while (left > 0) {
            // The compare-exchange takes exactly one busy read per load even when several
            // processes poll at once. On failure it reloads left and retries.
            if (_s->busyReads.compare_exchange_weak(left, left - 1))
                return 0x80;
        }
        return 0x00;
    }

    void Store(size_t /*offset*/, uint32_t value, unsigned width) override
    {
        // A wider store carries its bytes in address order.
        for (unsigned i = 0; i < width; ++i)
            CDecoder(_s).Feed(static_cast<uint8_t>(value >> (8 * i)));
    }

private:
    DisplayShared* _s;
};

// One mapping handed out by DisplayMapWindow, with the state mapping and model it owns; all three
// are released together on unmap.
struct PortWindow {
    void* page;
    DisplayShared* state;
    CDisplayModel* model;
};

// Guards g_ports; window mapping and unmapping may run on different threads.
std::mutex g_portsLock;
std::vector<PortWindow> g_ports;
const size_t kPortPage = 4096;

}  // namespace

// Adds the display file to a unit being built; the lambda fills a fresh file with the header and
// the power-on state. When error is null, a local string takes the message.
bool DisplayAdd(CUnitBuilder& unit, std::string* error)
{
    std::string message;
    return unit.Add(
        "display", sizeof(DisplayShared),
        [](uint8_t* p) {
            auto* s = reinterpret_cast<DisplayShared*>(p);
            s->magic = kStateMagic;
            s->version = kStateVersion;
            s->size = sizeof(DisplayShared);
            s->hookAll.store(1);
            ResetModule(s);
        },
        error ? error : &message);
}

bool DisplayCreate(std::string* error) { return CreateModelFiles(DisplayAdd, error); }

// Tests only that the file exists; it does not check the file's header the way MapState does.
bool DisplayExists()
{
    struct stat st;
    return stat(StatePath().c_str(), &st) == 0;
}

void* DisplayMapWindow(uint64_t physAddr, size_t len)
{
    // Only the display's physical address is served, and at most one page of it.
    if (physAddr != plat::kPhysDisplay || len == 0 || len > kPortPage) {
        errno = EINVAL;
        return nullptr;
    }
    DisplayShared* s = MapState();
    if (!s) {
        if (errno == ENOENT)
            errno = ENODEV;
        return nullptr;
    }
    // The caller receives this private anonymous page. Port behaviour comes from registering it
    // with the model, and hookAll makes every access reach the model.
    void* page = mmap(nullptr, kPortPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        const int err = errno;
        UnmapState(s);
        errno = err;
        return nullptr;
    }
    auto* model = new CDisplayModel(s);
    plat::SimWindow w;
    w.base = page;
    w.size = len;
    w.model = model;
    w.hookAll = &s->hookAll;
    // Each failure path releases everything acquired so far in reverse order.
    if (!plat::sim::RegisterWindow(w)) {
        delete model;
        munmap(page, kPortPage);
        UnmapState(s);
        errno = ENOMEM;
        return nullptr;
    }
    // The window is recorded only after registration succeeded, so DisplayUnmapWindow and
    // DisplayIsWindow see only live windows.
    std::lock_guard<std::mutex> lock(g_portsLock);
    g_ports.push_back({page, s, model});
    return page;
}

// The entry is removed under the lock, but unregistering and freeing happen outside it.
// Unregistering first means no registered window still refers to the model being deleted.
bool DisplayUnmapWindow(void* addr, size_t /*len*/)
{
    PortWindow w{};
    {
        std::lock_guard<std::mutex> lock(g_portsLock);
        auto it = g_ports.begin();
        while (it != g_ports.end() && it->page != addr)
            ++it;
        if (it == g_ports.end()) {
            errno = EINVAL;
            return false;
        }
        w = *it;
        g_ports.erase(it);
    }
    plat::sim::UnregisterWindow(w.page);
    delete w.model;
    munmap(w.page, kPortPage);
    UnmapState(w.state);
    return true;
}

bool DisplayIsWindow(const void* addr)
{
    std::lock_guard<std::mutex> lock(g_portsLock);
    for (const PortWindow& w : g_ports)
        if (w.page == addr)
            return true;
    return false;
}

// ---- the view for the control tool and the tests ----

CDisplayState::CDisplayState() : _st(MapState()) {}

CDisplayState::~CDisplayState()
{
    if (_st)
        UnmapState(_st);
}

// Out-of-range coordinates or an unmapped state read as a blank cell.
DisplayCell CDisplayState::Cell(int row, int x) const
{
    if (!_st || row < 0 || row >= kDisplayRows || x < 0 || x >= kDisplayDots)
        return DisplayCell{};
    return _st->cells[row][x];
}

// Walks width dot columns from x0, wrapping at 512, and builds the text that the header describes
// for RowText.
std::string CDisplayState::RangeText(int row, int x0, int width, bool keepTrailing) const
{
    std::string out;
    int blank = 0;
    auto flush = [&] {
        // Rounds blank dots to spaces at 6 dots each. For example, 8 blank dots give (8 + 3) / 6 =
        // 1 space, and 9 give 2.
        out.append(static_cast<size_t>((blank + 3) / 6), ' ');
        blank = 0;
    };
    // Columns wrap past the end of the memory, so a window near x = 512 reads from column 0 on.
    auto at = [&](int i) { return Cell(row, (x0 + i) % kDisplayDots); };
    int i = 0;
    while (i < width) {
        const DisplayCell c = at(i);
        if (c.kind == DisplayCell::kChar) {
            flush();
            out += static_cast<char>(c.ch);
            // Skips the rest of the character's cell. A cell that is cut at its start leaves tails
            // with no kChar, and those count as blank below.
            for (++i; i < width && at(i).kind == DisplayCell::kCharTail; ++i) {
            }
        } else if (c.kind == DisplayCell::kImage) {
            flush();
            bool lit = false;
            // Groups up to 6 adjacent image columns into one symbol. A non-image cell ends the
            // group early.
            for (int k = 0; k < 6 && i < width && at(i).kind == DisplayCell::kImage; ++k, ++i)
                lit = lit || at(i).image != 0;
            out += lit ? '#' : ' ';
        } else {
            ++blank;  // a blank dot, or the tail of a character cut at its start
            ++i;
        }
    }
    // Trailing blanks are flushed only when asked. Otherwise blanks after the last character or
    // image are dropped.
    if (keepTrailing)
        flush();
    return out;
}

std::string CDisplayState::RowText(int row) const
{
    if (!_st || row < 0 || row >= kDisplayRows)
        return {};
    return RangeText(row, 0, kDisplayVisible, true);
}

std::string CDisplayState::WindowText(int window) const
{
    if (!_st || window < 0 || window >= kDisplayWindows || !_st->windows[window].defined)
        return {};
    const DisplayWindowInfo& w = _st->windows[window];
    std::string out;
    for (int row = w.row; row < w.row + w.height && row < kDisplayRows; ++row) {
        if (row != w.row)
            out += '\n';
        // Clamps the window's width to the memory so that a window reaching past 512 does not wrap
        // into column 0.
        const int width = std::min(w.width, kDisplayDots - w.x);
        if (w.x < kDisplayDots && width > 0)
            out += RangeText(row, w.x, width, false);
    }
    return out;
}

// Starts only at a kChar cell. It collects each following character, skipping the tails of each
// cell, and stops at the first column that is neither.
std::string CDisplayState::TextAt(int row, int x) const
{
    std::string out;
    while (x < kDisplayDots && Cell(row, x).kind == DisplayCell::kChar) {
        out += static_cast<char>(Cell(row, x).ch);
        for (++x; x < kDisplayDots && Cell(row, x).kind == DisplayCell::kCharTail; ++x) {
        }
    }
    return out;
}

// Reads through Cell, so columns outside the memory give 0.
std::vector<uint8_t> CDisplayState::ImageAt(int row, int x, int n) const
{
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        const DisplayCell c = Cell(row, x + i);
        out.push_back(c.kind == DisplayCell::kImage ? c.image : 0);
    }
    return out;
}

DisplayWindowInfo CDisplayState::Window(int window) const
{
    if (!_st || window < 0 || window >= kDisplayWindows)
        return DisplayWindowInfo{};
    return _st->windows[window];
}

// Each accessor reads the live shared value and returns 0 or false when the state could not be
// mapped.
int CDisplayState::SelectedWindow() const { return _st ? _st->selected : 0; }
int CDisplayState::Brightness() const { return _st ? static_cast<int>(_st->brightness) : 0; }
bool CDisplayState::Reverse() const { return _st && _st->reverse != 0; }
bool CDisplayState::HorizontalScrollMode() const { return _st && _st->hscroll != 0; }
int CDisplayState::ScrollOffset() const { return _st ? static_cast<int>(_st->scroll) : 0; }
uint32_t CDisplayState::DecodeErrors() const { return _st ? _st->decodeErrors : 0; }
uint32_t CDisplayState::InitCount() const { return _st ? _st->initCount : 0; }
uint64_t CDisplayState::PortReads() const { return _st ? _st->portReads.load() : 0; }
uint64_t CDisplayState::LogTotal() const { return _st ? _st->logTotal : 0; }

// Returns bytes from position from up to logTotal, but never older than the ring still holds.
std::vector<uint8_t> CDisplayState::LogFrom(uint64_t from) const
{
    std::vector<uint8_t> out;
    if (!_st)
        return out;
    const uint64_t total = _st->logTotal;
    // For example, with 300000 bytes logged and a 262144-byte ring, the oldest kept position is
    // 37856; a smaller from starts there.
    const uint64_t first = total > kDisplayLogSize ? total - kDisplayLogSize : 0;
    for (uint64_t i = std::max(from, first); i < total; ++i)
        out.push_back(_st->log[i % kDisplayLogSize]);
    return out;
}

// Has no effect when the state is not mapped. Each later port load uses up one of the n busy
// answers.
void CDisplayState::SetBusyReads(uint32_t n)
{
    if (_st)
        _st->busyReads.store(n);
}

uint32_t CDisplayState::BusyReads() const { return _st ? _st->busyReads.load() : 0; }

}  // namespace plat::sim
