// The unit's start-up logo, 140 x 16 dots, in the display module's bit-image layout (280 bytes).
#pragma once

#include <cstdint>

inline constexpr int kLogoWidth = 140;
inline constexpr int kLogoHeight = 16;
inline constexpr int kLogoRows = 2;                        // rows of 8 dots
inline constexpr int kLogoBytes = kLogoWidth * kLogoRows;  // 280

const uint8_t* LogoBitmap();
