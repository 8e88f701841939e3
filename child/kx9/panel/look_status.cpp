/*
 * Draws the front-panel status pages on one display that CLook_Status owns and shares with six
 * sub-looks. The status parameter's value picks the page on each call. CLook_Status remembers the
 * last mode, so a change of mode clears the display and resets the new page before it redraws. The
 * sub-looks remember what they last drew and rewrite only windows whose content changed, which is
 * why Reset is needed to force a full draw. The Show... methods draw the alarm, input/output and
 * screen-saver pages directly, outside the mode switch.
 */
#include "child/kx9/panel/look_status.h"

#include "child/kx9/display/logo.h"
#include "child/kx9/display/noritake.h"
#include "child/kx9/features/networking/feature_kx9_networking.h"
#include "child/kx9/panel/look_status_alarm.h"
#include "params/param_numeric.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kNoString = "No string!";

// Each table is indexed directly by the code the status parameter reports for that field.
const char* const kInputFormatNames[] = {"No Input",   "Error",      "1080i 60",      "1080i 59.94",
                                         "1080i 50",   "1080pSF 24", "1080pSF 23.98", "720p 60",
                                         "720p 59.94", "720p 50",    "525i 59.94",    "625i 50"};
const char* const kOutputFormatNames[] = {"1080i 60",      "1080i 59.94", "1080i 50",       "1080pSF 24",
                                          "1080pSF 23.98", "720p 60",     "720p 59.94",     "720p 50",
                                          "525i 59.94",    "625i 50",     "Not initialized"};
const char* const kVideoSourceNames[] = {"SDI 1", "SDI 2", "Cmpst", "S-Vid", "Cmpnt"};
const char* const kAudioSourceNames[] = {"AES", "Anlog", "SDI 1", "SDI 2", "Map", "Map"};

// Bounded at both ends: a remote set can store a negative Video Input.
template <size_t N>
const char* Lookup(const char* const (&table)[N], int index)
{
    // An index outside its table, or a null entry, gives kNoString rather than a read past the
    // array.
    return index >= 0 && static_cast<size_t>(index) < N && table[index] ? table[index] : kNoString;
}

void Blank(char* text, int chars)
{
    // Writes chars spaces and a terminator, so text needs chars + 1 bytes.
    std::memset(text, ' ', static_cast<size_t>(chars));
    text[chars] = '\0';
}

std::string UnitSysName() { return CFeature_KX9_Networking::GetSysName(); }

constexpr int kMaxNameChars = 20;

}  // namespace

// ---- the status look ----

CLook_Status::CLook_Status(CStatusModeParam* param) : _display(new CNoritake())
{
    // SetParam already uses _display, which the initialiser list has created; every sub-look
    // receives this same display pointer.
    SetParam(param);
    _io = new CLook_Status_IO(param, _display);
    _alarm = new CLook_Status_Alarm(param, _display);
    _powerSupply = new CLook_Status_Alarm_PowerSupply(param, _display);
    _captioning = new CLook_Status_Captioning(param, _display);
    _logo = new CLook_Status_QEVLogo(_display);
    _sysName = new CLook_Status_SysName(_display);
    // Leaves _lastMode at -1, so the first Refresh counts as a mode change and draws the chosen
    // page in full.
    ResetSubLooks();
}

CLook_Status::~CLook_Status()
{
    // Sub-looks go before the display they write to.
    delete _sysName;
    delete _logo;
    delete _captioning;
    delete _powerSupply;
    delete _alarm;
    delete _io;
    delete _display;
}

void CLook_Status::SetParam(CStatusModeParam* param)
{
    _status = param;
    // Both pointers are kept: _status gives the mode and the detection calls, _param serves the
    // base class.
    _param = param;
    _display->SetCursor(0, 0);
    _display->Clear();
}

void CLook_Status::Clear() { _display->Clear(); }

void CLook_Status::DefineWindows()
{
    // Mode 5 has no case here or in Draw and ResetText, so it falls to the input/output page; only
    // Refresh sends it to the system-name look.
    const int mode = _status->GetValue();
    switch (mode) {
        case 1: _alarm->DefineWindows(); break;
        case 2: _powerSupply->DefineWindows(); break;
        case 3: _captioning->DefineWindows(); break;
        case 4: break;
        default: _io->DefineWindows(); break;
    }
    _lastMode = mode;
}

void CLook_Status::Draw()
{
    const int mode = _status->GetValue();
    switch (mode) {
        case 1: _alarm->Draw(); break;
        case 2: _powerSupply->Draw(); break;
        case 3: _captioning->Draw(); break;
        case 4: break;
        default: _io->Draw(); break;
    }
    _lastMode = mode;
}

void CLook_Status::ResetText()
{
    const int mode = _status->GetValue();
    switch (mode) {
        case 1: _alarm->ResetText(); break;
        case 2: _powerSupply->ResetText(); break;
        case 3: _captioning->ResetText(); break;
        case 4: break;
        default: _io->ResetText(); break;
    }
    _lastMode = mode;
}

void CLook_Status::Refresh()
{
    const int mode = _status->GetValue();
    // Comparing with _lastMode, initially -1, decides whether the page is cleared and reset before
    // its Refresh, since a sub-look on its own redraws only what changed.
    const bool changed = mode != _lastMode;
    if (changed)
        Clear();
    switch (mode) {
        case 1:
            if (changed)
                _alarm->Reset();
            _alarm->Refresh();
            break;
        case 2:
            if (changed)
                _powerSupply->Reset();
            _powerSupply->Refresh();
            break;
        case 3:
            if (changed)
                _captioning->Reset();
            _captioning->Refresh();
            break;
        // The logo is redrawn on every refresh, not only on a change.
        case 4: _logo->Draw(); break;
        case 5:
            if (changed)
                _sysName->Reset();
            _sysName->Refresh();
            break;
        default:
            if (changed) {
                _display->SetCursor(0, 0);
                _io->Reset();
                _display->Clear();
            }
            _io->Refresh();
            break;
    }
    _lastMode = mode;
}

void CLook_Status::Update() { Refresh(); }

void CLook_Status::ScrollLogo() { _logo->Scroll(); }

void CLook_Status::ResetSubLooks()
{
    _io->Reset();
    _alarm->Reset();
    _powerSupply->Reset();
    _captioning->Reset();
    _sysName->Reset();
    _lastMode = -1;
}

void CLook_Status::ShowIOStatus(int brightness)
{
    // Refreshes the input/output page without checking the mode or clearing, so only its changed
    // lines are rewritten.
    _display->SetBrightness(brightness);
    _io->Refresh();
}

void CLook_Status::ShowAlarm(int brightness)
{
    _display->SetBrightness(brightness);
    // The alarm page is cleared and reset unless the last mode seen by the mode calls was 1; this
    // method leaves _lastMode unchanged.
    if (_lastMode != 1) {
        Clear();
        _alarm->Reset();
    }
    _alarm->Refresh();
}

void CLook_Status::ShowPowerSupplyAlarm(int brightness)
{
    _display->SetBrightness(brightness);
    if (_lastMode != 2) {
        Clear();
        _powerSupply->Reset();
    }
    _powerSupply->Refresh();
}

void CLook_Status::ShowScreenSaver(int screenSaverSetting)
{
    Clear();
    // The alarm page is reset each time so that it draws in full when shown again. Setting 0 draws
    // the logo, 2 the system name, any other value the input/output page.
    _alarm->Reset();
    if (screenSaverSetting == 0)
        _logo->Draw();
    else if (screenSaverSetting == 2)
        _sysName->DrawScreenSaver();
    else
        _io->Refresh();
}

// Draws nothing when the name has not changed since it was last drawn.
void CLook_Status::StepSystemName() { _sysName->DrawScreenSaver(); }

// ---- input/output page ----

CLook_Status_IO::CLook_Status_IO(CStatusModeParam* param, CNoritake* display) : _status(param), _display(display)
{
    // ResetText blanks the buffers, and Reset sets every remembered code to -1 with _drawAll, so
    // the first Refresh fills all four windows.
    ResetText();
    _inChanged = _outChanged = _videoChanged = _audioChanged = 0;
    Reset();
}

CLook_Status_IO::~CLook_Status_IO() = default;

const char* CLook_Status_IO::InputFormatName(int code) { return Lookup(kInputFormatNames, code); }
const char* CLook_Status_IO::OutputFormatName(int index) { return Lookup(kOutputFormatNames, index); }
const char* CLook_Status_IO::VideoSourceName(int input) { return Lookup(kVideoSourceNames, input); }
const char* CLook_Status_IO::AudioSourceName(int input) { return Lookup(kAudioSourceNames, input); }

void CLook_Status_IO::DefineWindows()
{
    // Left column: the format lines in windows 1 and 2, 98 dots wide; right column from x 105: the
    // video and audio sources in windows 3 and 4, 35 dots wide.
    _display->DefineWindow(1, 0, 0, 98, 1);
    _display->DefineWindow(3, 105, 0, 35, 1);
    _display->DefineWindow(2, 0, 1, 98, 1);
    _display->DefineWindow(4, 105, 1, 35, 1);
}

void CLook_Status_IO::ResetText()
{
    Blank(_inLine, 20);
    Blank(_outLine, 20);
    Blank(_videoText, 6);
    Blank(_audioText, 6);
}

void CLook_Status_IO::Reset()
{
    _lastInput = _lastReference = _lastOutput = _lastVideo = _lastAudio = -1;
    _drawAll = true;
}

void CLook_Status_IO::Refresh()
{
    // Each flag marks a window whose text was rebuilt in this call; Draw writes only those.
    _inChanged = _outChanged = _videoChanged = _audioChanged = 0;
    const int in = _status->DetectInputFormat();
    if (in != _lastInput || _drawAll) {
        _lastInput = in;
        _inChanged = 1;
        std::snprintf(_inLine, sizeof _inLine, "IN  %s", InputFormatName(in));
    }
    _lastReference = _status->DetectReferenceFormat();  // a reference change alone redraws nothing
    const int out = _status->GetHWOutputFormat();
    if (out != _lastOutput || _drawAll) {
        _lastOutput = out;
        _outChanged = 1;
        // The output line is rebuilt only when the hardware output format changes or on a full
        // draw, so the input and reference at that moment decide it. With setting 0 and input code
        // 0 or 1 it shows No Input, with setting 1 and reference 0 or 1 No Ref, and otherwise the
        // hardware format's name.
        const int setting = _status->GetOutputFormat();
        const char* text;
        if (setting == 0 && (in == 0 || in == 1))
            text = "No Input";
        else if (setting == 1 && (_lastReference == 0 || _lastReference == 1))
            text = "No Ref";
        else
            text = OutputFormatName(out)[0] ? OutputFormatName(out) : "No Format";
        std::snprintf(_outLine, sizeof _outLine, "OUT %s", text);
    }
    const int video = _status->GetVideoInput();
    if (video != _lastVideo || _drawAll) {
        _lastVideo = video;
        _videoChanged = 1;
        // snprintf bounds the source name to the buffer.
        std::snprintf(_videoText, sizeof _videoText, "%s", VideoSourceName(video));
    }
    const int audio = _status->GetAudioInput();
    if (audio != _lastAudio || _drawAll) {
        _lastAudio = audio;
        _audioChanged = 1;
        std::snprintf(_audioText, sizeof _audioText, "%s", AudioSourceName(audio));
    }
    _drawAll = false;
    Draw();
}

void CLook_Status_IO::Draw()
{
    // Windows are redefined and the wide font set only when some window changes, so an idle
    // refresh sends nothing to the display.
    if (_inChanged || _outChanged || _videoChanged || _audioChanged) {
        DefineWindows();
        _display->SetFontWidth(2);
    }
    if (_inChanged) {
        _display->SelectWindow(1);
        _display->ClearWindow();
        _display->Write(_inLine);
    }
    if (_outChanged) {
        _display->SelectWindow(2);
        _display->ClearWindow();
        _display->Write(_outLine);
    }
    // The source windows use font width 1 whether or not the lines above were drawn.
    _display->SetFontWidth(1);
    if (_videoChanged) {
        _display->SelectWindow(3);
        _display->ClearWindow();
        _display->Write(_videoText);
    }
    if (_audioChanged) {
        _display->SelectWindow(4);
        _display->ClearWindow();
        _display->Write(_audioText);
    }
}

// ---- logo page and logo screen saver ----

CLook_Status_QEVLogo::CLook_Status_QEVLogo(CNoritake* display) : _display(display) {}
CLook_Status_QEVLogo::~CLook_Status_QEVLogo() = default;

void CLook_Status_QEVLogo::Draw()
{
    // Gap pieces write zero bytes from this array.
    static const uint8_t kBlank[64] = {};
    _display->Clear();
    // Logo, gap, logo, gap, logo, gap: every 170 dots, the last gap 2 dots wider to fill 512.
    const struct {
        int x;
        int width;
    } pieces[] = {{0, kLogoWidth}, {140, 30}, {170, kLogoWidth}, {310, 30}, {340, kLogoWidth}, {480, 32}};
    for (const auto& p : pieces) {
        _display->SetCursor(p.x, 0);
        _display->BeginBitImage(p.width, kLogoRows);
        // Each piece sends width times kLogoRows bytes after its bit-image header; a piece as wide
        // as the logo gets the logo bitmap.
        _display->WriteBitImageData(p.width == kLogoWidth ? LogoBitmap() : kBlank, p.width * kLogoRows);
    }
    _display->SetCursor(0, 0);
}

void CLook_Status_QEVLogo::Scroll() { _display->ScrollAction(1, 1); }

// ---- system-name page and screen saver ----

std::string CLook_Status_SysName::_lastDrawnName;
// These are shared by every system-name look and by both of its draws: Refresh and DrawScreenSaver
// each skip when the other already drew the same name, and Reset clears the record.
bool CLook_Status_SysName::_nameDrawn = false;

CLook_Status_SysName::CLook_Status_SysName(CNoritake* display) : _display(display)
{
    ResetText();
    Reset();
}

CLook_Status_SysName::~CLook_Status_SysName() = default;

void CLook_Status_SysName::ResetText() { _shownName.clear(); }

void CLook_Status_SysName::Reset()
{
    _lastDrawnName.clear();
    _nameDrawn = false;
}

void CLook_Status_SysName::DefineWindows() { _display->DefineWindow(1, 0, 0, 512, 1); }

void CLook_Status_SysName::Refresh()
{
    const std::string name = UnitSysName();
    // Redraws only when the name changed or Reset cleared the record.
    if (_nameDrawn && name == _lastDrawnName)
        return;
    _lastDrawnName = name;
    _nameDrawn = true;
    _shownName = name.substr(0, kMaxNameChars);
    // The page uses two 140-dot windows with a fixed title over at most 20 characters of the name,
    // while DefineWindows sets one full-width window.
    _display->DefineWindow(1, 0, 0, 140, 1);
    _display->DefineWindow(2, 0, 1, 140, 1);
    _display->SelectWindow(1);
    _display->ClearWindow();
    _display->SetFontWidth(0);
    _display->Write("System Name");
    _display->SelectWindow(2);
    _display->ClearWindow();
    _display->SetFontWidth(0);
    _display->Write(_shownName.c_str());
}

void CLook_Status_SysName::DrawScreenSaver()
{
    const std::string name = UnitSysName();
    if (_nameDrawn && name == _lastDrawnName)
        return;  // already drawn: the state machine scrolls it
    _lastDrawnName = name;
    _nameDrawn = true;
    _shownName = name.substr(0, kMaxNameChars);
    const std::string text = _shownName + " ";
    // Counts 6 dots per character and repeats the text across the 512-dot row: "ABC" becomes "ABC
    // ", step 24, with copies at x 0 to 480, 21 in all; a 20-character name gives step 126 and 4
    // copies.
    const int step = 6 * static_cast<int>(text.size());
    _display->DefineWindow(1, 0, 0, 512, 1);
    _display->DefineWindow(2, 0, 1, 512, 1);
    _display->SelectWindow(1);
    _display->ClearWindow();
    // Row 1 gets a full-width window that is cleared but not written.
    _display->SelectWindow(2);
    _display->ClearWindow();
    _display->SetFontWidth(0);
    for (int x = 0; x <= 512 - step; x += step) {
        _display->SetCursor(x, 0);
        _display->Write(text.c_str());
    }
}
