// The refreshes of the active configuration: values read from flash into the value store do not
// pass SetConfigValue, so these push them to the hardware in bulk, walking the configuration
// indexes in increasing order. Families with stored copies refresh only the copy in use (or, for
// audio, the working copy of the family).
#include "child/kx9/config/config_kx9_active.h"

#include "params/config_index.h"

namespace {

bool In(int i, int first, int last) { return i >= first && i <= last; }

// The indexes whose own parameter ID the FPGA refresh pushes.
bool IsPlainXilinxIndex(int i)
{
    return In(i, 2, 6) || In(i, 8, 12) || i == 14 || In(i, 16, 19) || In(i, 40, 51) || In(i, 58, 63) || In(i, 65, 68) ||
           i == 84 || i == 85 || i == 89 || i == 90 || In(i, 93, 96) || i == 127 || In(i, 181, 204) || In(i, 323, 326);
}

bool IsAudioFamilyIndex(int i)
{
    return i == 7 || i == 13 || i == 15 || In(i, 128, 180) || i == 205 || i == 259 || In(i, 313, 322);
}

}  // namespace

void CConfig_KX9_Active::RefreshAudioFamily(int i)
{
    uint32_t generic = 0;
    if (i == 7 || In(i, 128, 132))
        generic = eParamID_AudioInputSelect;
    else if (i == 13 || In(i, 313, 317))
        generic = eParamID_AudioDelay;
    else if (i == 15 || In(i, 318, 322))
        generic = eParamID_AudioSRCBypass;
    else if (In(i, 133, 180))
        generic = eParamID_AudioMapChannel1 + (static_cast<uint32_t>((i - 133) / 6) << 16);
    else if (In(i, 205, 210))
        generic = eParamID_AudioLevelAdjustEnable;
    else if (In(i, 211, 258))
        generic = eParamID_AudioLevelChannel1 + (static_cast<uint32_t>((i - 211) / 6) << 16);
    else if (In(i, 259, 264))
        generic = eParamID_AudioPhaseAdjustEnable;
    else if (In(i, 265, 312))
        generic = eParamID_AudioPhaseChannel1 + (static_cast<uint32_t>((i - 265) / 6) << 16);
    if (generic != 0)
        RefreshFeature(ParamCopy(generic, kParamSubIndexWorking));
}

void CConfig_KX9_Active::RefreshAllXilinxFeatures()
{
    for (int i = 0; i <= lastParamIndex; ++i) {
        if (IsPlainXilinxIndex(i)) {
            RefreshFeature(ConfigIndexToParamID(i));
        } else if (In(i, 20, 39)) {
            // Output timing: only the copy of the hardware output format.
            const int base = i < 30 ? 20 : 30;
            const int f = GetHWOutputFormat();
            if (i == base + ((f >= 1 && f <= 9) ? f : 0))
                RefreshFeature(ConfigIndexToParamID(i));
        } else if (In(i, 97, 126)) {
            // Proc amp: only the copy of the current video input.
            const int base = 97 + (i - 97) / 6 * 6;
            const int v = GetParam(eParamID_VideoInputSelect);
            if (v >= 0 && v <= 5 && i == base + v)
                RefreshFeature(ConfigIndexToParamID(i));
        } else if (IsAudioFamilyIndex(i)) {
            RefreshAudioFamily(i);
        }
    }
}

void CConfig_KX9_Active::RefreshNonXilinxFeatures()
{
    for (int i = 0; i <= eLastConfigIndex; ++i)
        if (In(i, 53, 57) || In(i, 78, 83))
            RefreshFeature(ConfigIndexToParamID(i));
}
