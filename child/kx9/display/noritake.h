// The front-panel display driver. The panel carries a 140 x 16-dot graphic vacuum-fluorescent
// module reached through one byte of physical memory at 0xD0000000: every command and every
// character is one byte written there, and a read of the byte gives the module's status (bit 7 set
// while it is busy).
//
// The driver paces the module by counting: a settle delay of 512 empty iterations after every
// byte, and busy polls (a limit counted in reads, not time) only where the module needs time.
// Every instance drives the same module; the first instance of the process maps the port and
// initialises the module, the last one unmaps it.
#pragma once

#include <cstdint>

// An abstract text output device.
class COutputDevice {
public:
    virtual void Clear() = 0;
    virtual void Init() = 0;
    virtual void Write(const char* text) = 0;

protected:
    ~COutputDevice() = default;
};

class CNoritake : public COutputDevice {
public:
    CNoritake();
    CNoritake(const CNoritake&) = delete;
    CNoritake& operator=(const CNoritake&) = delete;

    // Selects window 0, puts the cursor at (0, 0) and clears it.
    void Clear() override;
    // Resets the module (1B 40), which clears it.
    void Init() override;
    // Sends at most the first 20 characters of the text.
    void Write(const char* text) override;
    virtual ~CNoritake();

    // Clears the selected window; its cursor goes to the window's top left.
    void ClearWindow();
    void SelectWindow(int window);
    // x and width in dots, y and height in rows of 8 dots.
    void DefineWindow(int window, int x, int y, int width, int height);
    void SetCursor(int x, int y);
    // 0: 6-dot cells, 1: 7-dot cells, 2 and 3: proportional.
    void SetFontWidth(int code);
    void SetMagnify(int x, int y);
    // Eight steps, 1 dimmest: the low byte of the level, 0 taken as 1 and above 8 as 8.
    void SetBrightness(int level);
    void SetReverse();
    // Text written afterwards scrolls in from the right at the given speed.
    void SetHorizontalScroll(int speed);
    // A bit image of width dots and height rows at the cursor; its width x height bytes follow,
    // column by column from the left, one byte per row in each column.
    void BeginBitImage(int width, int height);
    void WriteBitImageData(const uint8_t* bytes, int count);
    // Shifts the display memory by one 16-dot column, count times.
    void ScrollAction(int count, int speed);
    // Reads the status up to pollLimit times, stopping at the first read that is not busy; reports
    // a module still busy after the last read.
    void BusyWait(int pollLimit);

private:
    void Send(uint8_t byte);
    void Send16(int value);

    static volatile uint8_t* _port;
    static bool _portMapped;
    static bool _mapFailed;  // the mapping failed: reported once, nothing is sent
    static int _instanceCount;
};
