// Transfer curves for the colour look-up tables and the converter coefficient packing.
#include "qrb6projects/classes/lut.h"

#include <cmath>

void BuildColorLUTCurve(ULWord type, bool inverse, double table[kColorLUTEntries])
{
    for (unsigned i = 0; i < kColorLUTEntries; ++i) {
        const double x = i / 1023.0;
        double y;
        switch (type) {
            case QRB6_LUT_POWER: y = 1023.0 * std::pow(x, inverse ? 11.0 / 9.0 : 9.0 / 11.0); break;
            case QRB6_LUT_TRANSFER:
                if (!inverse) {
                    // Linear light from a 1.8 power law, encoded with the BT.709 transfer characteristic.
                    const double v = std::pow(x, 1.8);
                    y = v >= 0.018 ? 1023.0 * (1.099 * std::pow(v, 0.45) - 0.099) : 1023.0 * 4.5 * v;
                } else {
                    // BT.709 decoded to linear light, then encoded with a 1.8 power law.
                    const double d = x >= 0.081 ? std::pow((x + 0.099) / 1.099, 20.0 / 9.0) : x / 4.5;
                    y = 1023.0 * std::pow(d, 5.0 / 9.0);
                }
                break;
            default: y = i; break;
        }
        table[i] = y;
    }
}

int32_t ClampValue(int32_t low, int32_t value, int32_t high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

namespace {

// value + 0.5 truncated to an integer and clamped to 0..1023; out-of-range doubles clamp too.
ULWord LUTField(double value)
{
    const double r = value + 0.5;
    if (!(r > -1e9))
        return 0;
    if (r > 1e9)
        return 1023;
    return static_cast<ULWord>(ClampValue(0, static_cast<int32_t>(r), 1023));
}

}  // namespace

ULWord PackColorLUTWord(double even, double odd) { return (LUTField(odd) << 22) | (LUTField(even) << 6); }

ULWord PackCSCCoefficient13(ULWord c) { return (c >> 2) | ((c & 3) << 11); }

ULWord UnpackCSCCoefficient13(ULWord field) { return ((field & 0x7FF) << 2) | ((field >> 11) & 3); }
