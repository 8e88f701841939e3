// The card: the register layer by field on top of the driver interface. One object stands for one
// video card; constructing it opens the card, destroying it closes it.
#pragma once

#include "qrb6projects/classes/routing.h"
#include "qrb6projects/classes/videoformats.h"
#include "qrb6projects/linuxclasses/linuxdriverinterface.h"

// Field accessors and per-interrupt helpers layered on the Linux driver interface. Field accessors
// return the success of the underlying register call.
class CQRB6Card : public CQRB6LinuxDriverInterface {
public:
    // Opens nothing.
    CQRB6Card();
    // Opens the build's board type (64) whatever the mask; callers ask BoardOpened().
    CQRB6Card(UWord boardNumber, bool displayError, UWord boardTypeMask, const char* hostName);
    // Closes only when BoardOpened() is true, so destroying a default-constructed card does not
    // touch the driver.
    ~CQRB6Card() override;

    using CQRB6LinuxDriverInterface::Open;
    // slot 32
    virtual bool Open(UWord boardNumber);
    // slots 33-36: the bitfile switch decision.
    virtual QRB6BitfileType BitfileSwitchNeeded(QRB6BoardID boardID, QRB6VideoFormat format, bool flag = false);
    // Asks BitfileSwitchNeeded for the current board. It returns false when the answer is
    // QRB6_BITFILE_NO_CHANGE; otherwise it calls SwitchBitfile and returns true, whatever the
    // switch's outcome.
    virtual bool CheckBitfile(QRB6VideoFormat format);
    // Returns -1, 0 or 1 as format a has fewer, as many or more lines than b. It goes through the
    // virtual GetVideoFormatLines, so an override changes this ordering too.
    virtual int CompareVideoFormatLines(QRB6VideoFormat a, QRB6VideoFormat b);
    // Forwards to VideoFormatLines(format).
    virtual ULWord GetVideoFormatLines(QRB6VideoFormat format);

    // Both constructors zero _boardOpened before any Open; any nonzero value counts as open.
    bool BoardOpened() const { return _boardOpened != 0; }

    // ---- Interrupt events: per-type forwarders to the driver interface ----
    bool SubscribeOutputVerticalEvent();
    bool UnsubscribeOutputVerticalEvent();
    bool GetOutputVerticalEventCount(ULWord* count);
    bool SetOutputVerticalEventCount(ULWord count);
    bool GetOutputVerticalInterruptCount(ULWord* count);
    bool WaitForOutputVerticalInterrupt();
    bool WaitForOutputVerticalFieldID(ULWord field);
    bool EnableOutputVerticalInterrupt();
    bool DisableOutputVerticalInterrupt();

    bool SubscribeInput1VerticalEvent();
    bool UnsubscribeInput1VerticalEvent();
    bool GetInput1VerticalEventCount(ULWord* count);
    bool SetInput1VerticalEventCount(ULWord count);
    bool GetInput1VerticalInterruptCount(ULWord* count);
    bool WaitForInput1VerticalInterrupt();
    bool WaitForInput1VerticalFieldID(ULWord field);
    bool EnableInput1VerticalInterrupt();
    bool DisableInput1VerticalInterrupt();

    bool SubscribeInput2VerticalEvent();
    bool UnsubscribeInput2VerticalEvent();
    bool GetInput2VerticalEventCount(ULWord* count);
    bool SetInput2VerticalEventCount(ULWord count);
    bool GetInput2VerticalInterruptCount(ULWord* count);
    bool WaitForInput2VerticalInterrupt();
    bool WaitForInput2VerticalFieldID(ULWord field);
    bool EnableInput2VerticalInterrupt();
    bool DisableInput2VerticalInterrupt();

    bool SubscribeInterrupt4Event();
    bool UnsubscribeInterrupt4Event();
    bool GetInterrupt4EventCount(ULWord* count);
    bool SetInterrupt4EventCount(ULWord count);
    bool GetInterrupt4Count(ULWord* count);
    bool WaitForInterrupt4();
    bool EnableInterrupt4();
    bool DisableInterrupt4();

    bool SubscribeInterrupt5Event();
    bool UnsubscribeInterrupt5Event();
    bool GetInterrupt5EventCount(ULWord* count);
    bool SetInterrupt5EventCount(ULWord count);
    bool GetInterrupt5Count(ULWord* count);
    bool WaitForInterrupt5();
    bool EnableInterrupt5();
    bool DisableInterrupt5();

    bool SubscribeInterrupt6Event();
    bool UnsubscribeInterrupt6Event();
    bool GetInterrupt6EventCount(ULWord* count);
    bool SetInterrupt6EventCount(ULWord count);
    bool GetInterrupt6Count(ULWord* count);
    bool WaitForInterrupt6();
    bool EnableInterrupt6();
    bool DisableInterrupt6();

    // Interrupt 7 has only subscribe, unsubscribe and wait; it has no count, enable or disable
    // helpers.
    bool SubscribeInterrupt7Event();
    bool UnsubscribeInterrupt7Event();
    bool WaitForInterrupt7();

    bool SubscribeInterrupt10Event();
    bool UnsubscribeInterrupt10Event();
    // Interrupts 10 and 11 take a timeout on their wait and have no event-count accessors, unlike
    // the other numbered interrupts.
    bool WaitForInterrupt10(unsigned int timeout);
    bool EnableInterrupt10();
    bool DisableInterrupt10();

    bool SubscribeInterrupt11Event();
    bool UnsubscribeInterrupt11Event();
    bool WaitForInterrupt11(unsigned int timeout);
    bool EnableInterrupt11();
    bool DisableInterrupt11();

    bool SubscribeInterrupt12Event();
    bool UnsubscribeInterrupt12Event();
    bool GetInterrupt12EventCount(ULWord* count);
    bool SetInterrupt12EventCount(ULWord count);
    bool GetInterrupt12Count(ULWord* count);
    bool WaitForInterrupt12();
    bool EnableInterrupt12();
    bool DisableInterrupt12();

    bool SubscribeInterrupt13Event();
    bool UnsubscribeInterrupt13Event();
    bool GetInterrupt13EventCount(ULWord* count);
    bool SetInterrupt13EventCount(ULWord count);
    bool GetInterrupt13Count(ULWord* count);
    bool WaitForInterrupt13();
    bool EnableInterrupt13();
    bool DisableInterrupt13();

    bool SubscribeInterrupt14Event();
    bool UnsubscribeInterrupt14Event();
    bool GetInterrupt14EventCount(ULWord* count);
    bool SetInterrupt14EventCount(ULWord count);
    bool GetInterrupt14Count(ULWord* count);
    bool WaitForInterrupt14();
    bool EnableInterrupt14();
    bool DisableInterrupt14();

    bool GetRegister20(ULWord* value);

    // ======================================================================================
    // Register-field families (video formats, timing, routing, input detection, further
    // families, virtual registers and product fields). Their declarations go in this section;
    // each family's definitions live in a source file of its own.
    // ======================================================================================
#include "qrb6projects/classes/cardmembers.inc"

    // ==== end of register-field families ====

private:
    bool WaitForFieldID(_INTERRUPT_ENUMS_ type, ULWord bit, ULWord field);
};
