/*
 * Holds the 112 menu rows and answers lookups of a row by position or by exact ID. Each row is a
 * parameter ID with its label and a null-ended list of option texts. A value v of an enumerated
 * parameter shows as option v of its row, so every list position must stay where it is, including
 * the "invalid" and repeated entries. The label and number texts of an ID are also built here. The
 * number comes from the ID's top three bytes, and the display name joins that number with a label
 * fetched through GetParamLabel.
 */
#include "params/menu_text.h"

#include <cstdio>

namespace {

// Holds only the terminator, so rows whose values are numbers or text have no option texts and
// GetMenuOptionCount gives 0 for them.
const char* const kNoOptions[] = {nullptr};

// Mute plus eight channels from each of AES, analog, SDI 1 and SDI 2 gives 1 + 4 × 8 = 33 texts,
// the most kMenuTextMaxOptions allows. The eight mono map rows share this list, so value 9 shows
// "Analog Ch1" on each of them.
const char* const kAudioMapOptions[] = {
    "Mute",       "AES Ch1",    "AES Ch2",    "AES Ch3",    "AES Ch4",    "AES Ch5",    "AES Ch6",
    "AES Ch7",    "AES Ch8",    "Analog Ch1", "Analog Ch2", "Analog Ch3", "Analog Ch4", "Analog Ch5",
    "Analog Ch6", "Analog Ch7", "Analog Ch8", "SDI 1 Ch1",  "SDI 1 Ch2",  "SDI 1 Ch3",  "SDI 1 Ch4",
    "SDI 1 Ch5",  "SDI 1 Ch6",  "SDI 1 Ch7",  "SDI 1 Ch8",  "SDI 2 Ch1",  "SDI 2 Ch2",  "SDI 2 Ch3",
    "SDI 2 Ch4",  "SDI 2 Ch5",  "SDI 2 Ch6",  "SDI 2 Ch7",  "SDI 2 Ch8",  nullptr};
// Mute plus four channel pairs from each of the four sources gives 1 + 4 × 4 = 17 texts, shared by
// the four stereo map rows; value 5 is "Analog Ch1/2".
const char* const kStereoMapOptions[] = {"Mute",         "AES Ch1/2",    "AES Ch3/4",    "AES Ch5/6",    "AES Ch7/8",
                                         "Analog Ch1/2", "Analog Ch3/4", "Analog Ch5/6", "Analog Ch7/8", "SDI 1 Ch1/2",
                                         "SDI 1 Ch3/4",  "SDI 1 Ch5/6",  "SDI 1 Ch7/8",  "SDI 2 Ch1/2",  "SDI 2 Ch3/4",
                                         "SDI 2 Ch5/6",  "SDI 2 Ch7/8",  nullptr};
// Twelve positions: 0 follows the input, 1 follows the reference, and 2 to 11 name fixed formats.
// The three variant lists below keep the same twelve positions and put "invalid" where a format is
// not offered, so one value indexes all four lists alike.
const char* const kOptions0[] = {"Follow INPUT",   "Follow REF",    "HD 1080i 60", "HD 1080i 59.94", "HD 1080i 50",
                                 "1080pSF 24 ",    "1080pSF 23.98", "HD 720p 60",  "HD 720p 59.94",  "HD 720p 50",
                                 "SD 525   59.94", "SD 625   50",   nullptr};
// Keeps only the 59.94 and 23.98 formats. For example, value 4 shows "HD 1080i 50" in the full
// list, "invalid" here and in the 60/24 list, and "HD 1080i 50" again in the 50 list.
const char* const kOptions1[] = {"Follow INPUT",   "Follow REF",    "invalid", "HD 1080i 59.94", "invalid",
                                 "invalid",        "1080pSF 23.98", "invalid", "HD 720p 59.94",  "invalid",
                                 "SD 525   59.94", "invalid",       nullptr};
// Keeps only the 60 and 24 formats, at positions 2, 5 and 7.
const char* const kOptions2[] = {"Follow INPUT", "Follow REF", "HD 1080i 60", "invalid", "invalid",
                                 "1080pSF 24 ",  "invalid",    "HD 720p 60",  "invalid", "invalid",
                                 "invalid",      "invalid",    nullptr};
// Keeps only the 50 formats, at positions 4, 9 and 11.
const char* const kOptions3[] = {"Follow INPUT", "Follow REF",  "invalid", "invalid", "HD 1080i 50",
                                 "invalid",      "invalid",     "invalid", "invalid", "HD 720p 50",
                                 "invalid",      "SD 625   50", nullptr};
// Each row gets its own list even where the texts match, so editing one row's texts leaves the
// other row unchanged.
const char* const kOptions4[] = {"Normal", "Bypass", "Standard Def", nullptr};
const char* const kOptions5[] = {"Normal", "Bypass", "Standard Def", nullptr};
const char* const kOptions6[] = {"SDI 1", "SDI 2", "Composite", "S-Video", "Component", nullptr};
const char* const kOptions7[] = {"AES unbal",   "Analog",     "Embed. SDI 1", "Embed. SDI 2",
                                 "Channel Map", "Stereo Map", nullptr};
const char* const kOptions20[] = {"SMPTE(YPbPr)", "Beta (YPbPr)", nullptr};
const char* const kOptions21[] = {"SMPTE(YPbPr)", "Beta (YPbPr)", "RGB", nullptr};
const char* const kOptions22[] = {"NTSC", "NTSC Japan", nullptr};
const char* const kOptions23[] = {"59.94 / 23.98", "50 / 25", "60 / 24", nullptr};
const char* const kOptions24[] = {"+24 dBu", "+18 dBu", "+15 dBu", "+12 dBu", nullptr};
const char* const kOptions26[] = {"On", "Mute", "Off", nullptr};
const char* const kOptions27[] = {"On", "Off", nullptr};
const char* const kOptions28[] = {"Off", "On", nullptr};
const char* const kOptions29[] = {"UP=Save", "Current", nullptr};
const char* const kOptions30[] = {"4x3 Pillar", "14x9 Pillar", "Full Screen", "LB to Full", "Wide Zoom", nullptr};
const char* const kOptions31[] = {"Letterbox", "Crop", "Anamorphic", "14x9", "Auto AFD", nullptr};
const char* const kOptions32[] = {"Off", "Letterbox", "H Crop", "Pillarbox", "V Crop", "14x9", nullptr};
const char* const kOptions33[] = {"Hold Last", "Crop", "Anamorphic", "14x9", "Letterbox", nullptr};
// Ten AFD choices; the SDI 2 list repeats them so that each output row has its own.
const char* const kOptions34[] = {"Off",  "Auto",         "> 16:9",        "Full Frame",   "Pillarbox", "Letterbox",
                                  "14:9", "4:3 Alt 14:9", "16:9 Alt 14:9", "16:9 Alt 4:3", nullptr};
const char* const kOptions35[] = {"Off",  "Auto",         "> 16:9",        "Full Frame",   "Pillarbox", "Letterbox",
                                  "14:9", "4:3 Alt 14:9", "16:9 Alt 14:9", "16:9 Alt 4:3", nullptr};
// Position 0 reads "invalid", so a genlock value of 0 shows that text; the three sources are
// values 1 to 3.
const char* const kOptions36[] = {"invalid", "Reference", "Input", "Free Run", nullptr};
const char* const kOptions39[] = {"ON", "OFF", nullptr};
// A single text, so GetMenuOptionCount gives 1 and only value 0 has a text to show.
const char* const kOptions41[] = {"Freeze", nullptr};
const char* const kOptions46[] = {"Off", "On", nullptr};
const char* const kOptions51[] = {"Unity", "Adjust", nullptr};
const char* const kOptions60[] = {"Normal", "Adjust", nullptr};
const char* const kOptions61[] = {"Normal", "Invert", nullptr};
const char* const kOptions62[] = {"Normal", "Invert", nullptr};
const char* const kOptions63[] = {"Normal", "Invert", nullptr};
const char* const kOptions64[] = {"Normal", "Invert", nullptr};
const char* const kOptions65[] = {"Normal", "Invert", nullptr};
const char* const kOptions66[] = {"Normal", "Invert", nullptr};
const char* const kOptions67[] = {"Normal", "Invert", nullptr};
const char* const kOptions68[] = {"Normal", "Invert", nullptr};
const char* const kOptions69[] = {"Off", "On", nullptr};
const char* const kOptions70[] = {"Blank", "Pass", "Auto blank", nullptr};
const char* const kOptions71[] = {"Local+Remote", "Local Only", "Remote Only", nullptr};
const char* const kOptions72[] = {"No Action", "Freeze", nullptr};
const char* const kOptions73[] = {"No Action", "Freeze", nullptr};
const char* const kOptions74[] = {"No Action", "Alarm", "No Video", "No Ref", nullptr};
const char* const kOptions75[] = {"No Action", "Alarm", "No Video", "No Ref", nullptr};
const char* const kOptions76[] = {"Off", "On", nullptr};
const char* const kOptions77[] = {"OFF", "Test Pattern", "Patt & Tone", "Tone only", nullptr};
const char* const kOptions78[] = {"100% Bars",     "75% Bars", "Ramp",   "Multiburst", "Linesweep", "Check Field",
                                  "Multi Pattern", "Black",    "Border", "Slant Ramp", nullptr};
const char* const kOptions79[] = {"400 Hz", "1 kHz", nullptr};
const char* const kOptions80[] = {"Default Addr", "DHCP", "Static Addr", nullptr};
const char* const kOptions90[] = {"00:00:00:00:00:00", nullptr};
const char* const kOptions91[] = {"QEV KX9", nullptr};
const char* const kOptions92[] = {"Disabled", "Enabled", nullptr};
const char* const kOptions97[] = {"Normal", "Suppress", nullptr};
const char* const kOptions98[] = {"Normal", "Suppress", nullptr};
const char* const kOptions99[] = {"Normal", "Suppress", nullptr};
const char* const kOptions100[] = {"QEV Logo", "Disabled", "System Name", nullptr};
const char* const kOptions102[] = {"SN0123456", nullptr};
const char* const kOptions104[] = {"Off", "On", nullptr};
// Fifteen alarm texts for values 0 to 14, where 0 means no alarm; row 105 uses them.
const char* const kOptions105[] = {"None",
                                   "HW Error",
                                   "SW Error",
                                   "Format Error",
                                   "Int. Voltage 1 Fault",
                                   "Int. Voltage 2 Fault",
                                   "Power Supply 1 Off",
                                   "Power Supply 2 Off",
                                   "Int. Voltage 5 Fault",
                                   "Int. Voltage 6 Fault",
                                   "Int. Voltage 7 Fault",
                                   "Int. Voltage 8 Fault",
                                   "Over Temp Fault",
                                   "Input Error",
                                   "Safe Boot Mode",
                                   nullptr};
const char* const kOptions106[] = {"Restart?", nullptr};
// In each register row, value 0 shows the key prompt and value 1 names the memory that was
// recalled.
const char* const kOptions107[] = {"UP=Recall, DWN=Store", "Mem 1 Recalled", nullptr};
const char* const kOptions108[] = {"UP=Recall, DWN=Store", "Mem 2 Recalled", nullptr};
const char* const kOptions109[] = {"UP=Recall, DWN=Store", "Mem 3 Recalled", nullptr};
const char* const kOptions111[] = {"UP=Recall", "same as FAC", nullptr};

// The trailing numbers are row positions, which GetMenuTextRow uses. The rows are not in ID order:
// NTSC Standard (0x03040000) comes before Frame Rates (0x03030000), and timing V comes before
// timing H. FindMenuTextRow scans the whole table, so it finds rows regardless of order. Rows 81
// and 84 share the label "IP Address", and rows 85 and 88 share "Subnet Mask"; the number text
// tells them apart, 50.2.0 against 50.2.3.
const MenuTextRow kRows[kMenuTextRowCount] = {
    {0x01010000, "Output Format", kOptions0},             // 0
    {0x01010100, "Output Format", kOptions1},             // 1
    {0x01010200, "Output Format", kOptions2},             // 2
    {0x01010300, "Output Format", kOptions3},             // 3
    {0x01020000, "SDI2 Out", kOptions4},                  // 4
    {0x01030000, "Component Out", kOptions5},             // 5
    {0x02010000, "Video Input", kOptions6},               // 6
    {0x02020000, "Audio Input", kOptions7},               // 7
    {0x020B0000, "Audio Map Ch1", kAudioMapOptions},      // 8
    {0x020C0000, "Audio Map Ch2", kAudioMapOptions},      // 9
    {0x020D0000, "Audio Map Ch3", kAudioMapOptions},      // 10
    {0x020E0000, "Audio Map Ch4", kAudioMapOptions},      // 11
    {0x020F0000, "Audio Map Ch5", kAudioMapOptions},      // 12
    {0x02100000, "Audio Map Ch6", kAudioMapOptions},      // 13
    {0x02110000, "Audio Map Ch7", kAudioMapOptions},      // 14
    {0x02120000, "Audio Map Ch8", kAudioMapOptions},      // 15
    {0x02150000, "Audio Map Ch 1/2", kStereoMapOptions},  // 16
    {0x02160000, "Audio Map Ch 3/4", kStereoMapOptions},  // 17
    {0x02170000, "Audio Map Ch 5/6", kStereoMapOptions},  // 18
    {0x02180000, "Audio Map Ch 7/8", kStereoMapOptions},  // 19
    {0x03010000, "Cmpnt In Format", kOptions20},          // 20
    {0x03020000, "Cmpnt Out Format", kOptions21},         // 21
    {0x03040000, "NTSC Standard", kOptions22},            // 22
    {0x03030000, "Frame Rates", kOptions23},              // 23
    {0x04010000, "Analog Audio Std", kOptions24},         // 24
    {0x04020000, "Audio Delay (mS)", kNoOptions},         // 25
    {0x04030000, "Embed Audio Out", kOptions26},          // 26
    {0x04040000, "Sample Rate Conv", kOptions27},         // 27
    {0x04050000, "Audio Follow Vid", kOptions28},         // 28
    {0x04060000, "AFV Memory", kOptions29},               // 29
    {0x05010000, "Upconvert Mode", kOptions30},           // 30
    {0x05020000, "Downconvert Mode", kOptions31},         // 31
    {0x05030000, "SD Aspect Ratio", kOptions32},          // 32
    {0x05050000, "Downcvt AFD Dflt", kOptions33},         // 33
    {0x05060000, "AFD Out SDI1", kOptions34},             // 34
    {0x05070000, "AFD Out SDI2", kOptions35},             // 35
    {0x06010000, "Genlock source", kOptions36},           // 36
    {0x06030000, "Output Timing V", kNoOptions},          // 37
    {0x06020000, "Output Timing H", kNoOptions},          // 38
    {0x08010000, "Keyer", kOptions39},                    // 39
    {0x08020000, "Keyer Opacity", kNoOptions},            // 40
    {0x08030000, "Capture Key", kOptions41},              // 41
    {0x08040000, nullptr, kNoOptions},                    // 42
    {0x09010000, "Noise Reduction", kNoOptions},          // 43
    {0x09020000, "Detail Enh (H)", kNoOptions},           // 44
    {0x09030000, "Detail Enh (V)", kNoOptions},           // 45
    {0x0A010000, "ProcAmp", kOptions46},                  // 46
    {0x0A020000, "ProcAmp Gain", kNoOptions},             // 47
    {0x0A030000, "ProcAmp Black", kNoOptions},            // 48
    {0x0A040000, "ProcAmp Hue", kNoOptions},              // 49
    {0x0A050000, "ProcAmp Sat", kNoOptions},              // 50
    {0x14000000, "Audio Out Levels", kOptions51},         // 51
    {0x14010000, "Audio Level Ch1", kNoOptions},          // 52
    {0x14020000, "Audio Level Ch2", kNoOptions},          // 53
    {0x14030000, "Audio Level Ch3", kNoOptions},          // 54
    {0x14040000, "Audio Level Ch4", kNoOptions},          // 55
    {0x14050000, "Audio Level Ch5", kNoOptions},          // 56
    {0x14060000, "Audio Level Ch6", kNoOptions},          // 57
    {0x14070000, "Audio Level Ch7", kNoOptions},          // 58
    {0x14080000, "Audio Level Ch8", kNoOptions},          // 59
    {0x15000000, "Audio Out Phase", kOptions60},          // 60
    {0x15010000, "Audio Phase Ch1", kOptions61},          // 61
    {0x15020000, "Audio Phase Ch2", kOptions62},          // 62
    {0x15030000, "Audio Phase Ch3", kOptions63},          // 63
    {0x15040000, "Audio Phase Ch4", kOptions64},          // 64
    {0x15050000, "Audio Phase Ch5", kOptions65},          // 65
    {0x15060000, "Audio Phase Ch6", kOptions66},          // 66
    {0x15070000, "Audio Phase Ch7", kOptions67},          // 67
    {0x15080000, "Audio Phase Ch8", kOptions68},          // 68
    {0x1E010000, "Caption Xlator", kOptions69},           // 69
    {0x1F010000, "UC Line 21", kOptions70},               // 70
    {0x23010000, "Remote Control", kOptions71},           // 71
    {0x24010000, "GPI IN1 Response", kOptions72},         // 72
    {0x24020000, "GPI IN2 Response", kOptions73},         // 73
    {0x25010000, "GPI 1 OUT", kOptions74},                // 74
    {0x25020000, "GPI 2 OUT", kOptions75},                // 75
    {0x28010000, "Freeze Output", kOptions76},            // 76
    {0x29010000, "Test Signals", kOptions77},             // 77
    {0x29020000, "Test Pattern", kOptions78},             // 78
    {0x29030000, "Audio Tone", kOptions79},               // 79
    {0x32010000, "IP Config", kOptions80},                // 80
    {0x32020000, "IP Address", kNoOptions},               // 81
    {0x32020100, "Default IP", kNoOptions},               // 82
    {0x32020200, "DHCP Address", kNoOptions},             // 83
    {0x32020300, "IP Address", kNoOptions},               // 84
    {0x32030000, "Subnet Mask", kNoOptions},              // 85
    {0x32030100, "Default Mask", kNoOptions},             // 86
    {0x32030200, "DHCP Mask", kNoOptions},                // 87
    {0x32030300, "Subnet Mask", kNoOptions},              // 88
    {0x32040000, "Default Gateway", kNoOptions},          // 89
    {0x32060000, "MAC Address", kOptions90},              // 90
    {0x32050000, "System Name", kOptions91},              // 91
    {0x33010000, "SNMP Enable", kOptions92},              // 92
    {0x33020000, "SNMP Trap Dest 1", kNoOptions},         // 93
    {0x33030000, "SNMP Trap Port 1", kNoOptions},         // 94
    {0x33040000, "SNMP Trap Dest 2", kNoOptions},         // 95
    {0x33050000, "SNMP Trap Port 2", kNoOptions},         // 96
    {0x3C010000, "Pwr Supply Alarm", kOptions97},         // 97
    {0x3C020000, "Format Alarm", kOptions98},             // 98
    {0x3C030000, "Reference Alarm", kOptions99},          // 99
    {0x46010000, "Screen Saver", kOptions100},            // 100
    {0x46020000, "Display Intens", kNoOptions},           // 101
    {0x50010000, "Serial Number", kOptions102},           // 102
    {0x50020000, "SW Version", kNoOptions},               // 103
    {0x78000000, "Identify LED", kOptions104},            // 104
    {0xFE020000, "Alarm", kOptions105},                   // 105
    {0x5A000000, "Soft Reset", kOptions106},              // 106
    {0x5B000000, "Register 1", kOptions107},              // 107
    {0x5C000000, "Register 2", kOptions108},              // 108
    {0x5D000000, "Register 3", kOptions109},              // 109
    {0x50030000, "KX9 Groups", kNoOptions},               // 110
    {0x63000000, "Factory Settings", kOptions111},        // 111
};

}  // namespace

// Out-of-range positions, such as -1 or 112, give null instead of a read outside the table.
const MenuTextRow* GetMenuTextRow(int row) { return (row >= 0 && row < kMenuTextRowCount) ? &kRows[row] : nullptr; }

// Matches the whole ID, bytes 0 and 1 included: 0x01010200 finds row 2, while 0x01010400 finds no
// row.
const MenuTextRow* FindMenuTextRow(eParam_t paramID)
{
    for (const auto& row : kRows)
        if (row.paramID == paramID)
            return &row;
    return nullptr;
}

// A null row counts as 0 options. Otherwise the result is the number of texts before the first
// null, for example 33 for an audio map row. Every row in the table points at a null-ended list.
int GetMenuOptionCount(const MenuTextRow* row)
{
    int n = 0;
    while (row != nullptr && row->options[n] != nullptr)
        ++n;
    return n;
}

std::string LookUpMenuLabel(eParam_t paramID)
{
    // The bit-31 test runs before the search, so 0xFE020000 answers "ParamID invalid" even though
    // row 105 holds that ID with the label "Alarm".
    if (int32_t(paramID) < 0)
        return "ParamID invalid";
    // A row with a null label, such as the row for 0x08040000, gives an empty text, just as an ID
    // with no row does.
    const MenuTextRow* row = FindMenuTextRow(paramID);
    return (row != nullptr && row->label != nullptr) ? row->label : "";
}

std::string GetParamNumberString(eParam_t paramID)
{
    char text[24];
    // Byte 3 is read as a signed byte, bytes 2 and 1 as unsigned, and byte 0 is left out, so
    // 0x32020300 gives 50.2.3. The longest possible text, "-128.255.255", fits the buffer.
    std::snprintf(text, sizeof text, "%d.%u.%u", int(int8_t(uint8_t(paramID >> 24))), unsigned((paramID >> 16) & 0xFF),
                  unsigned((paramID >> 8) & 0xFF));
    return text;
}

std::string GetParamDisplayName(eParam_t paramID)
{
    // The label comes through GetParamLabel, not straight from this table.
    std::string label = GetParamLabel(paramID);
    // Clears byte 1 to reach the generic ID, so 0x01010200 falls back to the label of 0x01010000.
    if (label.empty())
        label = GetParamLabel(paramID & ~0x0000FF00u);
    // Last resort: the ID as a signed 32-bit number, which needs at most 13 characters with the
    // parentheses.
    if (label.empty()) {
        char text[24];
        std::snprintf(text, sizeof text, "(%d)", int(int32_t(paramID)));
        label = text;
    }
    // For example, 0x01010200 gives "1.1.2: " followed by its label.
    return GetParamNumberString(paramID) + ": " + label;
}
