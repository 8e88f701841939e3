// Input format detection: the receivers' status registers (22 for the SDI inputs and the
// reference, 81 and 126 for the analog receivers) turned into video formats. 0 means no format.
#include "qrb6projects/classes/card.h"

#include <cstdio>

namespace {

// Three codes taken from one status word: a frame-rate code, a geometry code and a progressive
// flag. They are handed together to VideoFormatFromDetector.
struct DetectorCodes {
    ULWord rate;
    ULWord geometry;
    ULWord progressive;
};

DetectorCodes SDI1Codes(ULWord w)
{
    // The rate is bits 0-2, with bit 28 moved to bit 3. The geometry is bits 4-6, with bit 30
    // moved to bit 3. Progressive is bit 7. Example: w = 0x10000013 gives rate 8|3 = 11, geometry
    // 1 and progressive 0.
    return {((w >> 25) & 8) | (w & 7), ((w >> 27) & 8) | ((w >> 4) & 7), (w >> 7) & 1};
}

DetectorCodes SDI2Codes(ULWord w)
{
    // Same scheme for the second input. The rate is bits 8-10 plus bit 29 as bit 3, the geometry
    // bits 12-14 plus bit 31 as bit 3, and progressive is bit 15.
    return {((w >> 26) & 8) | ((w >> 8) & 7), ((w >> 28) & 8) | ((w >> 12) & 7), (w >> 15) & 1};
}

// Rate is bits 16-19, geometry bits 20-22 with no high bit, and progressive bit 23.
DetectorCodes ReferenceCodes(ULWord w) { return {(w >> 16) & 0xF, (w >> 20) & 7, (w >> 23) & 1}; }

QRB6VideoFormat FromCodes(const DetectorCodes& c)
{
    return VideoFormatFromDetector(static_cast<QRB6FrameRate>(c.rate), c.geometry, c.progressive);
}

// Component receivers (registers 81 and 126): valid bit 0, standard bits 24-27, rate bits 28-31.
QRB6VideoFormat FromComponentWord(ULWord w)
{
    // A word without the valid bit yields no format, whatever its standard and rate bits hold.
    if ((w & 1) == 0)
        return QRB6_FORMAT_UNKNOWN;
    return VideoFormatFromRateAndStandard(static_cast<QRB6FrameRate>((w >> 28) & 0xF),
                                          static_cast<QRB6Standard>((w >> 24) & 0xF));
}

}  // namespace

QRB6VideoFormat CQRB6Card::GetInput1VideoFormat()
{
    ULWord w = 0;
    // A failed read of register 22 gives QRB6_FORMAT_UNKNOWN. The input and reference decoders all
    // read this one register and pick different bits from it.
    return GetRegister22(&w) ? FromCodes(SDI1Codes(w)) : QRB6_FORMAT_UNKNOWN;
}

QRB6VideoFormat CQRB6Card::GetInput2VideoFormat()
{
    ULWord w = 0;
    return GetRegister22(&w) ? FromCodes(SDI2Codes(w)) : QRB6_FORMAT_UNKNOWN;
}

QRB6VideoFormat CQRB6Card::GetReferenceVideoFormat()
{
    ULWord w = 0;
    return GetRegister22(&w) ? FromCodes(ReferenceCodes(w)) : QRB6_FORMAT_UNKNOWN;
}

QRB6VideoFormat CQRB6Card::GetComponentInputVideoFormat()
{
    ULWord w = 0;
    return ReadRegister(81, &w) ? FromComponentWord(w) : QRB6_FORMAT_UNKNOWN;
}

QRB6VideoFormat CQRB6Card::GetAuxInputVideoFormat()
{
    ULWord w = 0;
    return GetRegister126(&w) ? FromComponentWord(w) : QRB6_FORMAT_UNKNOWN;
}

QRB6VideoFormat CQRB6Card::GetCompositeInputVideoFormat()
{
    ULWord w = 0;
    // Bit 16 must be set for a signal to count as present. Bit 18 then chooses
    // QRB6_FORMAT_625_5000 over QRB6_FORMAT_525_5994.
    if (!ReadRegister(81, &w) || (w & 0x10000) == 0)
        return QRB6_FORMAT_UNKNOWN;
    return (w & 0x40000) ? QRB6_FORMAT_625_5000 : QRB6_FORMAT_525_5994;
}

QRB6VideoFormat CQRB6Card::GetCompositeInputVideoFormatVerbose()
{
    ULWord present = 0, rate = 0, valid = 0, standard = 0, line625 = 0;
    const bool okPresent = ReadRegister(81, &present, 0x10000, 16);
    const bool okRate = ReadRegister(81, &rate, 0xF0000000, 28);
    const bool okValid = ReadRegister(81, &valid, 0x1, 0);
    // This read's success is ignored: standard stays 0 if it fails, and it is only printed.
    ReadRegister(81, &standard, 0xF000000, 24);
    if (okValid && valid == 1)
        std::printf("Component Format = %d\n", int(standard));
    // Stricter than GetCompositeInputVideoFormat: it also needs a nonzero rate field and valid bit
    // 0 set.
    if (!(okPresent && present == 1 && okRate && rate != 0 && okValid && valid == 1))
        return QRB6_FORMAT_UNKNOWN;
    if (!ReadRegister(81, &line625, 0x40000, 18))
        return QRB6_FORMAT_UNKNOWN;
    return line625 ? QRB6_FORMAT_625_5000 : QRB6_FORMAT_525_5994;
}

QRB6VideoFormat CQRB6Card::GetInputVideoFormat(ULWord inputIndex)
{
    switch (inputIndex) {
        case 0: return GetInput1VideoFormat();
        case 1: return GetInput2VideoFormat();
        default:
            // Indexes 2 and 3 reach analog receivers that only a board model of other builds has.
            return QRB6_FORMAT_UNKNOWN;
    }
}
