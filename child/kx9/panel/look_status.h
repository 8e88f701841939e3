// The status pages, the panel's home: CLook_Status holds one sub-look per status mode (0 inputs
// and outputs, 1 format and reference alarm, 2 power supply, 3 captioning, 4 logo, 5 system name)
// and draws the one the status parameter names; the screen savers (the logo strip and the system
// name, both scrolled across the 512-dot display memory) are built on the last two.
//
// Each text sub-look remembers what it showed and redraws only the lines whose value changed; its
// reset puts the remembered values out of range so that the next refresh draws everything.
#pragma once

#include <string>

#include "child/kx9/panel/look.h"

class CStatusModeParam;
class CLook_Status_IO;
class CLook_Status_Alarm;
class CLook_Status_Alarm_PowerSupply;
class CLook_Status_Captioning;
class CLook_Status_QEVLogo;
class CLook_Status_SysName;

class CLook_Status : public CLook_KX9 {
public:
    explicit CLook_Status(CStatusModeParam* param);
    ~CLook_Status() override;

    // Pass the call to the sub-look of the current mode (none for the logo) and record the mode.
    void DefineWindows() override;
    void Clear() override;
    // Draws the page of the current mode; a change of mode clears the display and resets the page.
    void Refresh() override;
    void Draw() override;
    void ResetText() override;
    virtual void Update();
    virtual void ScrollLogo();

    // Cursor to (0, 0), then the display cleared.
    void SetParam(CStatusModeParam* param);
    void ResetSubLooks();
    void ShowIOStatus(int brightness);
    void ShowAlarm(int brightness);
    void ShowPowerSupplyAlarm(int brightness);
    // 0 the logo strip, 2 the system name, anything else the (dimmed) input/output page.
    void ShowScreenSaver(int screenSaverSetting);
    void StepSystemName();

    int GetLastMode() const { return _lastMode; }

private:
    CStatusModeParam* _status = nullptr;
    CNoritake* _display;
    CLook_Status_IO* _io;
    CLook_Status_Alarm* _alarm;
    CLook_Status_Alarm_PowerSupply* _powerSupply;
    CLook_Status_Captioning* _captioning;
    CLook_Status_QEVLogo* _logo;
    CLook_Status_SysName* _sysName;
    int _lastMode = -1;
};

// Mode 0: IN and OUT formats on the left, the video and audio sources on the right.
class CLook_Status_IO {
public:
    CLook_Status_IO(CStatusModeParam* param, CNoritake* display);
    virtual ~CLook_Status_IO();
    virtual void Draw();
    virtual void ResetText();
    virtual void DefineWindows();
    virtual void Refresh();
    void Reset();

    // Names by format code, format index, Video Input and Audio Input; "No string!" outside the
    // tables, at both ends.
    static const char* InputFormatName(int code);
    static const char* OutputFormatName(int index);
    static const char* VideoSourceName(int input);
    static const char* AudioSourceName(int input);

private:
    CStatusModeParam* _status;
    CNoritake* _display;
    char _videoText[7];
    char _audioText[7];
    char _inLine[21];
    char _outLine[21];
    int _lastInput, _lastReference, _lastOutput, _lastVideo, _lastAudio;
    int _inChanged, _outChanged, _videoChanged, _audioChanged;
    // Set by Reset: the next refresh draws every line, whatever the values (a remotely stored -1
    // equals the reset's -1).
    bool _drawAll = true;
};

// Mode 4 and the logo screen saver: three logos across the display memory, scrolled a column at a
// time.
class CLook_Status_QEVLogo {
public:
    explicit CLook_Status_QEVLogo(CNoritake* display);
    virtual ~CLook_Status_QEVLogo();
    virtual void Draw();
    virtual void Scroll();

private:
    CNoritake* _display;
};

// Mode 5 and the system-name screen saver. The last name drawn is shared by the page and the
// screen saver, so each redraws only when the name changes or after a reset (an empty name is drawn
// too after a reset).
class CLook_Status_SysName {
public:
    explicit CLook_Status_SysName(CNoritake* display);
    virtual ~CLook_Status_SysName();
    virtual void ResetText();
    virtual void DefineWindows();
    virtual void Refresh();
    void Reset();
    // The name along the bottom row of the whole 512-dot memory, one blank cell between copies.
    void DrawScreenSaver();

private:
    CNoritake* _display;
    std::string _shownName;
    static std::string _lastDrawnName;
    static bool _nameDrawn;  // false after a reset: the next drawing happens even for an empty name
};
