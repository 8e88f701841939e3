/*
 * Maps menu values of the one-field signal settings onto feature-card calls, translating each
 * value to the card's code first. Every setter fetches the card through Card(), which is null
 * unless a CFeature_KX9_Xilinx instance lives, and answers false then without writing.
 * SetOutputTimingMode also keeps the chosen genlock mode class-wide.
 */
#include "child/kx9/features/feature_kx9_xilinx.h"

namespace {

constexpr ULWord kEmbedAudioRegister = 24;

}  // namespace

CQRB6Card* CFeature_KX9_Xilinx::Card() { return SharedFeatureCard<FeatureCardOnly, CFeature_KX9_Xilinx>(); }

bool CFeature_KX9_Xilinx::SetBarsAndTone(int32_t value)
{
    CQRB6Card* card = Card();
    return card && card->SetTestToneEnable(value == 2 || value == 3 ? 1 : 0);
}

bool CFeature_KX9_Xilinx::SetToneSelect(int32_t value)
{
    CQRB6Card* card = Card();
    return card && card->SetTestToneFrequency(value == 1 ? 1 : 0);
}

bool CFeature_KX9_Xilinx::SetAudioGain(int32_t value)
{
    // The codes of the last two levels are swapped against the menu order.
    ULWord code = 0;
    // Example: menu 2 (+15 dBu) writes code 3, menu 3 (+12 dBu) writes code 2, and a value such as
    // 7 writes 0.
    switch (value) {
        case 1: code = 1; break;
        case 2: code = 3; break;
        case 3: code = 2; break;
        default: code = 0; break;
    }
    CQRB6Card* card = Card();
    return card && card->SetAnalogAudioLevel(code);
}

bool CFeature_KX9_Xilinx::SetPassVITCAndCC(int32_t value)
{
    CQRB6Card* card = Card();
    return card && card->SetUpConvertLine21Mode(value == 0 ? 0 : value == 2 ? 2 : 1);
}

bool CFeature_KX9_Xilinx::SetFreezeOutput(int32_t value)
{
    CQRB6Card* card = Card();
    return card && card->SetFreezeOutput(value == 1 ? 1 : 0);
}

bool CFeature_KX9_Xilinx::SetEmbeddedAudioOut(int32_t value)
{
    CQRB6Card* card = Card();
    if (card == nullptr)
        return false;
    // Bits 13 and 15 mute the output entirely (Off); bits 12 and 17 are set for Mute and Off.
    const ULWord off = value == 2 ? 1 : 0;
    const ULWord mute = (value == 1 || value == 2) ? 1 : 0;
    // Each later write is attempted even when an earlier one failed, because the call stands
    // before && ok. Example: Mute (1) gives off 0 and mute 1, clearing bits 13 and 15 and setting
    // 12 and 17.
    bool ok = card->WriteRegister(kEmbedAudioRegister, off, 0x2000, 13);
    ok = card->WriteRegister(kEmbedAudioRegister, off, 0x8000, 15) && ok;
    ok = card->WriteRegister(kEmbedAudioRegister, mute, 0x1000, 12) && ok;
    ok = card->WriteRegister(kEmbedAudioRegister, mute, 0x20000, 17) && ok;
    return ok;
}

bool CFeature_KX9_Xilinx::SetRegister24Bit11(int32_t value)
{
    CQRB6Card* card = Card();
    return card && card->WriteRegister(24, ULWord(value), 0x800, 11);
}

bool CFeature_KX9_Xilinx::SetOutputTimingMode(int32_t mode, int32_t videoInput)
{
    // The mode is stored before the card is checked, so GetOutputTimingMode reports it even when
    // no card lives and false is returned.
    s_outputTimingMode = mode;
    ULWord source = 0;
    // Example: Input (2) with videoInput 1 gives source 2, and with any other videoInput it gives
    // 1. An unknown mode such as 0 takes the same default branch.
    switch (mode) {
        case 1: source = 0; break;
        case 3: source = 3; break;
        default: source = videoInput == 1 ? 2 : 1; break;
    }
    CQRB6Card* card = Card();
    return card && card->SetReferenceSource(source, false);
}

bool CFeature_KX9_Xilinx::SetRegister0Bits16To19(ULWord value)
{
    CQRB6Card* card = Card();
    return card && card->SetRegister0Bits16To19(value);
}
