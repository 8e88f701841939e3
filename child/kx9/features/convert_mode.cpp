/*
 * Keeps the conversion and AFD settings in class-wide values and writes them to both converters
 * and both SDI outputs of the shared card. Up-convert and down-convert modes map a menu value to a
 * card code. The down-convert AFD default also sets the down-convert code while mode 4 is in
 * force. The AFD inserted on each SDI output is computed from that output's stored AFD Out value,
 * its standard and its conversion type. It is recomputed whenever the AFD Out value or the
 * conversion type changes.
 */
#include "child/kx9/features/convert_mode.h"

#include "child/kx9/features/format_codes.h"

namespace {

// Every AFD insertion uses this line.
constexpr uint32_t kAFDLine = 11;

bool IsSDStandard(int32_t standard) { return standard == 2 || standard == 3; }

// The AFD code of each fixed AFD Out value (2-9).
uint32_t FixedAFDCode(int32_t afdOut)
{
    // Values outside 2-9 fall back to 8, the code also used for Full Frame.
    switch (afdOut) {
        case 2: return 4;   // > 16:9
        case 3: return 8;   // Full Frame
        case 4: return 9;   // Pillarbox
        case 5: return 10;  // Letterbox
        case 6: return 11;  // 14:9
        case 7: return 13;  // 4:3 Alt 14:9
        case 8: return 14;  // 16:9 Alt 14:9
        case 9: return 15;  // 16:9 Alt 4:3
        default: return 8;
    }
}

}  // namespace

CQRB6Card* CFeature_KX9_Switcher_ConvertMode::Card()
{
    return SharedFeatureCard<FeatureCardOnly, CFeature_KX9_Switcher_ConvertMode>();
}

void CFeature_KX9_Switcher_ConvertMode::SetUpconvertMode(int32_t value)
{
    s_upconvertMode = value;
    // Menu values 0 and 2 become card codes 1 and 0, and 3 and 4 pass through unchanged. Value 1
    // and anything else give 2.
    ULWord code = 2;  // 14x9 Pillar and anything unknown
    switch (value) {
        case 0: code = 1; break;
        case 2: code = 0; break;
        case 3: code = 3; break;
        case 4: code = 4; break;
        default: break;
    }
    if (CQRB6Card* card = Card())
        card->SetUpConvertMode(code);
}

void CFeature_KX9_Switcher_ConvertMode::SetDownconvertMode(int32_t value)
{
    // The mode is applied before the AFD-auto flag. Both converters always receive the same
    // values.
    ApplyDownconvertMode(value);
    SetDownconvertAFDAuto(value);
}

void CFeature_KX9_Switcher_ConvertMode::ApplyDownconvertMode(int32_t value)
{
    ULWord code = 0;  // Letterbox
    switch (value) {
        case 1:
        case 2:
        case 3: code = ULWord(value); break;
        // Mode 4 takes its code from the stored AFD default through GetDownconvertCode, not from
        // the value itself.
        case 4: code = ULWord(GetDownconvertCode(s_afdDefault)); break;
        default: break;
    }
    if (CQRB6Card* card = Card()) {
        card->SetDownConvertMode(code);
        card->SetConverter2DownConvertMode(code);
    }
}

void CFeature_KX9_Switcher_ConvertMode::SetDownconvertAFDAuto(int32_t value)
{
    const ULWord autoAFD = value == 4 ? 1 : 0;
    if (CQRB6Card* card = Card()) {
        card->SetDownConvertAFDAuto(autoAFD);
        card->SetConverter2DownConvertAFDAuto(autoAFD);
    }
}

void CFeature_KX9_Switcher_ConvertMode::SetSDAspectRatioMode(int32_t value)
{
    if (value < 1 || value > 5)
        return;
    if (CQRB6Card* card = Card()) {
        // Menu values 1..5 become card codes 0..4; any other value changes nothing.
        card->SetSDAspectConvertMode(ULWord(value - 1));
        card->SetConverter2SDAspectConvertMode(ULWord(value - 1));
    }
}

void CFeature_KX9_Switcher_ConvertMode::SetAFDDefaultDownconvert(int32_t value)
{
    s_afdDefault = value;
    CQRB6Card* card = Card();
    if (card == nullptr)
        return;
    // An AFD default of 0 turns hold-last on for both converters; any other value turns it off.
    const ULWord holdLast = value == 0 ? 1 : 0;
    card->SetDownConvertAFDHoldLast(holdLast);
    card->SetConverter2DownConvertAFDHoldLast(holdLast);
    // Only while the down-convert mode is 4 does the default also decide the down-convert code.
    if (s_downconvertMode == 4) {
        const ULWord code = ULWord(GetDownconvertCode(value));
        card->SetDownConvertMode(code);
        card->SetConverter2DownConvertMode(code);
    }
}

CFeature_KX9_Switcher_ConvertMode::AFDFields CFeature_KX9_Switcher_ConvertMode::ComputeAFD(int32_t afdOut,
                                                                                           int32_t standard,
                                                                                           int32_t type)
{
    AFDFields f{};
    const bool sd = IsSDStandard(standard);
    // No AFD is inserted on SD outputs.
    f.mode = sd ? 0 : afdOut == 0 ? 0 : afdOut == 1 ? 2 : 3;
    f.line = kAFDLine;
    if (afdOut == 0) {
        f.aspect = 1;
        f.code = 4;
        return f;
    }
    if (afdOut != 1) {
        f.aspect = sd ? 0 : 1;
        f.code = FixedAFDCode(afdOut);
        return f;
    }
    // Auto: by the output's conversion.
    switch (type) {
        case 2:
        case 6:  // down-converted or SD aspect-converted: full frame 4:3
            f.aspect = 0;
            f.code = 8;
            break;
        case 3:  // up-converted: by the up-convert mode
            f.aspect = 1;
            f.code = s_upconvertMode == 0 ? 9 : s_upconvertMode == 1 ? 11 : 8;
            break;
        case 4:
        case 5:  // cross-converted: the AFD received with the input, when there is one
            // Only the low bit of the received aspect and the low four bits of the received code
            // are used. Without a received AFD, the result is aspect 1 with code 8.
            f.aspect = s_incomingPresent ? uint32_t(s_incomingAspect) & 1 : 1;
            f.code = s_incomingPresent ? uint32_t(s_incomingCode) & 0xF : 8;
            break;
        default:
            f.aspect = sd ? 0 : 1;
            f.code = 8;
            break;
    }
    return f;
}

void CFeature_KX9_Switcher_ConvertMode::InsertAFD(int output, int32_t afdOut)
{
    CQRB6Card* card = Card();
    if (card == nullptr)
        return;
    // Any output other than 1 is handled as output 2.
    if (output == 1) {
        const AFDFields f = ComputeAFD(afdOut, s_sdi1Standard, s_sdi1ConversionType);
        card->SetSDIOut1AFDInsertMode(f.mode);
        card->SetSDIOut1AFDAspectRatio(f.aspect);
        card->SetSDIOut1AFDCode(f.code);
        card->SetSDIOut1AFDLine(f.line);
    } else {
        const AFDFields f = ComputeAFD(afdOut, s_sdi2Standard, s_sdi2ConversionType);
        card->SetSDIOut2AFDInsertMode(f.mode);
        card->SetSDIOut2AFDAspectRatio(f.aspect);
        card->SetSDIOut2AFDCode(f.code);
        card->SetSDIOut2AFDLine(f.line);
    }
}

void CFeature_KX9_Switcher_ConvertMode::SetAFDInsertSDI1(int32_t value)
{
    s_afdOut1 = value;
    InsertAFD(1, value);
}

void CFeature_KX9_Switcher_ConvertMode::SetAFDInsertSDI2(int32_t value)
{
    s_afdOut2 = value;
    InsertAFD(2, value);
}

void CFeature_KX9_Switcher_ConvertMode::ApplyAFDInsert()
{
    // Re-sends both stored AFD Out values through the same setters, which store them again
    // unchanged.
    SetAFDInsertSDI1(s_afdOut1);
    SetAFDInsertSDI2(s_afdOut2);
}

void CFeature_KX9_Switcher_ConvertMode::SetSDI1ConversionType(int32_t type)
{
    // An unchanged type returns early, so repeated reports of the same conversion do not rewrite
    // the AFD fields.
    if (type == s_sdi1ConversionType)
        return;
    s_sdi1ConversionType = type;
    InsertAFD(1, s_afdOut1);
}

void CFeature_KX9_Switcher_ConvertMode::SetSDI2ConversionType(int32_t type)
{
    if (type == s_sdi2ConversionType)
        return;
    s_sdi2ConversionType = type;
    InsertAFD(2, s_afdOut2);
}
