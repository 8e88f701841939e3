/*
 * Answers capability queries for a board ID. Each function sorts the ID into one of three rows:
 * the unit's own ID, zero, or anything else. It returns a fixed value per row through Pick, or a
 * constant that ignores the ID. Several flags and values forward to another function, so changing
 * that source changes each one that follows it. The frame-buffer size, count and last-index
 * functions build on the per-row defaults scaled by FrameFactor.
 */
#include "qrb6projects/classes/boardcaps.h"

namespace {

// Board IDs are compared as signed 32-bit values.
enum class Row { Unit, NoID, Other };

Row RowOf(QRB6BoardID id)
{
    // Both sides are converted to int32_t, so an ID matches the unit whenever its low 32 bits,
    // read as a signed value, equal QRB6_BOARDID_KX9's.
    const int32_t v = int32_t(id);
    if (v == int32_t(QRB6_BOARDID_KX9))
        return Row::Unit;
    if (v == 0)
        return Row::NoID;
    return Row::Other;
}

template <typename T>
T Pick(QRB6BoardID id, T unit, T noID, T other)
{
    // Any ID that is neither the unit's nor zero falls to the third argument.
    switch (RowOf(id)) {
        case Row::Unit: return unit;
        case Row::NoID: return noID;
        default: return other;
    }
}

bool IsUnit(QRB6BoardID id) { return RowOf(id) == Row::Unit; }

// Factor by which a geometry or pixel format enlarges a frame buffer: 2 for 48-bit RGB (format 16).
// The model groups with larger frames at 2K geometries are not boards of this build.
ULWord FrameFactor(QRB6BoardID, QRB6FrameGeometry, QRB6FrameBufferFormat format)
{
    // Only the pixel format matters here; board and geometry are ignored.
    return uint32_t(format) == 16 ? 2 : 1;
}

}  // namespace

// 180 registers for the unit, 63 for a zero ID and none for any other ID.
ULWord BoardRegisterCount(QRB6BoardID id) { return Pick<ULWord>(id, 180, 63, 0); }
bool BoardAddsTimingOffset(QRB6BoardID id) { return IsUnit(id); }
bool BoardHasVariableFrameBufferSize(QRB6BoardID) { return false; }
bool BoardHasSingleFrameBufferWindow(QRB6BoardID) { return false; }
bool BoardHasColorLUTs(QRB6BoardID id) { return IsUnit(id); }
bool BoardHasColorLUTsOnBothChannels(QRB6BoardID id) { return IsUnit(id); }
bool BoardHasSwitchableCSCMatrix(QRB6BoardID) { return false; }
bool BoardRestoresProcampRegisters(QRB6BoardID id) { return IsUnit(id); }
ULWord BoardFrameOffsetCh2(QRB6BoardID id) { return Pick<ULWord>(id, 0, 0x2000000, 0); }
ULWord BoardDefaultFrameBufferSize(QRB6BoardID id) { return Pick<ULWord>(id, 0, 0x800000, 0); }
ULWord BoardDefaultFrameBufferCount(QRB6BoardID id) { return Pick<ULWord>(id, 0, 8, 0); }

ULWord BoardFrameBufferSize(QRB6BoardID id, QRB6FrameGeometry geometry, QRB6FrameBufferFormat format)
{
    // The default size is 0 for the unit and for other IDs, so only a zero ID gets a non-zero
    // size: 0x800000, or 0x1000000 for format 16.
    return BoardDefaultFrameBufferSize(id) * FrameFactor(id, geometry, format);
}

ULWord BoardFrameBufferCount(QRB6BoardID id, QRB6FrameGeometry geometry, QRB6FrameBufferFormat format)
{
    // The unit reports no frame buffers for any format; a zero ID has 8, halved to 4 for format
    // 16, and other IDs have 0.
    if (IsUnit(id))
        return 0;
    return BoardDefaultFrameBufferCount(id) / FrameFactor(id, geometry, format);
}

// For a zero ID this is 8 - 1 = 7.
ULWord BoardDefaultLastFrameBuffer(QRB6BoardID id) { return BoardDefaultFrameBufferCount(id) - 1; }

ULWord BoardLastFrameBuffer(QRB6BoardID id, QRB6FrameGeometry geometry, QRB6FrameBufferFormat format)
{
    // Follows the count above: a zero ID with format 16 gives 4 - 1 = 3.
    return BoardFrameBufferCount(id, geometry, format) - 1;
}

bool BoardSupportsVideoFormat(QRB6BoardID id, QRB6VideoFormat format)
{
    if (!IsUnit(id))
        return false;
    const uint32_t f = uint32_t(format);
    // Only these format numbers are accepted, and only for the unit: 1 through 7, 17, 32 and 33.
    return (f >= 1 && f <= 7) || f == 17 || f == 32 || f == 33;
}

bool BoardIsKX9(QRB6BoardID id) { return IsUnit(id); }

bool BoardFlag01(QRB6BoardID id) { return !IsUnit(id); }
bool BoardFlag02(QRB6BoardID) { return false; }
bool BoardFlag03(QRB6BoardID) { return false; }
bool BoardFlag04(QRB6BoardID) { return false; }
bool BoardFlag05(QRB6BoardID) { return false; }
// Flags 06, 13 and 14 forward to flags 04 and 05, which are false for every ID, so they are false
// for every ID too.
bool BoardFlag06(QRB6BoardID id) { return BoardFlag04(id); }
bool BoardFlag07(QRB6BoardID id) { return !IsUnit(id); }
bool BoardFlag08(QRB6BoardID id) { return IsUnit(id); }
bool BoardFlag09(QRB6BoardID) { return true; }
bool BoardFlag10(QRB6BoardID) { return false; }
bool BoardFlag11(QRB6BoardID id) { return IsUnit(id); }
bool BoardFlag12(QRB6BoardID id) { return IsUnit(id); }
bool BoardFlag13(QRB6BoardID id) { return BoardFlag05(id); }
bool BoardFlag14(QRB6BoardID id) { return BoardFlag05(id); }
bool BoardFlag15(QRB6BoardID id) { return IsUnit(id); }
// Flags 16, 18 and 19 forward to flag 15, and flag 24 to flag 12, so each of them is true only for
// the unit.
bool BoardFlag16(QRB6BoardID id) { return BoardFlag15(id); }
bool BoardFlag17(QRB6BoardID id) { return IsUnit(id); }
bool BoardFlag18(QRB6BoardID id) { return BoardFlag15(id); }
bool BoardFlag19(QRB6BoardID id) { return BoardFlag15(id); }
bool BoardFlag20(QRB6BoardID id) { return IsUnit(id); }
// True for the unit and for a zero ID, false for any other ID.
bool BoardFlag21(QRB6BoardID id) { return Pick(id, true, true, false); }
bool BoardFlag22(QRB6BoardID) { return false; }
bool BoardFlag23(QRB6BoardID) { return true; }
bool BoardFlag24(QRB6BoardID id) { return BoardFlag12(id); }
bool BoardFlag25(QRB6BoardID id) { return IsUnit(id); }
bool BoardFlag26(QRB6BoardID) { return false; }
bool BoardFlag27(QRB6BoardID id) { return !IsUnit(id); }
bool BoardFlag28(QRB6BoardID id) { return IsUnit(id); }
bool BoardFlag29(QRB6BoardID) { return false; }
bool BoardFlag30(QRB6BoardID id) { return IsUnit(id); }
bool BoardFlag31(QRB6BoardID) { return false; }
bool BoardFlag32(QRB6BoardID) { return false; }

ULWord BoardValue01(QRB6BoardID id) { return Pick<ULWord>(id, 2, 1, 1); }
ULWord BoardValue02(QRB6BoardID) { return 1; }
ULWord BoardValue03(QRB6BoardID id) { return Pick<ULWord>(id, 2, 0, 0); }
ULWord BoardValue04(QRB6BoardID id) { return Pick<ULWord>(id, 0, 2, 2); }
ULWord BoardValue05(QRB6BoardID id) { return Pick<ULWord>(id, 2, 1, 1); }
ULWord BoardValue06(QRB6BoardID id) { return Pick<ULWord>(id, 2, 0, 0); }
UWord BoardValue07(QRB6BoardID id) { return Pick<UWord>(id, 8, 0, 0); }
UWord BoardValue08(QRB6BoardID id) { return Pick<UWord>(id, 8, 0, 0); }
UWord BoardValue09(QRB6BoardID id) { return Pick<UWord>(id, 8, 0, 0); }
UWord BoardValue10(QRB6BoardID) { return 0; }
UWord BoardValue11(QRB6BoardID id) { return Pick<UWord>(id, 8, 0, 0); }
// Values 12 to 14 forward to values 08 to 10: 8 for the unit and 0 otherwise for the first two,
// and 0 for every ID for the last.
UWord BoardValue12(QRB6BoardID id) { return BoardValue08(id); }
UWord BoardValue13(QRB6BoardID id) { return BoardValue09(id); }
UWord BoardValue14(QRB6BoardID id) { return BoardValue10(id); }
ULWord BoardValue15(QRB6BoardID id) { return Pick<ULWord>(id, 8, 0, 0); }
// Among the BoardValue functions, the only one that tells other IDs apart from a zero ID: 3 for
// other IDs, 0 for both the unit and zero.
ULWord BoardValue16(QRB6BoardID id) { return Pick<ULWord>(id, 0, 0, 3); }
ULWord BoardValue17(QRB6BoardID id) { return Pick<ULWord>(id, 0, 0x1FFFFF, 0x1FFFFF); }
ULWord BoardValue18(QRB6BoardID id) { return Pick<ULWord>(id, 0x10000, 0x80000, 0x80000); }

// Accepts codes 0 through 6 inclusive for every ID, the unit's or not.
bool BoardCodeCheck01(QRB6BoardID, int32_t code) { return code >= 0 && code <= 6; }

bool BoardCodeCheck02(QRB6BoardID id, int32_t code)
{
    if (!IsUnit(id))
        return false;
    // For the unit the accepted codes are 0 to 10, 12, 17 to 21, 23 and 24, so for example 11 and
    // 22 are refused.
    return (code >= 0 && code <= 10) || code == 12 || (code >= 17 && code <= 21) || code == 23 || code == 24;
}

// Checks 03 to 06 ignore the code and accept it for the unit only; check 07 refuses every code for
// every ID.
bool BoardCodeCheck03(QRB6BoardID id, int32_t) { return IsUnit(id); }
bool BoardCodeCheck04(QRB6BoardID id, int32_t code) { return BoardCodeCheck03(id, code); }
bool BoardCodeCheck05(QRB6BoardID id, int32_t code) { return BoardCodeCheck03(id, code); }
bool BoardCodeCheck06(QRB6BoardID id, int32_t) { return IsUnit(id); }
bool BoardCodeCheck07(QRB6BoardID, int32_t) { return false; }
