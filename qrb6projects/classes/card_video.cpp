// Card operations for video formats and the video and timing controls: the format of register 0,
// geometry, frame rate and standard, the frame-buffer formats and their bookkeeping, the reference
// source, the output timing of register 14, audio channel count and buffer, window addresses and
// the board identity.
#include "qrb6projects/classes/card.h"

#include "qrb6projects/classes/boardcaps.h"

namespace {

// A horizontal one-step timing change waits for register 18 to read the same twice; a register
// that keeps changing ends the wait after this many reads.
constexpr unsigned kTimingSettleReads = 1000;

// Channel 1 selects reg1, and every other value (0 and 3 included) selects reg2. For example,
// ChannelReg(2, 1, 5) gives 5.
ULWord ChannelReg(ULWord channel, ULWord reg1, ULWord reg2) { return channel == 1 ? reg1 : reg2; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Board identity

QRB6BoardID CQRB6Card::GetBoardID()
{
    // A closed board reports 0. So does an open board whose read of register 50 fails, because id
    // starts at 0. IsFPGAConfigured and SetRegister0Bits20To21 both treat ID 0 specially.
    if (!BoardOpened())
        return 0;
    ULWord id = 0;
    ReadRegister(50, &id);
    return id;
}

ULWord CQRB6Card::GetBoardSubType()
{
    // A closed board gives 0; an open one always gives 2, whatever register 50 holds.
    if (!BoardOpened())
        return 0;
    GetBoardID();
    // Sub-types 0 and 1 belong to board models of types 2 and 4, which this build does not know.
    return 2;
}

UWord CQRB6Card::CountBoards()
{
    // Probes only board 0, calling the Linux driver interface's Open by qualified name so no
    // override runs. The count is therefore 0 or 1, and the probe card is closed before returning.
    CQRB6Card card;
    if (!card.CQRB6LinuxDriverInterface::Open(0, false, 0, nullptr))
        return 0;
    card.Close();
    return 1;
}

bool CQRB6Card::IsFPGAConfigured()
{
    // Board ID 0 (closed, or register 50 unreadable) counts as configured. Otherwise bit 9 (mask
    // 0x200) of register 17 must be set, and a failed read of register 17 gives false.
    if (GetBoardID() == 0)
        return true;
    ULWord status = 0;
    return GetRegister17(&status) && (status & 0x200) != 0;
}

// ---------------------------------------------------------------------------------------------
// Video format

bool CQRB6Card::SetVideoFormat(QRB6VideoFormat format, bool keepTiming)
{
    // The tables have 68 rows; a format beyond them is refused with nothing written.
    if (static_cast<uint32_t>(format) >= QRB6_FORMAT_COUNT)
        return false;
    // Offsets are read while the old format is still in register 0, because their limits come from
    // GetVideoFormat. They are reapplied after the new standard, geometry and rate are written, so
    // they land relative to the new format's defaults. A failed read leaves an offset at 0.
    int hOffset = 0, vOffset = 0;
    if (keepTiming) {
        GetOutputHorizontalTiming(hOffset);
        GetOutputVerticalTiming(vOffset);
    }
    CheckBitfile(format);
    SetStandard(StandardOfVideoFormat(format));
    // notify is false here. If the size changes, _frameBufferSize and _numFrameBuffers are still
    // updated, but no begin or end resize call is made.
    SetFrameGeometry(GeometryOfVideoFormat(format), false);
    SetFrameRate(FrameRateOfVideoFormat(format));
    SetSMPTE372(SMPTE372OfVideoFormat(format) ? 1 : 0);
    if (keepTiming) {
        SetOutputHorizontalTiming(hOffset);
        SetOutputVerticalTiming(vOffset);
    } else if (_boardType == 2 || _boardType == 4) {
        // Board types 2 and 4 reset both offsets through the setters, so each lands on the new
        // format's default clamped to its limits.
        SetOutputHorizontalTiming(0);
        SetOutputVerticalTiming(0);
    } else if (_boardType != BOARDTYPE_KX9 && _boardType != 128) {
        SetRegister14(0x08001000);  // vertical 2048, horizontal 4096
    }
    // With channel 0 both return at once: a format change never reloads the colour tables.
    UpdateCSCMatrixSelect(format, 0);
    UpdateColorLUTs(format, 0);
    // The results of the writes are not checked: once the format is within the table, the call
    // reports true.
    return true;
}

bool CQRB6Card::GetVideoFormat(QRB6VideoFormat& format)
{
    ULWord standard = 0, geometry = 0, rateLow = 0, rateHigh = 0, smpte372 = 0;
    // Register 0 packs the fields: standard in bits 7-9, geometry in bits 3-6, frame rate in bits
    // 0-2 plus bit 22, SMPTE 372 flag in bit 15. A failed read leaves its field 0.
    ReadRegister(0, &standard, 0x380, 7);
    ReadRegister(0, &geometry, 0x78, 3);
    ReadRegister(0, &rateLow, 0x7, 0);
    ReadRegister(0, &rateHigh, 0x400000, 22);
    ReadRegister(0, &smpte372, 0x8000, 15);
    // Bit 22 is the fourth rate bit: low 3 with bit 22 set gives 3 + 8 = 11. SetFrameRate splits a
    // rate the same way.
    const auto rate = static_cast<QRB6FrameRate>(rateLow + 8 * rateHigh);
    if (VideoFormatFromFields(format, rate, static_cast<QRB6FrameGeometry>(geometry),
                              static_cast<QRB6Standard>(standard), smpte372 != 0))
        return true;
    // No format matches these fields, so the message is chosen by the standard alone and the call
    // fails.
    switch (standard) {
        case 0: DisplayError("Unsupported standard 1080 frame rate requested."); break;
        case 1: DisplayError("Unsupported 720 frame rate requested."); break;
        case 2: DisplayError("Unsupported 525 frame rate requested."); break;
        case 3: DisplayError("Unsupported 625 frame rate requested."); break;
        case 4: DisplayError("Unsupported 1080p frame rate requested."); break;
        case 5: DisplayError("Unsupported 2K frame rate requested."); break;
        default: DisplayError("Unsupported video standard requested."); break;
    }
    return false;
}

// Writes only bits 7-9 of register 0; the other fields keep their values.
bool CQRB6Card::SetStandard(QRB6Standard standard) { return WriteRegister(0, standard, 0x380, 7); }

bool CQRB6Card::GetStandard(QRB6Standard& standard)
{
    ULWord v = 0;
    if (!ReadRegister(0, &v, 0x380, 7))
        return false;
    standard = static_cast<QRB6Standard>(v);
    return true;
}

bool CQRB6Card::SetFrameRate(QRB6FrameRate rate)
{
    // Both writes are always attempted. Rate 11 puts 3 in bits 0-2 and 1 in bit 22; rate bits
    // above the fourth are dropped. The result is true only if both writes succeed.
    const bool low = WriteRegister(0, rate & 7, 0x7, 0);
    const bool high = WriteRegister(0, (rate >> 3) & 1, 0x400000, 22);
    return low && high;
}

bool CQRB6Card::GetFrameRate(QRB6FrameRate& rate)
{
    ULWord low = 0, high = 0;
    const bool okLow = ReadRegister(0, &low, 0x7, 0);
    const bool okHigh = ReadRegister(0, &high, 0x400000, 22);
    // The rate is stored even if a read failed, built from whatever bits were read.
    rate = static_cast<QRB6FrameRate>(low + 8 * high);
    return okLow && okHigh;
}

bool CQRB6Card::GetFrameGeometry(QRB6FrameGeometry& geometry)
{
    ULWord v = 0;
    // On a failed read the caller's geometry is left unchanged.
    if (!ReadRegister(0, &v, 0x78, 3))
        return false;
    geometry = static_cast<QRB6FrameGeometry>(v);
    return true;
}

bool CQRB6Card::SetFrameGeometry(QRB6FrameGeometry geometry, bool notify)
{
    // Both reads come before any write; if either fails, nothing changes.
    QRB6FrameGeometry oldGeometry;
    if (!GetFrameGeometry(oldGeometry))
        return false;
    QRB6FrameBufferFormat format;
    if (!GetLargestFrameBufferFormat(format))
        return false;
    // Sizes use the larger of the two channels' buffer formats, so the new size fits whichever
    // channel needs more room.
    const ULWord newSize = BoardFrameBufferSize(_boardID, geometry, format);
    const bool resize = FrameBufferSizeChangesWithGeometry(1, oldGeometry, geometry, format);
    // A resize happens only on boards with variable buffer size, and only when the size differs
    // between old and new geometry. With notify, BeginFrameBufferResize precedes the register
    // write, and EndFrameBufferResize receives the new size after it.
    if (notify && resize)
        BeginFrameBufferResize();
    const bool written = WriteRegister(0, geometry, 0x78, 3);
    // The bookkeeping follows the requested geometry even if the register write failed.
    if (resize) {
        _frameBufferSize = newSize;
        _numFrameBuffers = BoardFrameBufferCount(_boardID, geometry, format);
    }
    if (notify && resize)
        EndFrameBufferResize(newSize);
    return written;
}

bool CQRB6Card::GetActiveLineCount(ULWord& lines)
{
    QRB6Standard standard;
    if (!GetStandard(standard))
        return false;
    // ActiveLinesOfStandard gives 0 for a standard it does not know; that case reports an error
    // and leaves lines unchanged.
    const ULWord n = ActiveLinesOfStandard(standard);
    if (n == 0) {
        DisplayError("Unsupported video standard requested.");
        return false;
    }
    lines = n;
    return true;
}

bool CQRB6Card::GetActiveFrameDimensions(ULWord dimensions[2])
{
    // Zeroed first, so every failing path leaves 0 x 0.
    dimensions[0] = 0;
    dimensions[1] = 0;
    if (!IsFPGAConfigured())
        return false;
    QRB6Standard standard;
    if (!GetStandard(standard))
        return false;
    QRB6FrameGeometry geometry = QRB6_FG_1920x1080;
    // A failed geometry read keeps 1920x1080, so standards 0 and 4 then report a width of 1920.
    GetFrameGeometry(geometry);
    switch (standard) {
        case 0:
        case 4:
            // Only QRB6_FG_2048x1080 gives 2048; every other geometry gives 1920.
            dimensions[0] = geometry == QRB6_FG_2048x1080 ? 2048 : 1920;
            dimensions[1] = 1080;
            return true;
        case 1:
            dimensions[0] = 1280;
            dimensions[1] = 720;
            return true;
        case 2:
            dimensions[0] = 720;
            dimensions[1] = 486;
            return true;
        case 3:
            dimensions[0] = 720;
            dimensions[1] = 576;
            return true;
        case 5:
            dimensions[0] = 2048;
            dimensions[1] = 1588;
            return true;
        default: DisplayError("Unsupported video standard requested."); return false;
    }
}

bool CQRB6Card::IsProgressiveStandard(bool& progressive)
{
    QRB6Standard standard;
    ULWord smpte372 = 0;
    if (!GetStandard(standard) || !GetSMPTE372(&smpte372))
        return false;
    // An interlaced standard counts as progressive when the SMPTE 372 flag of register 0 is set.
    // On a failed read, progressive is left unchanged.
    progressive = standard == QRB6_STANDARD_720 || standard == QRB6_STANDARD_1080p || smpte372 != 0;
    return true;
}

bool CQRB6Card::IsSDStandard(bool& sd)
{
    QRB6Standard standard;
    if (!GetStandard(standard))
        return false;
    sd = standard == QRB6_STANDARD_525 || standard == QRB6_STANDARD_625;
    return true;
}

bool CQRB6Card::SetEnableVANCData(bool enable, bool tall)
{
    // A failed read leaves the standard invalid (refused below) and the geometry 0.
    QRB6Standard standard = QRB6_STANDARD_INVALID;
    QRB6FrameGeometry current = QRB6_FG_1920x1080;
    GetStandard(standard);
    GetFrameGeometry(current);
    QRB6FrameGeometry geometry;
    switch (standard) {
        case 0:
        case 4: {
            // A current 1920-wide geometry, with or without VANC, stays 1920 wide; any other
            // current geometry maps to the 2048-wide pair. tall matters only for 525 and 625.
            const bool narrow = current == QRB6_FG_1920x1080 || current == QRB6_FG_1080_VANC;
            geometry = enable ? (narrow ? QRB6_FG_1080_VANC : QRB6_FG_2048x1080_VANC)
                              : (narrow ? QRB6_FG_1920x1080 : QRB6_FG_2048x1080);
            break;
        }
        case 1: geometry = enable ? QRB6_FG_720_VANC : QRB6_FG_1280x720; break;
        case 2: geometry = enable ? (tall ? QRB6_FG_525_TALL_VANC : QRB6_FG_525_VANC) : QRB6_FG_720x486; break;
        case 3: geometry = enable ? (tall ? QRB6_FG_625_TALL_VANC : QRB6_FG_625_VANC) : QRB6_FG_720x576; break;
        case 5: geometry = enable ? QRB6_FG_2048x1556_VANC : QRB6_FG_2048x1556; break;
        default: DisplayError("CQRB6Card::SetEnableVANCData(): Unsupported QRB6Standard requested."); return false;
    }
    // Written without resize notification and without checking the result; the call reports true
    // for any known standard.
    SetFrameGeometry(geometry, false);
    // The VANC control bit is written only on boards where BoardAddsTimingOffset is false.
    if (!BoardAddsTimingOffset(GetBoardID()))
        SetVANCControl(enable ? 1 : 0);
    return true;
}

bool CQRB6Card::GetEnableVANCData(bool& enabled, bool* tall)
{
    // Cleared first, so an unknown standard still leaves both enabled and tall false.
    enabled = false;
    if (tall != nullptr)
        *tall = false;
    QRB6Standard standard = QRB6_STANDARD_INVALID;
    QRB6FrameGeometry g = QRB6_FG_1920x1080;
    GetStandard(standard);
    GetFrameGeometry(g);
    bool isTall = false;
    switch (standard) {
        case 0:
        case 4: enabled = g == QRB6_FG_1080_VANC || g == QRB6_FG_2048x1080_VANC; break;
        case 1: enabled = g == QRB6_FG_720_VANC; break;
        case 2:
            enabled = g == QRB6_FG_525_VANC || g == QRB6_FG_525_TALL_VANC;
            isTall = g == QRB6_FG_525_TALL_VANC;
            break;
        case 3:
            enabled = g == QRB6_FG_625_VANC || g == QRB6_FG_625_TALL_VANC;
            isTall = g == QRB6_FG_625_TALL_VANC;
            break;
        case 5: enabled = g == QRB6_FG_2048x1556_VANC; break;
        default: DisplayError("CQRB6Card::GetEnableVANCData(): Unsupported QRB6Standard requested."); return false;
    }
    if (tall != nullptr)
        *tall = isTall;
    return true;
}

bool CQRB6Card::SetRegister0Bits20To21(ULWord value)
{
    // Refused on board ID 0; otherwise writes the two-bit field at bits 20-21 of register 0.
    if (GetBoardID() == 0)
        return false;
    return WriteRegister(0, value, 0x300000, 20);
}

bool CQRB6Card::SetChannelRegister0Bit(ULWord channel, ULWord value)
{
    if (channel != 1 && channel != 2)
        return false;
    // Channel 1 owns bit 28 and channel 2 owns bit 29 of register 0.
    const ULWord mask = channel == 1 ? 0x10000000 : 0x20000000;
    const ULWord shift = channel == 1 ? 28 : 29;
    ULWord current = 0;
    // The write happens only after a successful read, and the result reports that read, not the
    // write.
    const bool read = ReadRegister(0, &current, mask, shift);
    if (read)
        WriteRegister(0, value, mask, shift);
    return read;
}

bool CQRB6Card::GetChannelRegister0Bit(ULWord channel, ULWord& value)
{
    if (channel != 1 && channel != 2)
        return false;
    // The read's result is not checked, so any valid channel reports true.
    ReadRegister(0, &value, channel == 1 ? 0x10000000 : 0x20000000, channel == 1 ? 28 : 29);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reference source

bool CQRB6Card::SetReferenceSource(ULWord source, bool viaVirtualRegister)
{
    if (viaVirtualRegister)
        return WriteRegister(10120, source == 0 ? 1 : source == 3 ? 0 : 2);
    if (GetBoardID() == QRB6_BOARDID_KX9) {
        // With channel 1's control bit 15 set, genlock to "the second input" is source 1.
        ULWord bit15 = 0;
        if (source == 2 && GetChannel1ControlBit15(&bit15) && bit15 == 1)
            source = 1;
    }
    // The source is stored in bits 10-12 (mask 0x1C00) of register 0.
    return WriteRegister(0, source, 0x1C00, 10);
}

// raw is ignored and the stored field comes back as is, so a KX9 source 2 remapped to 1 reads back
// as 1.
bool CQRB6Card::GetReferenceSource(ULWord& source, bool /*raw*/)
{
    // Only board models of other builds read source 1 as 2.
    return ReadRegister(0, &source, 0x1C00, 10);
}

// ---------------------------------------------------------------------------------------------
// Output timing

bool CQRB6Card::GetOutputTimingLimits(int& hDefault, int& hMin, int& hMax, int& vDefault, int& vMin, int& vMax)
{
    // The limits depend on the board ID and the format now in register 0, so they change with
    // every SetVideoFormat. On failure the outputs are left unchanged.
    const QRB6BoardID board = GetBoardID();
    QRB6VideoFormat format;
    if (!GetVideoFormat(format))
        return false;
    int limits[6];
    if (!OutputTimingLimitsForBoard(board, format, limits))
        return false;
    hDefault = limits[0];
    hMin = limits[1];
    hMax = limits[2];
    vDefault = limits[3];
    vMin = limits[4];
    vMax = limits[5];
    return true;
}

namespace {

// default + offset (or - offset), clamped to [min, max]; computed wide so no offset overflows.
int TimingValue(bool adds, int def, int offset, int lo, int hi)
{
    // Example: adds false, default 100, offset 10 and range 50-150 give 90; offset -80 gives 180,
    // which is clamped to 150.
    int64_t v = adds ? int64_t(def) + offset : int64_t(def) - offset;
    if (v > hi)
        v = hi;
    if (v < lo)
        v = lo;
    return static_cast<int>(v);
}

}  // namespace

bool CQRB6Card::SetOutputHorizontalTiming(int offset)
{
    int hDef, hMin, hMax, vDef, vMin, vMax;
    if (!GetOutputTimingLimits(hDef, hMin, hMax, vDef, vMin, vMax))
        return false;
    // Boards where BoardAddsTimingOffset holds add the offset to the default; others subtract it.
    const bool adds = BoardAddsTimingOffset(GetBoardID());
    const int value = TimingValue(adds, hDef, offset, hMin, hMax);
    ULWord reg14 = 0;
    // The vertical half is kept. If the read fails, reg14 stays 0 and the writes carry a vertical
    // value of 0.
    GetRegister14(&reg14);
    const ULWord high = reg14 & 0xFFFF0000;
    const int low = static_cast<int>(reg14 & 0xFFFF);
    auto writeLow = [&](int v) { SetRegister14(high | (static_cast<ULWord>(v) & 0xFFFF)); };
    // An unchanged value writes nothing.
    if (value == low)
        return true;
    if (value == low + 1 || value == low - 1) {
        // A one-step change goes two steps past first, lets the timing settle, then comes back.
        writeLow(value == low + 1 ? value + 2 : value - 2);
        ULWord first = 0, again = 0;
        GetRegister18(&first);
        unsigned reads = 0;
        bool settled = false;
        // Each pass compares with the first read of register 18, not with the previous pass, and
        // at most kTimingSettleReads passes are made.
        while (reads < kTimingSettleReads) {
            ++reads;
            if (GetRegister18(&again) && again == first) {
                settled = true;
                break;
            }
        }
        // Not settling is only reported; the final value is still written and the call reports
        // true.
        if (!settled)
            DisplayError("SetOutputHorizontalTiming: register 18 did not settle; timing set without waiting");
        writeLow(value);
        return true;
    }
    writeLow(value);
    return true;
}

bool CQRB6Card::GetOutputHorizontalTiming(int& offset)
{
    int hDef, hMin, hMax, vDef, vMin, vMax;
    if (!GetOutputTimingLimits(hDef, hMin, hMax, vDef, vMin, vMax))
        return false;
    ULWord low = 0;
    if (!ReadRegister(14, &low, 0xFFFF, 0))
        return false;
    // Undoes TimingValue without the clamp. With adds, default 100 and register value 103 give
    // offset 3; without adds they give -3. A clamped value reads back as the clamped offset.
    offset = BoardAddsTimingOffset(GetBoardID()) ? int(low) - hDef : hDef - int(low);
    return true;
}

bool CQRB6Card::SetOutputVerticalTiming(int offset)
{
    int hDef, hMin, hMax, vDef, vMin, vMax;
    if (!GetOutputTimingLimits(hDef, hMin, hMax, vDef, vMin, vMax))
        return false;
    // Unlike the horizontal setter, there is no one-step detour, and the value is written even
    // when unchanged.
    const int value = TimingValue(BoardAddsTimingOffset(GetBoardID()), vDef, offset, vMin, vMax);
    ULWord reg14 = 0;
    GetRegister14(&reg14);
    // The vertical value goes in bits 16-31. The horizontal half read from register 14 is kept, or
    // cleared if that read failed.
    SetRegister14((static_cast<ULWord>(value) << 16) | (reg14 & 0xFFFF));
    return true;
}

bool CQRB6Card::GetOutputVerticalTiming(int& offset)
{
    int hDef, hMin, hMax, vDef, vMin, vMax;
    if (!GetOutputTimingLimits(hDef, hMin, hMax, vDef, vMin, vMax))
        return false;
    ULWord high = 0;
    if (!ReadRegister(14, &high, 0xFFFF0000, 16))
        return false;
    // The same inverse as the horizontal getter, applied to bits 16-31 of register 14.
    offset = BoardAddsTimingOffset(GetBoardID()) ? int(high) - vDef : vDef - int(high);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Channels and frame buffers

bool CQRB6Card::SetChannelMode(ULWord channel, ULWord value, bool skipBitfileCheck)
{
    // Bit 0 of register 1 for channel 1, or register 5 for any other channel. Unless skipped,
    // CheckBitfile runs with an unknown format after the write, and only the write's result is
    // returned.
    const bool written = WriteRegister(ChannelReg(channel, 1, 5), value, 0x1, 0);
    if (!skipBitfileCheck)
        CheckBitfile(QRB6_FORMAT_UNKNOWN);
    return written;
}

bool CQRB6Card::GetFrameBufferFormat(ULWord channel, QRB6FrameBufferFormat& format)
{
    const ULWord reg = ChannelReg(channel, 1, 5);
    ULWord low = 0, bit4 = 0;
    const bool okLow = ReadRegister(reg, &low, 0x1E, 1);
    const bool okHigh = ReadRegister(reg, &bit4, 0x40, 6);
    if (!okLow || !okHigh)
        return false;
    // Bits 1-4 hold the low four bits and bit 6 the fifth: low 2 with bit 6 set gives 18.
    // SetFrameBufferFormat splits a format the same way.
    format = static_cast<QRB6FrameBufferFormat>(low + 16 * bit4);
    return true;
}

bool CQRB6Card::GetFrameGeometryAndFormat(ULWord channel, QRB6FrameGeometry& geometry, QRB6FrameBufferFormat& format)
{
    return GetFrameGeometry(geometry) && GetFrameBufferFormat(channel, format);
}

bool CQRB6Card::GetLargestFrameBufferFormat(QRB6FrameBufferFormat& format)
{
    QRB6FrameBufferFormat f1, f2;
    QRB6FrameGeometry geometry;
    if (!GetFrameBufferFormat(1, f1) || !GetFrameBufferFormat(2, f2) || !GetFrameGeometry(geometry))
        return false;
    // Sizes are compared under the current geometry; on a tie, channel 1's format wins.
    format = BoardFrameBufferSize(_boardID, geometry, f2) > BoardFrameBufferSize(_boardID, geometry, f1) ? f2 : f1;
    return true;
}

bool CQRB6Card::FrameBufferSizeChangesWithFormat(ULWord, QRB6FrameGeometry geometry, QRB6FrameBufferFormat oldFormat,
                                                 QRB6FrameBufferFormat newFormat)
{
    // Boards without variable buffer size always report no change, whatever the sizes.
    return BoardHasVariableFrameBufferSize(_boardID) &&
           BoardFrameBufferSize(_boardID, geometry, oldFormat) != BoardFrameBufferSize(_boardID, geometry, newFormat);
}

bool CQRB6Card::FrameBufferSizeChangesWithGeometry(ULWord, QRB6FrameGeometry oldGeometry, QRB6FrameGeometry newGeometry,
                                                   QRB6FrameBufferFormat format)
{
    return BoardHasVariableFrameBufferSize(_boardID) &&
           BoardFrameBufferSize(_boardID, oldGeometry, format) != BoardFrameBufferSize(_boardID, newGeometry, format);
}

bool CQRB6Card::SetFrameBufferFormat(ULWord channel, QRB6FrameBufferFormat format, bool skipBitfileCheck)
{
    // The 8-bit QREZ format is accepted only on channel 1, and is refused before anything is read.
    if (channel != 1 && format == QRB6_FBF_8BIT_QREZ)
        return false;
    QRB6FrameGeometry geometry;
    QRB6FrameBufferFormat oldFormat;
    // Geometry and old format are read before writing; a failed read changes nothing.
    if (!GetFrameGeometryAndFormat(channel, geometry, oldFormat))
        return false;
    const ULWord reg = ChannelReg(channel, 1, 5);
    const bool low = WriteRegister(reg, format & 15, 0x1E, 1);
    const bool high = WriteRegister(reg, (format >> 4) & 1, 0x40, 6);
    if (!skipBitfileCheck)
        CheckBitfile(QRB6_FORMAT_UNKNOWN);
    // The bookkeeping follows this channel's new format when its size differs from the old one,
    // and is updated even if a write failed.
    if (FrameBufferSizeChangesWithFormat(channel, geometry, oldFormat, format)) {
        _frameBufferSize = BoardFrameBufferSize(_boardID, geometry, format);
        _numFrameBuffers = BoardFrameBufferCount(_boardID, geometry, format);
    }
    return low && high;
}

bool CQRB6Card::SetChannelFrameA(ULWord channel, ULWord frame, bool wait)
{
    // The whole of register 2 (channel 1) or 6 (other channels) takes the frame. With wait, the
    // output vertical interrupt is awaited after the write, but only the write's result is
    // returned.
    const bool written = WriteRegister(ChannelReg(channel, 2, 6), frame);
    if (wait)
        WaitForOutputVerticalInterrupt();
    return written;
}

bool CQRB6Card::SwapChannelFrames(ULWord channel)
{
    // Channel 1 reads registers 2 and 3, then writes 3 and 2; channel 2 reads 7 and 6, then writes
    // 7 and 6. Each register takes the other's old frame.
    const ULWord regA = channel == 1 ? 2 : 7;
    const ULWord regB = channel == 1 ? 3 : 6;
    ULWord a = 0, b = 0;
    if (!ReadRegister(regA, &a) || !ReadRegister(regB, &b))
        return false;
    // A failed first write stops the swap; a failed second write leaves both registers holding the
    // same frame.
    if (channel == 1) {
        if (!WriteRegister(regB, a))
            return false;
        return WriteRegister(regA, b);
    }
    if (!WriteRegister(regA, b))
        return false;
    return WriteRegister(regB, a);
}

bool CQRB6Card::GetRegisterAddress(ULWord reg, uintptr_t& address)
{
    // Register 17 lives in its own window, mapped on first use; the address is that window's base,
    // not an offset into it.
    if (reg == 17) {
        if (_pFPGAConfigBase == nullptr && !MapKX9FPGAConfig())
            return false;
        address = reinterpret_cast<uintptr_t>(_pFPGAConfigBase);
        return true;
    }
    if (_pRegisterBase == nullptr && !MapRegisters())
        return false;
    // Registers are 4 bytes apart, so register 14 sits 56 bytes past the base.
    address = reinterpret_cast<uintptr_t>(_pRegisterBase) + 4 * uintptr_t(reg);
    return true;
}

bool CQRB6Card::GetFrameBufferBase(uintptr_t& address)
{
    // Mapped on first use; later calls reuse the stored pointer.
    if (_pFrameBufferBase == nullptr && !MapFrameBuffers())
        return false;
    address = reinterpret_cast<uintptr_t>(_pFrameBufferBase);
    return true;
}

bool CQRB6Card::GetFlashBase(uintptr_t& address)
{
    if (_pPCIFlashBase == nullptr && !MapPCIFlash())
        return false;
    address = reinterpret_cast<uintptr_t>(_pPCIFlashBase);
    return true;
}

bool CQRB6Card::GetFrameBufferAddress(ULWord channel, uintptr_t& address)
{
    ULWord frame = 0;
    GetChannelFrameA(channel, &frame);
    // A frame beyond the buffer count, or any frame when the count is 0, falls back to 0. Checking
    // the count first keeps _numFrameBuffers - 1 from wrapping.
    if (_numFrameBuffers == 0 || frame > _numFrameBuffers - 1)
        frame = 0;
    if (BoardHasSingleFrameBufferWindow(_boardID)) {
        if (_pFrameBufferBase == nullptr && !MapFrameBuffers())
            return false;
        // The offset is frame times buffer size, rounded down to a multiple of 4: frame 3 and size
        // 0x1001 give 0x3003, so 0x3000.
        const uint64_t offset = (uint64_t(frame) * _frameBufferSize) & ~uint64_t(3);
        address = reinterpret_cast<uintptr_t>(_pFrameBufferBase) + uintptr_t(offset);
        return true;
    }
    // Per-channel windows ignore the frame: channel 1 gets _pFrameBaseCh1 and any other channel
    // _pFrameBaseCh2. Mapping is tried only when _pFrameBaseCh1 is null.
    if (_pFrameBaseCh1 == nullptr && !MapFrameBuffers())
        return false;
    address = reinterpret_cast<uintptr_t>(channel == 1 ? _pFrameBaseCh1 : _pFrameBaseCh2);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Audio channel count and buffer

bool CQRB6Card::SetAudioChannelCount(ULWord count)
{
    // Counts 6 and 8 clear bit 20 of register 24, then bit 16 picks 8 over 6; count 16 sets bit 20
    // and leaves bit 16 alone. Any other count writes nothing and fails. Only the last write's
    // result is returned.
    if (count == 6 || count == 8) {
        WriteRegister(24, 0, 0x100000, 20);
        return WriteRegister(24, count == 8 ? 1 : 0, 0x10000, 16);
    }
    if (count == 16)
        return WriteRegister(24, 1, 0x100000, 20);
    return false;
}

bool CQRB6Card::GetAudioChannelCount(ULWord& count)
{
    ULWord bit20 = 0, bit16 = 0;
    const bool read20 = ReadRegister(24, &bit20, 0x100000, 20);
    // Bit 20 set means 16, whatever bit 16 holds. If its read fails, bit20 stays 0, so bit 16
    // decides and that read's result is returned.
    if (bit20 == 1) {
        count = 16;
        return read20;
    }
    const bool read16 = ReadRegister(24, &bit16, 0x10000, 16);
    count = bit16 == 1 ? 8 : 6;
    return read16;
}

bool CQRB6Card::GetAudioBufferLimit(ULWord& value)
{
    ULWord large = 0;
    // The flag's read is not checked and the call always reports true. The limit sits 0x4000 bytes
    // below the 0x400000 buffer, or 0x1000 bytes below the 0x100000 one.
    GetAudioLargeBuffer(&large);
    value = large == 1 ? 0x3FC000 : 0xFF000;
    return true;
}

bool CQRB6Card::GetAudioBufferSize(ULWord& value)
{
    ULWord large = 0;
    GetAudioLargeBuffer(&large);
    // Uses the same flag as the limit: 0x400000 bytes when set, 0x100000 otherwise.
    value = large == 1 ? 0x400000 : 0x100000;
    return true;
}
