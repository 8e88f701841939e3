// The simulated front-panel display: a 140 x 16-dot graphic vacuum-fluorescent module driven
// through one byte at physical 0xD0000000. Every store is one byte of a command or one character;
// a load answers the module's status, bit 7 set while it is busy.
//
// The model decodes the byte stream as it arrives (a command's argument bytes may come in separate
// stores) into the module's state:
//   - a display memory 512 dots wide and two rows of 8 dots high, each dot column of a row holding
//     either nothing, part of a character cell (its character, font-width code and magnification)
//     or one byte of a bit image; the visible area is its first 140 dots;
//   - window 0 (the whole memory) and windows 1 to 4 as the commands define them, each with its
//     own cursor; text, clearing and images act in the selected window and are clipped at its edge;
//   - font-width codes 0 and 1 give 6- and 7-dot cells, the proportional codes 2 and 3 are taken at
//     5 and 6 dots; magnification multiplies the width;
//   - brightness, reverse video, the horizontal-scroll mode and the number of initialisations.
// A scroll action rotates the display memory itself (characters and image dots) by its columns,
// wrapping at 512, as the module does: a later clear and drawing are not shifted. The columns
// shifted since the last initialisation (mod 512) are counted for the tool.
// A line feed (0x0A) moves the cursor to the start of the window's next row, 0x0C clears the
// window. Any other control byte, an unknown command or an argument out of range is a decode error
// and is counted. Every byte stored is kept in a byte log (the last kDisplayLogSize bytes).
//
// Fault: the port answers busy for the next N reads.
//
// The state lives in UnitDir()/display, mapped shared, so frontd, the tests and kx9sim see one
// display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::sim {

constexpr int kDisplayDots = 512;     // width of the display memory
constexpr int kDisplayRows = 2;       // rows of 8 dots
constexpr int kDisplayVisible = 140;  // dots shown: the first of the memory
constexpr int kDisplayWindows = 5;    // window 0 (the whole memory) and 1 to 4
constexpr size_t kDisplayLogSize = 256 * 1024;

// Creates (or replaces) the display of the unit: blank, never initialised, empty log, no faults.
bool DisplayCreate(std::string* error);
// The same as one file of a fresh unit that `unit` builds (installed by its Commit()).
class CUnitBuilder;
bool DisplayAdd(CUnitBuilder& unit, std::string* error);
bool DisplayExists();

// The physical-memory seam's display window (the one byte at 0xD0000000). Null with errno set on
// failure (ENODEV when the unit has no display).
void* DisplayMapWindow(uint64_t physAddr, size_t len);
bool DisplayUnmapWindow(void* addr, size_t len);
bool DisplayIsWindow(const void* addr);

// What one dot column of one row holds.
struct DisplayCell {
    enum Kind : uint8_t { kBlank = 0, kChar = 1, kCharTail = 2, kImage = 3 };
    uint8_t kind;
    uint8_t ch;     // kChar and kCharTail: the character
    uint8_t font;   // kChar and kCharTail: the font-width code it was written with
    uint8_t magX;   // kChar and kCharTail: the horizontal magnification
    uint8_t image;  // kImage: the 8 dots of the column in this row
};

struct DisplayWindowInfo {
    int defined;  // window 0 is always defined
    int x, row, width, height;
    int cursorX, cursorRow;  // relative to the window
};

struct DisplayShared;

// The display's state as one process sees it, for the control tool and the tests. Queries read
// the live shared state.
class CDisplayState {
public:
    CDisplayState();  // the display of the unit under the current root prefix
    ~CDisplayState();
    CDisplayState(const CDisplayState&) = delete;
    CDisplayState& operator=(const CDisplayState&) = delete;

    bool Ok() const { return _st != nullptr; }

    // Text of the visible part of a row (its first 140 dots): each character cell gives
    // its character; a run of blank dots gives one space per 6 dots (rounded); image dots give '#'
    // per 6 dots where any dot is lit, else a space. The whole width, trailing blanks included.
    std::string RowText(int row) const;
    // The same for each row of a window's rectangle (rows joined by '\n'), without the blank dots
    // after the last character or image.
    std::string WindowText(int window) const;
    // The characters written contiguously from the cell that starts at x on a row ("" when no
    // character starts there).
    std::string TextAt(int row, int x) const;
    // The image bytes of n dot columns from x on a row (0 for a column that holds no image).
    std::vector<uint8_t> ImageAt(int row, int x, int n) const;
    DisplayCell Cell(int row, int x) const;
    DisplayWindowInfo Window(int window) const;
    int SelectedWindow() const;

    int Brightness() const;
    bool Reverse() const;
    bool HorizontalScrollMode() const;
    int ScrollOffset() const;  // columns the memory was shifted since the last initialisation, mod 512
    uint32_t DecodeErrors() const;
    uint32_t InitCount() const;
    uint64_t PortReads() const;

    // Bytes stored since the display was created, and the kept bytes from position `from` on
    // (earlier ones may have left the log).
    uint64_t LogTotal() const;
    std::vector<uint8_t> LogFrom(uint64_t from) const;

    // Fault: the next n reads answer busy; 0 clears it.
    void SetBusyReads(uint32_t n);
    uint32_t BusyReads() const;

private:
    std::string RangeText(int row, int x, int width, bool keepTrailing) const;
    DisplayShared* _st;
};

}  // namespace plat::sim
