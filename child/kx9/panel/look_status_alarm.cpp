/*
 * Builds and draws the three detail status pages on the shared display: the format and reference
 * alarm page, the power-supply and temperature page and the closed-caption page. Each page's
 * Refresh reads the current values from the status parameter, compares them with the remembered
 * ones and sets a changed flag per line. Only flagged lines are rebuilt into their fixed text
 * buffers, and Draw then redefines the page's windows and rewrites just those windows. Refresh
 * clears the flags after calling Draw, so Draw must run between the two. Reset sets every flag, so
 * the next Refresh draws the whole page.
 */
#include "child/kx9/panel/look_status_alarm.h"

#include "child/kx9/display/noritake.h"
#include "child/kx9/features/format_codes.h"
#include "params/param_numeric.h"

#include <cstdio>
#include <cstring>

namespace {

// Thirteen characters per line; each line buffer in the class holds 14 bytes with the terminator.
// A 4-character prefix leaves 9 for the value, e.g. "REF " plus "1080i 60\n" fills all 13.
constexpr int kLineChars = 13;
const char* const kNoString = "No string!";

// Indexed by the input format code: 0 shows "No Input", 1 "Error", and 2 to 11 are formats.
// Family, IsFormat and the compatibility checks use the same codes.
const char* const kInputNames[] = {"No Input", "Error",   "1080i 60", "1080i 59", "1080i 50", "pSF 24",
                                   "pSF 23",   "720p 60", "720p 59",  "720p 50",  "525i 59",  "625i 50"};
// The reference names end with a line feed, which is written to the display with the line.
const char* const kReferenceNames[] = {"No Ref\n", "Error\n",   "1080i 60\n", "1080i 59\n", "1080i 50\n", "pSF 24\n",
                                       "pSF 23\n", "720p 60\n", "720p 59\n",  "720p 50\n",  "525i 59\n",  "625i 50\n"};
// Indexed by the output name index, not by the format code: index 0 here is "1080i 60", which is
// code 2 in the input table.
const char* const kOutputNames[] = {"1080i 60", "1080i 59", "1080i 50", "pSF 24",  "pSF 23.98", "720p 60",
                                    "720p 59",  "720p 50",  "525i 59",  "625i 50", "SW Error"};
// Index 1 ("Ref") is the one genlock source for which BuildReferenceLine shows the reference
// without Output Format setting 1.
const char* const kGenlockNames[] = {"invalid", "Ref", "Input", "Free"};

// Bounded at both ends: a remote set can store any value.
template <size_t N>
const char* Lookup(const char* const (&table)[N], int index)
{
    return index >= 0 && static_cast<size_t>(index) < N && table[index] ? table[index] : kNoString;
}

// prefix + text, cut to the line's characters.
void SetLine(char* line, const char* prefix, const char* text)
{
    // This buffer is large enough for any prefix plus table text, and memcpy then takes its first
    // 13 bytes. A shorter string's own terminator is copied along with it, so the line still ends
    // there; the forced NUL at 13 ends longer ones.
    char full[64];
    std::snprintf(full, sizeof full, "%s%s", prefix, text);
    std::memcpy(line, full, kLineChars);
    line[kLineChars] = '\0';
}

// Writes chars spaces and a terminator, so the buffer needs chars + 1 bytes.
void Blank(char* line, int chars)
{
    std::memset(line, ' ', static_cast<size_t>(chars));
    line[chars] = '\0';
}

// The rate family of a format code: 60, 59.94 or 50 Hz; 0 for none.
int Family(int code)
{
    switch (code) {
        case 2:
        case 5:
        case 7: return 60;
        case 3:
        case 6:
        case 8:
        case 10: return 59;
        case 4:
        case 9:
        case 11: return 50;
        default: return 0;
    }
}

// Only codes 2 to 11 are formats; 0, 1 and anything out of range are not.
bool IsFormat(int code) { return code >= 2 && code <= 11; }

}  // namespace

// ---- format and reference alarm page ----

CLook_Status_Alarm::CLook_Status_Alarm(CStatusModeParam* param, CNoritake* display)
    : _status(param), _display(display), _outputSetting(0)
{
    // _refLine is blanked here but not in ResetText, so it keeps its text until BuildReferenceLine
    // rewrites it.
    Blank(_refLine, 4);
    ResetText();
    Reset();
}

CLook_Status_Alarm::~CLook_Status_Alarm() = default;

void CLook_Status_Alarm::ResetText()
{
    Blank(_inLine, kLineChars);
    Blank(_outLine, kLineChars);
    Blank(_genLine, kLineChars);
}

void CLook_Status_Alarm::Reset()
{
    _lastOutput = kFormatIndexNone;
    _lastInput = 1;
    _lastReference = 1;
    _lastVideoInput = 6;
    _lastGenlock = 1;
    // The flags, not the remembered values, force the full redraw: every line is built and drawn
    // on the next Refresh even if the values read equal these.
    _videoChanged = _genChanged = _outChanged = _inChanged = _refChanged = 1;
}

void CLook_Status_Alarm::DefineWindows()
{
    // Four 70-dot quarters of the 140-dot area: 1 top left (IN), 2 top right (GEN), 3 bottom left
    // (OUT), 4 bottom right (REF). The other pages give these window numbers other sizes, so Draw
    // redefines them each time.
    _display->DefineWindow(1, 0, 0, 70, 1);
    _display->DefineWindow(2, 70, 0, 70, 1);
    _display->DefineWindow(3, 0, 1, 70, 1);
    _display->DefineWindow(4, 70, 1, 70, 1);
}

bool CLook_Status_Alarm::IsSameRateFamily(int input, int reference)
{
    // The check is true with no input (0), with a reference that is no format, or when both codes
    // share a rate family. Example: input 7 and reference 2 are both 60 Hz, so true; input 1
    // against reference 4 has family 0, so false.
    return input == 0 || !IsFormat(reference) || (Family(input) != 0 && Family(input) == Family(reference));
}

bool CLook_Status_Alarm::IsInputCompatible(int input, int reference, int setting)
{
    // Setting 0 makes Refresh take the output from the input, so any input fits. Setting 1 takes
    // it from the reference, so the input must share its rate family. Other settings accept input
    // 0 or a listed code, e.g. setting 9 accepts 4, 9 or 11; an unlisted setting rejects every
    // input.
    switch (setting) {
        case 0: return true;
        case 1: return IsSameRateFamily(input, reference);
        case 2:
        case 7: return input == 0 || input == 2 || input == 5 || input == 7;
        case 3:
        case 8:
        case 10: return input == 0 || input == 3 || input == 6 || input == 8 || input == 10;
        case 4:
        case 9:
        case 11: return input == 0 || input == 4 || input == 9 || input == 11;
        case 5: return input == 0 || input == 5;
        case 6: return input == 0 || input == 6;
        default: return false;
    }
}

bool CLook_Status_Alarm::IsRefCompatible(int input, int reference, int setting)
{
    // Under setting 1 any reference fits, and under setting 0 it must share the input's rate
    // family. Other settings need a listed code, and reference 0 is in no list. BuildReferenceLine
    // calls this only for references other than 0 and 1.
    switch (setting) {
        case 0: return IsSameRateFamily(input, reference);
        case 1: return true;
        case 2:
        case 5:
        case 7: return reference == 2 || reference == 5 || reference == 7;
        case 3:
        case 6:
        case 8:
        case 10: return reference == 3 || reference == 6 || reference == 8 || reference == 10;
        case 4:
        case 9:
        case 11: return reference == 4 || reference == 9 || reference == 11;
        default: return false;
    }
}

void CLook_Status_Alarm::BuildReferenceLine()
{
    // The reference line is shown only when genlock is the reference (1) or the output follows the
    // reference (setting 1); otherwise it is four blanks.
    if (_lastGenlock != 1 && _outputSetting != 1) {
        Blank(_refLine, 4);
        return;
    }
    const int video = _status->GetVideoInput();
    // Genlock source 2 with video input 2 to 4 shows "Analog In" before any format check.
    // References 0 and 1 show their table names without a compatibility check.
    const char* text;
    if (_status->GetGenlockSource() == 2 && video >= 2 && video <= 4)
        text = "Analog In";
    else if (_lastReference != 0 && _lastReference != 1 && !IsRefCompatible(_lastInput, _lastReference, _outputSetting))
        text = "Incompat";
    else
        text = Lookup(kReferenceNames, _lastReference);
    SetLine(_refLine, "REF ", text);
}

void CLook_Status_Alarm::BuildOutputLine()
{
    // With no output format, the line names what the output follows: setting 0 with no input shows
    // "No Input", setting 1 with no reference "No Ref". Otherwise the index is looked up, and an
    // index outside the table gives "No string!".
    const char* text;
    if (_lastOutput == kFormatIndexNone && _outputSetting == 0 && _lastInput == 0)
        text = "No Input";
    else if (_lastOutput == kFormatIndexNone && _outputSetting == 1 && _lastReference == 0)
        text = "No Ref";
    else
        text = Lookup(kOutputNames, _lastOutput);
    SetLine(_outLine, "OUT ", text);
}

void CLook_Status_Alarm::Refresh()
{
    // The reads run in a fixed order: input, reference, hardware output, setting, video, genlock.
    // The lines are built only afterwards, so every line uses values from this same refresh.
    const int in = _status->DetectInputFormat();
    if (in != _lastInput) {
        _inChanged = 1;
        _lastInput = in;
        // When the output follows the input, the output index is derived from the new input at
        // once. The hardware output read below replaces it if it differs.
        if (_status->GetOutputFormat() == 0) {
            _lastOutput = OutputFormatToNameIndex(in);
            _outChanged = 1;
        }
    }
    const int ref = _status->DetectReferenceFormat();
    if (ref != _lastReference) {
        _refChanged = 1;
        _lastReference = ref;
        if (_status->GetOutputFormat() == 1) {
            _lastOutput = OutputFormatToNameIndex(ref);
            _outChanged = 1;
        }
    }
    const int out = _status->GetHWOutputFormat();
    if (out != _lastOutput) {
        _outChanged = 1;
        _lastOutput = out;
    }
    // The setting is stored on every refresh but is not a change trigger itself, so a new setting
    // shows only when some line is rebuilt.
    _outputSetting = _status->GetOutputFormat();
    const int video = _status->GetVideoInput();
    if (video != _lastVideoInput) {
        _videoChanged = 1;
        _lastVideoInput = video;
    }
    const int genlock = _status->GetGenlockSource();
    if (genlock != _lastGenlock) {
        _genChanged = 1;
        _lastGenlock = genlock;
    }
    if (_inChanged) {
        // Compatibility is judged with this refresh's reference and setting, e.g. setting 5 with
        // input 6 gives "IN  Incompat".
        const bool fits = IsInputCompatible(_lastInput, _lastReference, _outputSetting);
        SetLine(_inLine, "IN  ", fits ? Lookup(kInputNames, _lastInput) : "Incompat");
    }
    if (_refChanged)
        BuildReferenceLine();
    if (_outChanged)
        BuildOutputLine();
    if (_genChanged)
        SetLine(_genLine, "GEN ", Lookup(kGenlockNames, _lastGenlock));
    Draw();
    // The flags are cleared only after Draw, which reads them; a later Refresh with equal values
    // then sends nothing.
    _videoChanged = _genChanged = _outChanged = _inChanged = _refChanged = 0;
}

void CLook_Status_Alarm::Draw()
{
    // _videoChanged has no line of its own; it redraws the IN window.
    if (!(_videoChanged || _genChanged || _outChanged || _inChanged || _refChanged))
        return;
    DefineWindows();
    _display->SetFontWidth(2);
    if (_outChanged) {
        _display->SelectWindow(3);
        _display->ClearWindow();
        _display->Write(_outLine);
    }
    if (_inChanged || _videoChanged) {
        _display->SelectWindow(1);
        _display->ClearWindow();
        _display->Write(_inLine);
    }
    if (_genChanged) {
        _display->SelectWindow(2);
        _display->ClearWindow();
        _display->Write(_genLine);
    }
    if (_refChanged) {
        _display->SelectWindow(4);
        _display->ClearWindow();
        _display->Write(_refLine);
    }
}

// ---- power-supply and temperature page ----

CLook_Status_Alarm_PowerSupply::CLook_Status_Alarm_PowerSupply(CStatusModeParam* param, CNoritake* display)
    : _status(param), _display(display)
{
    ResetText();
    Reset();
}

CLook_Status_Alarm_PowerSupply::~CLook_Status_Alarm_PowerSupply() = default;

void CLook_Status_Alarm_PowerSupply::ResetText()
{
    Blank(_powerLine, kLineChars);
    Blank(_tempLine, kLineChars);
}

void CLook_Status_Alarm_PowerSupply::Reset()
{
    // Zero equals an alarm word with none of the bits set, so only the set flags make the first
    // refresh draw both lines.
    _lastPower = 0;
    _lastTemp = 0;
    _powerChanged = _tempChanged = 1;
}

void CLook_Status_Alarm_PowerSupply::DefineWindows()
{
    // Two full-width rows, replacing the alarm page's quarters for windows 1 and 2.
    _display->DefineWindow(1, 0, 0, 140, 1);
    _display->DefineWindow(2, 0, 1, 140, 1);
}

const char* CLook_Status_Alarm_PowerSupply::PowerText(int bits)
{
    // The internal voltage faults.
    const bool otherFaults = (bits & (0x008 | 0x010 | 0x080 | 0x100 | 0x200)) != 0;
    // Bit 0x020 is tested before 0x040, so with both set the line names PS 1. Examples: 0x020
    // alone gives "PS 1 OFF", 0x020 | 0x008 "PS 1 Error", 0x010 alone "Power Supply error", 0
    // "Power OK".
    if (bits & 0x020)
        return otherFaults ? "PS 1 Error" : "PS 1 OFF";
    if (bits & 0x040)
        return otherFaults ? "PS 2 Error" : "PS 2 OFF";
    return otherFaults ? "Power Supply error" : "Power OK";
}

void CLook_Status_Alarm_PowerSupply::Refresh()
{
    const int alarm = _status->GetAlarm();
    // 0x3F8 keeps bits 0x008 to 0x200: both supply bits and every fault bit PowerText tests.
    // Changes in other bits of the alarm word cause no redraw.
    if ((alarm & 0x3F8) != _lastPower) {
        _lastPower = alarm & 0x3F8;
        _powerChanged = 1;
    }
    if ((alarm & 0x800) != _lastTemp) {
        _lastTemp = alarm & 0x800;
        _tempChanged = 1;
    }
    if (_powerChanged)
        std::snprintf(_powerLine, sizeof _powerLine, "%s", PowerText(_lastPower));
    if (_tempChanged)
        std::snprintf(_tempLine, sizeof _tempLine, "%s", _lastTemp ? "OVERHEATED" : "Temp.  OK");
    Draw();
    _powerChanged = _tempChanged = 0;
}

void CLook_Status_Alarm_PowerSupply::Draw()
{
    if (!_powerChanged && !_tempChanged)
        return;
    DefineWindows();
    // Both rows use font width 2, set once before either window is written.
    _display->SetFontWidth(2);
    if (_powerChanged) {
        _display->SelectWindow(1);
        _display->ClearWindow();
        _display->Write(_powerLine);
    }
    if (_tempChanged) {
        _display->SelectWindow(2);
        _display->ClearWindow();
        _display->Write(_tempLine);
    }
}

// ---- closed-caption page ----

CLook_Status_Captioning::CLook_Status_Captioning(CStatusModeParam* param, CNoritake* display)
    : _status(param), _display(display)
{
    ResetText();
    Reset();
}

CLook_Status_Captioning::~CLook_Status_Captioning() = default;

void CLook_Status_Captioning::ResetText() { Blank(_presenceText, kLineChars); }

void CLook_Status_Captioning::Reset()
{
    _lastPresence = 0;
    _lastInput = 1;
    _presenceChanged = _inputChanged = 1;
}

void CLook_Status_Captioning::DefineWindows()
{
    _display->DefineWindow(1, 0, 0, 140, 1);
    _display->DefineWindow(2, 0, 1, 140, 1);
}

void CLook_Status_Captioning::Refresh()
{
    const int present = _status->GetCaptioningPresent();  // reading clears the captions-seen flag
    if (present != _lastPresence) {
        _lastPresence = present;
        _presenceChanged = 1;
    }
    if (_presenceChanged)
        std::snprintf(_presenceText, sizeof _presenceText, "%s", present != 0 ? "    Present" : "Not Present");
    const int in = _status->DetectInputFormat();
    if (in != _lastInput) {
        _lastInput = in;
        _inputChanged = 1;
    }
    Draw();
    _presenceChanged = _inputChanged = 0;
}

void CLook_Status_Captioning::Draw()
{
    if (!_presenceChanged && !_inputChanged)
        return;
    DefineWindows();
    if (_inputChanged) {
        _display->SelectWindow(1);
        _display->ClearWindow();
        _display->SetFontWidth(2);
        // The heading depends only on the detected input code through IsHDFormat, and is rewritten
        // only when that code changes.
        _display->Write(IsHDFormat(_lastInput) ? "HD Closed Captioning" : "SD Closed Captioning");
    }
    if (_presenceChanged) {
        _display->SelectWindow(2);
        _display->ClearWindow();
        // The font width is set per window: 2 for the heading, 1 for the presence text.
        _display->SetFontWidth(1);
        _display->Write(_presenceText);
    }
}
