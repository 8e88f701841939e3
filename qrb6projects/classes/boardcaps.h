// Board capabilities: every difference between the board models the SDK knows is a pure function
// of the board ID (card register 50). The build knows the unit's board (0x10207701), a board that
// reports no ID (0), and answers every other ID with the default row.
#pragma once

#include "qrb6projects/classes/qrb6types.h"

// Capabilities the SDK uses.
ULWord BoardRegisterCount(QRB6BoardID id);
// Like every capability here, this takes only the board ID. Callers in this code pass GetBoardID()
// or the stored _boardID rather than reading hardware.
bool BoardAddsTimingOffset(QRB6BoardID id);
bool BoardHasVariableFrameBufferSize(QRB6BoardID id);
bool BoardHasSingleFrameBufferWindow(QRB6BoardID id);
// When this is false for the card's board, UpdateColorLUTs returns true without touching the
// tables.
bool BoardHasColorLUTs(QRB6BoardID id);
// When true, UpdateColorLUTs loads each curve it builds for channel 1 into channel 2 as well.
bool BoardHasColorLUTsOnBothChannels(QRB6BoardID id);
// When this is false, UpdateCSCMatrixSelect writes nothing and reports success.
bool BoardHasSwitchableCSCMatrix(QRB6BoardID id);
// When true, SetAnalogOutputBits16To20 waits four output vertical interrupts after its write and
// then restores the proc amp registers.
bool BoardRestoresProcampRegisters(QRB6BoardID id);
ULWord BoardFrameOffsetCh2(QRB6BoardID id);
ULWord BoardDefaultFrameBufferSize(QRB6BoardID id);
// Unlike BoardDefaultFrameBufferSize, this takes the frame geometry and the buffer format as well
// as the ID. The count and last-buffer pairs below follow the same pattern.
ULWord BoardFrameBufferSize(QRB6BoardID id, QRB6FrameGeometry geometry, QRB6FrameBufferFormat format);
ULWord BoardDefaultFrameBufferCount(QRB6BoardID id);
ULWord BoardFrameBufferCount(QRB6BoardID id, QRB6FrameGeometry geometry, QRB6FrameBufferFormat format);
ULWord BoardDefaultLastFrameBuffer(QRB6BoardID id);
ULWord BoardLastFrameBuffer(QRB6BoardID id, QRB6FrameGeometry geometry, QRB6FrameBufferFormat format);
bool BoardSupportsVideoFormat(QRB6BoardID id, QRB6VideoFormat format);
bool BoardIsKX9(QRB6BoardID id);

// Capabilities of the SDK's interface that the system does not ask.
bool BoardFlag01(QRB6BoardID id);
bool BoardFlag02(QRB6BoardID id);
bool BoardFlag03(QRB6BoardID id);
bool BoardFlag04(QRB6BoardID id);
bool BoardFlag05(QRB6BoardID id);
bool BoardFlag06(QRB6BoardID id);
bool BoardFlag07(QRB6BoardID id);
bool BoardFlag08(QRB6BoardID id);
bool BoardFlag09(QRB6BoardID id);
bool BoardFlag10(QRB6BoardID id);
bool BoardFlag11(QRB6BoardID id);
bool BoardFlag12(QRB6BoardID id);
bool BoardFlag13(QRB6BoardID id);
bool BoardFlag14(QRB6BoardID id);
bool BoardFlag15(QRB6BoardID id);
bool BoardFlag16(QRB6BoardID id);
bool BoardFlag17(QRB6BoardID id);
bool BoardFlag18(QRB6BoardID id);
bool BoardFlag19(QRB6BoardID id);
bool BoardFlag20(QRB6BoardID id);
bool BoardFlag21(QRB6BoardID id);
bool BoardFlag22(QRB6BoardID id);
bool BoardFlag23(QRB6BoardID id);
bool BoardFlag24(QRB6BoardID id);
bool BoardFlag25(QRB6BoardID id);
bool BoardFlag26(QRB6BoardID id);
bool BoardFlag27(QRB6BoardID id);
bool BoardFlag28(QRB6BoardID id);
bool BoardFlag29(QRB6BoardID id);
bool BoardFlag30(QRB6BoardID id);
bool BoardFlag31(QRB6BoardID id);
bool BoardFlag32(QRB6BoardID id);

ULWord BoardValue01(QRB6BoardID id);
ULWord BoardValue02(QRB6BoardID id);
ULWord BoardValue03(QRB6BoardID id);
ULWord BoardValue04(QRB6BoardID id);
ULWord BoardValue05(QRB6BoardID id);
ULWord BoardValue06(QRB6BoardID id);
// BoardValue07 to BoardValue14 return 16-bit UWord values; the rest of the value group returns
// 32-bit ULWord.
UWord BoardValue07(QRB6BoardID id);
UWord BoardValue08(QRB6BoardID id);
UWord BoardValue09(QRB6BoardID id);
UWord BoardValue10(QRB6BoardID id);
UWord BoardValue11(QRB6BoardID id);
UWord BoardValue12(QRB6BoardID id);
UWord BoardValue13(QRB6BoardID id);
UWord BoardValue14(QRB6BoardID id);
ULWord BoardValue15(QRB6BoardID id);
ULWord BoardValue16(QRB6BoardID id);
ULWord BoardValue17(QRB6BoardID id);
ULWord BoardValue18(QRB6BoardID id);

// The code checks take a signed 32-bit code alongside the board ID.
bool BoardCodeCheck01(QRB6BoardID id, int32_t code);
bool BoardCodeCheck02(QRB6BoardID id, int32_t code);
bool BoardCodeCheck03(QRB6BoardID id, int32_t code);
bool BoardCodeCheck04(QRB6BoardID id, int32_t code);
bool BoardCodeCheck05(QRB6BoardID id, int32_t code);
bool BoardCodeCheck06(QRB6BoardID id, int32_t code);
bool BoardCodeCheck07(QRB6BoardID id, int32_t code);
