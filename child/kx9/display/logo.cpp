// The unit's logo: a picture of 140 x 16 dots, kept as art below and turned into the module's
// bit-image layout (column by column from the left, two bytes per column: dots 0 to 7 of the column
// in the first, 8 to 15 in the second, the top dot in the most significant bit) at compile time.
#include "child/kx9/display/logo.h"

#include <array>
#include <cstddef>

namespace {

// Sixteen rows, each written as two literals the compiler joins into one string. BuildLogo reads
// only the first kLogoWidth characters of a row, and any character other than a space marks a lit
// dot.
constexpr const char* kArt[kLogoHeight] = {
    "                                                    ##### ####   ###  #   # #####        #### #   # #   #  ###  "
    "############################",
    "   ##      ##    ##      ##      ######        #    #     #   # #   # ## ## #           #     #   # ##  # #   # # "
    "                         #",
    "   ##      ##    ##      ##      ######        #    #     #   # #   # # # # #           #      # #  # # # #     # "
    "     ###                 #",
    "   ##    ##      ##      ##    ##      ##      #    ####  ####  ##### # # # ####         ###    #   #  ## #     # "
    "   ##   #                #",
    "   ##    ##      ##      ##    ##      ##      #    #     # #   #   # #   # #               #   #   #   # #     # "
    "         #               #",
    "   ##  ##          ##  ##      ##      ##      #    #     #  #  #   # #   # #               #   #   #   # #   # # "
    "  #       #              #",
    "   ##  ##          ##  ##      ##      ##      #    #     #   # #   # #   # #####       ####    #   #   #  ###  # "
    " #                       #",
    "   ####              ##          ########      #                                                                # "
    "           #             #",
    "   ####              ##          ########      #                                                                # "
    "#           #          # #",
    "   ##  ##          ##  ##              ##      #        ###   ###  #   # #   # ##### ####  ##### ##### ####     # "
    "                      #  #",
    "   ##  ##          ##  ##              ##      #       #   # #   # ##  # #   # #     #   #   #   #     #   #    # "
    "             #       #   #",
    "   ##    ##      ##      ##          ##        #       #     #   # # # # #   # #     #   #   #   #     #   #    # "
    "              #          #",
    "   ##    ##      ##      ##          ##        #       #     #   # #  ## #   # ####  ####    #   ####  ####     # "
    "               #   ##    #",
    "   ##      ##    ##      ##      ####          #       #     #   # #   # #   # #     # #     #   #     # #      # "
    "                ###      #",
    "   ##      ##    ##      ##      ####          #       #   # #   # #   #  # #  #     #  #    #   #     #  #     # "
    "                         #",
    "                                                        ###   ###  #   #   #   ##### #   #   #   ##### #   #    "
    "############################",
};

// Runs at compile time. Dot (x, y) sets mask 0x80 >> (y % 8) in byte 2x + y / 8, so each column
// takes two consecutive bytes. For example, x 3 and y 10 give byte 7, mask 0x20.
constexpr std::array<uint8_t, kLogoBytes> BuildLogo()
{
    // Zero-initialised, so every dot not marked in the art stays dark.
    std::array<uint8_t, kLogoBytes> out{};
    for (int x = 0; x < kLogoWidth; ++x) {
        for (int y = 0; y < kLogoHeight; ++y) {
            if (kArt[y][x] != ' ')
                out[static_cast<std::size_t>(2 * x + y / 8)] |= static_cast<uint8_t>(0x80 >> (y % 8));
        }
    }
    return out;
}

// The finished table is static constant storage, so the pointer from LogoBitmap stays valid for
// the whole run of the program.
constexpr std::array<uint8_t, kLogoBytes> kLogo = BuildLogo();

}  // namespace

// Returns only the start. Callers supply the length kLogoBytes themselves, as the display
// constructor does.
const uint8_t* LogoBitmap() { return kLogo.data(); }
