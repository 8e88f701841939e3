// The proc amp's colour matrix: gain, black offset, hue and saturation turned into the six
// 12-bit coefficient fields of registers 84-86 (negative values as 12-bit two's complement).
#pragma once

#include "child/kx9/features/feature_shared.h"

#include <cstdint>
#include <memory>

class CProcAmp {
public:
    // The six fields the factory values (gain 1, offset 0, hue 0, saturation 1) give.
    static constexpr int kUnityChroma = 512;
    static constexpr int kUnityYGain = 2048;

    struct Matrix {
        int c1, c2, c3, c4, yGain, yOffset;
        bool operator==(const Matrix&) const = default;
    };

    CProcAmp();  // opens its own card
    virtual ~CProcAmp();

    void Open();   // creates the card when absent
    void Close();  // deletes it

    // Gain and saturation as factors (1.0 unity), offset in IRE (-20 to 20), hue in degrees.
    // Out-of-range values are clamped into the fields' ranges. Nothing is written without a card.
    void SetMatrix(double gain, double offset, double hue, double saturation);
    // The fields read back hold the factory matrix.
    bool IsUnity();

    static Matrix ComputeMatrix(double gain, double offset, double hue, double saturation);
    // The six fields as signed values; false without a card or when a read fails.
    bool ReadMatrix(Matrix* matrix);

private:
    std::unique_ptr<CQRB6Card> _card;
};
