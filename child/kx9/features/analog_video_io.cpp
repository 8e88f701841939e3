/*
 * Steps and sets the analog input ADC mode, and sets the analog output encoders, through the
 * shared card. The component input format and the NTSC standard are class-wide values stored by
 * their setters. CycleADCMode and SetADCModeForFormat read these values to choose a search list or
 * a code. They read the current register value with ReadADCCode and write a new one only when that
 * read succeeds. The output setters map a format choice to an encoder code and return whether the
 * card took it.
 */
#include "child/kx9/features/analog_video_io.h"

#include <iterator>

namespace {

// Each list holds the codes one input and region can take. The component lists share HD codes
// 12-16 after their own 525 and 625 codes.
constexpr int32_t kCompositeNTSC[] = {3, 11};
constexpr int32_t kCompositeJapan[] = {7, 11};
constexpr int32_t kSVideoNTSC[] = {2, 10};
constexpr int32_t kSVideoJapan[] = {6, 10};
constexpr int32_t kComponentSMPTE[] = {1, 9, 12, 13, 14, 15, 16};
constexpr int32_t kComponentBeta[] = {0, 8, 12, 13, 14, 15, 16};
constexpr int32_t kComponentSMPTEJapan[] = {5, 9, 12, 13, 14, 15, 16};
constexpr int32_t kComponentBetaJapan[] = {4, 8, 12, 13, 14, 15, 16};

// Returns false when there is no card or the read fails; callers then leave the register
// untouched.
bool ReadADCCode(CQRB6Card* card, int32_t* code)
{
    ULWord value = 0;
    if (card == nullptr || !card->GetAnalogInputMode(&value))
        return false;
    *code = int32_t(value);
    return true;
}

}  // namespace

CAnalogVideoIO::CAnalogVideoIO() = default;
CAnalogVideoIO::~CAnalogVideoIO() = default;

CQRB6Card* CAnalogVideoIO::Card() { return SharedFeatureCard<FeatureCardOnly, CAnalogVideoIO>(); }

void CAnalogVideoIO::SetComponentInputMode(int32_t value) { s_componentInputMode = value; }
void CAnalogVideoIO::SetSDCompositeFormat(int32_t value) { s_ntscStandard = value; }

int32_t CAnalogVideoIO::NextInCycle(int32_t current, const int32_t* list, int count)
{
    // Example: with list {7, 11}, current 7 gives 11, current 11 wraps to 7, and an unlisted
    // current such as 3 gives 7.
    for (int i = 0; i < count; ++i)
        if (list[i] == current)
            return list[(i + 1) % count];
    return list[0];
}

void CAnalogVideoIO::CycleADCMode(int32_t analogInputMode)
{
    const bool japan = s_ntscStandard == 1;
    const bool beta = s_componentInputMode == 1;
    const int32_t* list = nullptr;
    int count = 0;
    auto use = [&](const auto& l) {
        list = l;
        count = int(std::size(l));
    };
    switch (analogInputMode) {
        // Composite and S-Video lists depend only on the NTSC standard. The component list also
        // depends on Beta or SMPTE.
        case 2: japan ? use(kCompositeJapan) : use(kCompositeNTSC); break;
        case 3: japan ? use(kSVideoJapan) : use(kSVideoNTSC); break;
        case 4:
            if (beta)
                japan ? use(kComponentBetaJapan) : use(kComponentBeta);
            else
                japan ? use(kComponentSMPTEJapan) : use(kComponentSMPTE);
            break;
        default: return;
    }
    CQRB6Card* card = Card();
    int32_t current = -1;
    if (!ReadADCCode(card, &current))
        return;
    card->SetAnalogInputMode(ULWord(NextInCycle(current, list, count)));
}

void CAnalogVideoIO::SetADCModeForFormat(int32_t formatCode, int32_t analogInputMode)
{
    const bool japan = s_ntscStandard == 1;
    const bool beta = s_componentInputMode == 1;
    int32_t code = -1;
    switch (formatCode) {
        case 2:
        case 3: code = 13; break;
        case 4: code = 15; break;
        case 5:
        case 6: code = 16; break;
        case 7:
        case 8: code = 12; break;
        case 9: code = 14; break;
        case 10:
            // Format codes 10 and 11 also depend on the input mode. For example, 10 on mode 2 with
            // NTSC Japan gives 7, and 11 on component input with Beta gives 8.
            if (analogInputMode == 3)
                code = japan ? 6 : 2;
            else if (analogInputMode == 2)
                code = japan ? 7 : 3;
            else if (beta)
                code = japan ? 4 : 0;
            else
                code = japan ? 5 : 1;
            break;
        case 11:
            if (analogInputMode == 3)
                code = 10;
            else if (analogInputMode == 2)
                code = 11;
            else
                code = beta ? 8 : 9;
            break;
        default: return;
    }
    CQRB6Card* card = Card();
    int32_t current = -1;
    // The write is skipped when the register already holds the code, so repeated reports of a
    // settled format do not rewrite it.
    if (ReadADCCode(card, &current) && current != code)
        card->SetAnalogInputMode(ULWord(code));
}

bool CAnalogVideoIO::IsCompositeADCMode()
{
    int32_t code = -1;
    if (!ReadADCCode(Card(), &code))
        return false;
    switch (code) {
        case 2:
        case 3:
        case 6:
        case 7:
        case 10:
        case 11: return true;
        default: return false;
    }
}

bool CAnalogVideoIO::SetComponentOutputFormat(int32_t format, bool japan, int32_t index)
{
    const bool rgb = format == 2;
    ULWord code = 0;
    switch (index) {
        case 3:
        case 4: code = rgb ? 10 : 13; break;
        case 5:
        case 6:
        case 7: code = rgb ? 11 : 14; break;
        case 9: code = rgb ? 6 : 7; break;
        // Index 8 gives 0 with RGB, 1 with format 0, 2 with format 1, and 3 with format 1 and
        // japan.
        case 8: code = rgb ? 0 : format == 1 ? (japan ? 3 : 2) : 1; break;
        default: code = rgb ? 9 : 12; break;
    }
    CQRB6Card* card = Card();
    // Without a card this returns false and writes nothing.
    return card && card->SetComponentOutputFormat(code);
}

bool CAnalogVideoIO::SetSDCompositeOutputFormat(int32_t ntscStandard, int32_t value)
{
    // Example: value 7 gives 8 whatever the standard; value 1 gives 5 with ntscStandard 1 and 4
    // otherwise.
    const ULWord code = (value == 2 || value == 7 || value == 9) ? 8 : ntscStandard == 1 ? 5 : 4;
    CQRB6Card* card = Card();
    return card && card->SetSDCompositeOutputFormat(code);
}
