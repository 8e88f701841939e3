// Register fields of the card that are one register call each (expanded from cardfields.def), and
// the few accessors of the further families and product fields with logic of their own.
#include "qrb6projects/classes/card.h"

#include "qrb6projects/classes/boardcaps.h"

// Each entry in cardfields.def expands through these macros into accessors that write or read one
// masked, shifted field of one register. Each accessor returns the driver call's result.
#define QRB6_FIELD(Set, Get, reg, mask, shift)                                           \
    bool CQRB6Card::Set(ULWord value) { return WriteRegister(reg, value, mask, shift); } \
    bool CQRB6Card::Get(ULWord* value) { return ReadRegister(reg, value, mask, shift); }
#define QRB6_FIELD_SET(Set, reg, mask, shift) \
    bool CQRB6Card::Set(ULWord value) { return WriteRegister(reg, value, mask, shift); }
#define QRB6_FIELD_GET(Get, reg, mask, shift) \
    bool CQRB6Card::Get(ULWord* value) { return ReadRegister(reg, value, mask, shift); }
// Stores only after a successful read, so *value keeps its old contents on failure; any nonzero
// field reads as true.
#define QRB6_FIELD_GETBOOL(Get, reg, mask, shift)             \
    bool CQRB6Card::Get(bool* value)                          \
    {                                                         \
        ULWord v = 0;                                         \
        const bool read = ReadRegister(reg, &v, mask, shift); \
        if (read)                                             \
            *value = v != 0;                                  \
        return read;                                          \
    }
// Picks regSel when channel equals sel and regOther for every other channel value, including ones
// out of range.
#define QRB6_CHFIELD(Set, Get, sel, regSel, regOther, mask, shift)                          \
    bool CQRB6Card::Set(ULWord channel, ULWord value)                                       \
    {                                                                                       \
        return WriteRegister(channel == (sel) ? (regSel) : (regOther), value, mask, shift); \
    }                                                                                       \
    bool CQRB6Card::Get(ULWord channel, ULWord* value)                                      \
    {                                                                                       \
        return ReadRegister(channel == (sel) ? (regSel) : (regOther), value, mask, shift);  \
    }
#define QRB6_CHFIELD_GETONLY(Get, sel, regSel, regOther, mask, shift)                      \
    bool CQRB6Card::Get(ULWord channel, ULWord* value)                                     \
    {                                                                                      \
        return ReadRegister(channel == (sel) ? (regSel) : (regOther), value, mask, shift); \
    }
// Same as QRB6_CHFIELD, but with value first and channel second in the parameter list.
#define QRB6_CHFIELD_VC(Set, Get, sel, regSel, regOther, mask, shift)                       \
    bool CQRB6Card::Set(ULWord value, ULWord channel)                                       \
    {                                                                                       \
        return WriteRegister(channel == (sel) ? (regSel) : (regOther), value, mask, shift); \
    }                                                                                       \
    bool CQRB6Card::Get(ULWord* value, ULWord channel)                                      \
    {                                                                                       \
        return ReadRegister(channel == (sel) ? (regSel) : (regOther), value, mask, shift);  \
    }
#include "qrb6projects/classes/cardfields.def"
#undef QRB6_FIELD
#undef QRB6_FIELD_SET
#undef QRB6_FIELD_GET
#undef QRB6_FIELD_GETBOOL
#undef QRB6_CHFIELD
#undef QRB6_CHFIELD_GETONLY
#undef QRB6_CHFIELD_VC

bool CQRB6Card::SetAnalogOutputBits16To20(ULWord value)
{
    const bool written = WriteRegister(128, value, 0x1F0000, 16);
    // A failed write, or a board without proc amp restore, returns the write's result at once.
    if (!written || !BoardRestoresProcampRegisters(GetBoardID()))
        return written;
    // The analog output change upsets the proc amp: let four output frames pass, then restore it.
    for (int i = 0; i < 4; ++i)
        WaitForOutputVerticalInterrupt();
    // The four waits' results are not checked; the method returns the restore's result.
    return RestoreHardwareProcampRegisters();
}

bool CQRB6Card::GetChannel1ControlBit14(ULWord* value)
{
    ULWord bit = 0;
    // On success *value becomes bit 14 of register 1 as 0 or 1. On failure the existing *value is
    // reduced to 0 or 1, so it must already be initialized.
    const bool read = ReadRegister(1, &bit, 0x4000, 14);
    if (read)
        *value = bit != 0 ? 1 : 0;
    else
        *value = *value != 0 ? 1 : 0;
    return read;
}
