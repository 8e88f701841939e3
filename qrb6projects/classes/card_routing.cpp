// Route tables applied to the card, and the route walk that derives an SDI output's video standard
// from the crosspoints that feed it.
#include "qrb6projects/classes/card.h"

bool CQRB6Card::ApplyRouteTable(const QRB6RouteTable& table)
{
    // A count above kRouteTableEntries is rejected before any write. Otherwise entries are written
    // in table order and each write's failure is ignored, so true means only that the count was
    // valid.
    if (table.count > kRouteTableEntries)
        return false;
    for (ULWord i = 0; i < table.count; ++i) {
        const QRB6RouteEntry& e = table.entries[i];
        WriteRegister(e.regNum, e.value, e.mask, e.shift);
    }
    return true;
}

bool CQRB6Card::SetSDIOutStandardFromRouting(ULWord channel)
{
    ULWord source = 0;
    // The output's crosspoint select gives the first source to examine.
    if (!(channel == 1 ? GetSDIOut1InputSelect(&source) : GetSDIOut2InputSelect(&source)))
        return false;
    // Follows the crosspoints backwards through pass-through blocks, examining at most six sources.
    constexpr unsigned kHopLimit = 4;
    ULWord standard = QRB6_STANDARD_INVALID;
    unsigned hops = 0;
    for (;;) {
        bool stop = false;
        // Sources 0, 8, 15, 136 and 143 take the standard of the card's current format; 1, 131 and
        // 2 take the detected input formats; 6 takes the converter's output. Crosspoint sources
        // replace source with the crosspoint feeding them and loop again. If GetVideoFormat fails,
        // the same source is retried until the hop limit.
        switch (source) {
            case 0:
            case 8:
            case 15:
            case 136:
            case 143: {
                QRB6VideoFormat format;
                if (GetVideoFormat(format))
                    standard = StandardOfVideoFormat(format);
                break;
            }
            case 1:
            case 131:
                standard = StandardOfVideoFormat(GetInput1VideoFormat());
                stop = standard == QRB6_STANDARD_INVALID;
                break;
            case 2:
                standard = StandardOfVideoFormat(GetInput2VideoFormat());
                stop = standard == QRB6_STANDARD_INVALID;
                break;
            case 6: {
                ULWord out = QRB6_STANDARD_INVALID;
                GetConverterOutputStandard(&out);
                // Converter output values at or above QRB6_STANDARD_INVALID are clamped to it.
                standard = out >= QRB6_STANDARD_INVALID ? ULWord(QRB6_STANDARD_INVALID) : out;
                stop = standard == QRB6_STANDARD_INVALID;
                break;
            }
            // A failed read leaves the source as it was, so the hop limit ends the walk.
            case 5:
            case 14:
            case 133: GetCrosspoint136Byte1(&source); break;
            case 7: GetCrosspoint136Byte3(&source); break;
            case 11: GetCrosspoint137Byte3(&source); break;
            case 132: GetCrosspoint136Byte0(&source); break;
            case 141: GetCrosspoint140Byte1(&source); break;
            case 16:
            case 17:
            case 144: GetCrosspoint140Byte2(&source); break;
            case 18:
            case 19: GetCrosspoint139Byte0(&source); break;
            default: stop = true; break;
        }
        // An invalid standard from an input or the converter, or an unlisted source, pushes hops
        // past the limit so the loop ends.
        if (stop)
            hops = kHopLimit + 1;
        if (standard != QRB6_STANDARD_INVALID || hops > kHopLimit)
            break;
        ++hops;
    }
    // When no standard is found, the output's standard register is left untouched.
    if (standard == QRB6_STANDARD_INVALID)
        return false;
    if (channel == 1)
        SetSDIOut1Standard(standard);
    else
        SetSDIOut2Standard(standard);
    return true;
}
