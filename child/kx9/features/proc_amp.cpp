/*
 * Turns proc-amp settings into six integer fields and writes them to the card masked to 12 bits.
 * It reads them back sign-extended and compares the readback with the unity matrix. The card is
 * opened at construction; after Close, writes and reads do nothing.
 */
#include "child/kx9/features/proc_amp.h"

#include <cmath>
#include <numbers>

namespace {

// x with its fraction dropped (toward zero), clamped to lo..hi. The clamp comes first, in floating
// point, so no value (however far out of range, or not a number) reaches an undefined conversion.
int TruncClamped(double x, int lo, int hi)
{
    if (std::isnan(x))
        return 0;
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return static_cast<int>(x);
}

constexpr ULWord kField = 0xFFF;

// Bit 11 is the sign: 0xFFF gives -1 and 0x7FF gives 2047.
int SignExtend12(ULWord v) { return (v & 0x800) ? int(v & kField) - 0x1000 : int(v & kField); }

}  // namespace

CProcAmp::CProcAmp() { Open(); }
CProcAmp::~CProcAmp() { Close(); }

void CProcAmp::Open()
{
    if (!_card)
        _card.reset(OpenFeatureCard());
}

void CProcAmp::Close() { _card.reset(); }

CProcAmp::Matrix CProcAmp::ComputeMatrix(double gain, double offset, double hue, double saturation)
{
    const double h = std::numbers::pi / 180.0 * hue;
    // Saturation 1 and gain 1 give 512, so hue 0 yields c1 = c4 = 512 and c2 = c3 = 0, which
    // equals kUnityChroma.
    const double chroma = saturation * gain / 2.0 * 1024.0;
    Matrix m{};
    m.c1 = TruncClamped(std::cos(h) * chroma, -1023, 1023);
    m.c4 = m.c1;
    m.c2 = TruncClamped(std::sin(h) * chroma, -1023, 1023);
    m.c3 = TruncClamped(-std::sin(h) * chroma, -1023, 1023);
    // Gain 1 gives 2048 (kUnityYGain); gain 2 or more clamps to 4095.
    m.yGain = TruncClamped(gain * 2048.0, 0, 4095);
    // 20 IRE maps to 175, so offset 10 gives 87.5, truncated to 87.
    m.yOffset = TruncClamped(offset / 20.0 * 175.0, -175, 175);
    return m;
}

void CProcAmp::SetMatrix(double gain, double offset, double hue, double saturation)
{
    if (!_card)
        return;
    const Matrix m = ComputeMatrix(gain, offset, hue, saturation);
    // A negative coefficient wraps in the unsigned cast, and the mask keeps its low 12 bits: -1
    // becomes 0xFFF.
    _card->SetProcAmpChromaCoefficient1(ULWord(m.c1) & kField);
    _card->SetProcAmpChromaCoefficient4(ULWord(m.c4) & kField);
    _card->SetProcAmpChromaCoefficient2(ULWord(m.c2) & kField);
    _card->SetProcAmpChromaCoefficient3(ULWord(m.c3) & kField);
    _card->SetProcAmpYGain(ULWord(m.yGain) & kField);
    _card->SetProcAmpYOffset(ULWord(m.yOffset) & kField);
}

bool CProcAmp::ReadMatrix(Matrix* matrix)
{
    if (!_card)
        return false;
    ULWord c1 = 0, c2 = 0, c3 = 0, c4 = 0, y = 0, off = 0;
    const bool ok = _card->GetProcAmpChromaCoefficient1(&c1) && _card->GetProcAmpChromaCoefficient2(&c2) &&
                    _card->GetProcAmpChromaCoefficient3(&c3) && _card->GetProcAmpChromaCoefficient4(&c4) &&
                    _card->GetProcAmpYGain(&y) && _card->GetProcAmpYOffset(&off);
    if (!ok)
        return false;
    *matrix = {SignExtend12(c1), SignExtend12(c2), SignExtend12(c3),
               SignExtend12(c4), int(y & kField),  SignExtend12(off)};
    return true;
}

bool CProcAmp::IsUnity()
{
    Matrix m{};
    return ReadMatrix(&m) && m == Matrix{kUnityChroma, 0, 0, kUnityChroma, kUnityYGain, 0};
}
