// Interrupt events of the card: per-type forwarders to the four interrupt operations of the
// driver interface, with the type and the wait timeout fixed in each operation.
#include "qrb6projects/classes/card.h"

// ---- type 0 ----
bool CQRB6Card::SubscribeOutputVerticalEvent()
{
    // Subscribing zeroes this type's card-layer count first, then stores the driver's handle in
    // _eventHandles[0]. Types 0 and 2 to 6 all reset their count this way before subscribing.
    _eventCounts[0] = 0;
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(0), &_eventHandles[0]);
}
bool CQRB6Card::UnsubscribeOutputVerticalEvent()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(0), &_eventHandles[0]);
}
// Returns the card-layer count, which SetOutputVerticalEventCount sets and subscribing zeroes; it
// is not the driver's interrupt count. count is written without a null check.
bool CQRB6Card::GetOutputVerticalEventCount(ULWord* count)
{
    *count = _eventCounts[0];
    return true;
}
bool CQRB6Card::SetOutputVerticalEventCount(ULWord count)
{
    // Only the card-layer bookkeeping changes; nothing is sent to the driver.
    _eventCounts[0] = count;
    return true;
}
// The driver's own count for type 0, obtained through GetInterruptCount.
bool CQRB6Card::GetOutputVerticalInterruptCount(ULWord* count)
{
    return GetInterruptCount(_INTERRUPT_ENUMS_(0), count);
}
// Waits on types 0, 2, 3, 12, 13 and 14 all pass 43 as the timeout. Enable and disable go through
// ConfigureInterrupt with the same type.
bool CQRB6Card::WaitForOutputVerticalInterrupt() { return WaitForInterrupt(_INTERRUPT_ENUMS_(0), 43); }
bool CQRB6Card::EnableOutputVerticalInterrupt() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(0)); }
bool CQRB6Card::DisableOutputVerticalInterrupt() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(0)); }

// ---- type 2 ----
bool CQRB6Card::SubscribeInput1VerticalEvent()
{
    // Type 2 uses handle slot 3 and count slot 1, matching the orders listed for _eventHandles and
    // _eventCounts.
    _eventCounts[1] = 0;
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(2), &_eventHandles[3]);
}
bool CQRB6Card::UnsubscribeInput1VerticalEvent()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(2), &_eventHandles[3]);
}
bool CQRB6Card::GetInput1VerticalEventCount(ULWord* count)
{
    *count = _eventCounts[1];
    return true;
}
bool CQRB6Card::SetInput1VerticalEventCount(ULWord count)
{
    _eventCounts[1] = count;
    return true;
}
// The driver's count for type 2, separate from card-layer count slot 1.
bool CQRB6Card::GetInput1VerticalInterruptCount(ULWord* count)
{
    return GetInterruptCount(_INTERRUPT_ENUMS_(2), count);
}
bool CQRB6Card::WaitForInput1VerticalInterrupt() { return WaitForInterrupt(_INTERRUPT_ENUMS_(2), 43); }
bool CQRB6Card::EnableInput1VerticalInterrupt() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(2)); }
bool CQRB6Card::DisableInput1VerticalInterrupt() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(2)); }

// ---- type 3 ----
bool CQRB6Card::SubscribeInput2VerticalEvent()
{
    // Type 3 uses handle slot 4 and count slot 2.
    _eventCounts[2] = 0;
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(3), &_eventHandles[4]);
}
bool CQRB6Card::UnsubscribeInput2VerticalEvent()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(3), &_eventHandles[4]);
}
bool CQRB6Card::GetInput2VerticalEventCount(ULWord* count)
{
    *count = _eventCounts[2];
    return true;
}
bool CQRB6Card::SetInput2VerticalEventCount(ULWord count)
{
    _eventCounts[2] = count;
    return true;
}
bool CQRB6Card::GetInput2VerticalInterruptCount(ULWord* count)
{
    return GetInterruptCount(_INTERRUPT_ENUMS_(3), count);
}
bool CQRB6Card::WaitForInput2VerticalInterrupt() { return WaitForInterrupt(_INTERRUPT_ENUMS_(3), 43); }
bool CQRB6Card::EnableInput2VerticalInterrupt() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(3)); }
bool CQRB6Card::DisableInput2VerticalInterrupt() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(3)); }

// ---- type 4 ----
bool CQRB6Card::SubscribeInterrupt4Event()
{
    // Type 4 uses handle slot 2 and count slot 3.
    _eventCounts[3] = 0;
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(4), &_eventHandles[2]);
}
bool CQRB6Card::UnsubscribeInterrupt4Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(4), &_eventHandles[2]);
}
bool CQRB6Card::GetInterrupt4EventCount(ULWord* count)
{
    *count = _eventCounts[3];
    return true;
}
bool CQRB6Card::SetInterrupt4EventCount(ULWord count)
{
    _eventCounts[3] = count;
    return true;
}
bool CQRB6Card::GetInterrupt4Count(ULWord* count) { return GetInterruptCount(_INTERRUPT_ENUMS_(4), count); }
// Type 4 waits with timeout 80.
bool CQRB6Card::WaitForInterrupt4() { return WaitForInterrupt(_INTERRUPT_ENUMS_(4), 80); }
bool CQRB6Card::EnableInterrupt4() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(4)); }
bool CQRB6Card::DisableInterrupt4() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(4)); }

// ---- type 5 ----
bool CQRB6Card::SubscribeInterrupt5Event()
{
    // Type 5 uses handle slot 5 and count slot 4.
    _eventCounts[4] = 0;
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(5), &_eventHandles[5]);
}
bool CQRB6Card::UnsubscribeInterrupt5Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(5), &_eventHandles[5]);
}
bool CQRB6Card::GetInterrupt5EventCount(ULWord* count)
{
    *count = _eventCounts[4];
    return true;
}
bool CQRB6Card::SetInterrupt5EventCount(ULWord count)
{
    _eventCounts[4] = count;
    return true;
}
bool CQRB6Card::GetInterrupt5Count(ULWord* count) { return GetInterruptCount(_INTERRUPT_ENUMS_(5), count); }
// Types 5 and 6 wait with timeout 3000, the longest fixed timeout in these forwarders.
bool CQRB6Card::WaitForInterrupt5() { return WaitForInterrupt(_INTERRUPT_ENUMS_(5), 3000); }
bool CQRB6Card::EnableInterrupt5() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(5)); }
bool CQRB6Card::DisableInterrupt5() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(5)); }

// ---- type 6 ----
bool CQRB6Card::SubscribeInterrupt6Event()
{
    // Type 6 uses handle slot 6 and count slot 5.
    _eventCounts[5] = 0;
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(6), &_eventHandles[6]);
}
bool CQRB6Card::UnsubscribeInterrupt6Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(6), &_eventHandles[6]);
}
bool CQRB6Card::GetInterrupt6EventCount(ULWord* count)
{
    *count = _eventCounts[5];
    return true;
}
bool CQRB6Card::SetInterrupt6EventCount(ULWord count)
{
    _eventCounts[5] = count;
    return true;
}
bool CQRB6Card::GetInterrupt6Count(ULWord* count) { return GetInterruptCount(_INTERRUPT_ENUMS_(6), count); }
bool CQRB6Card::WaitForInterrupt6() { return WaitForInterrupt(_INTERRUPT_ENUMS_(6), 3000); }
bool CQRB6Card::EnableInterrupt6() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(6)); }
bool CQRB6Card::DisableInterrupt6() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(6)); }

// ---- type 7 ----
bool CQRB6Card::SubscribeInterrupt7Event()
{
    // Type 7 uses handle slot 1 and has no count slot, so subscribing resets nothing. It has no
    // enable or disable forwarder here.
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(7), &_eventHandles[1]);
}
bool CQRB6Card::UnsubscribeInterrupt7Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(7), &_eventHandles[1]);
}
// Type 7 waits with timeout 100.
bool CQRB6Card::WaitForInterrupt7() { return WaitForInterrupt(_INTERRUPT_ENUMS_(7), 100); }

// ---- type 10 ----
bool CQRB6Card::SubscribeInterrupt10Event()
{
    // Type 10 uses handle slot 7 and has no count slot.
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(10), &_eventHandles[7]);
}
bool CQRB6Card::UnsubscribeInterrupt10Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(10), &_eventHandles[7]);
}
// Types 10 and 11 take the timeout from the caller instead of fixing it.
bool CQRB6Card::WaitForInterrupt10(unsigned int timeout) { return WaitForInterrupt(_INTERRUPT_ENUMS_(10), timeout); }
bool CQRB6Card::EnableInterrupt10() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(10)); }
bool CQRB6Card::DisableInterrupt10() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(10)); }

// ---- type 11 ----
bool CQRB6Card::SubscribeInterrupt11Event()
{
    // Type 11 uses handle slot 8 and has no count slot.
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(11), &_eventHandles[8]);
}
bool CQRB6Card::UnsubscribeInterrupt11Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(11), &_eventHandles[8]);
}
bool CQRB6Card::WaitForInterrupt11(unsigned int timeout) { return WaitForInterrupt(_INTERRUPT_ENUMS_(11), timeout); }
bool CQRB6Card::EnableInterrupt11() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(11)); }
bool CQRB6Card::DisableInterrupt11() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(11)); }

// ---- type 12 ----
bool CQRB6Card::SubscribeInterrupt12Event()
{
    // Type 12 uses handle slot 9. Unlike types 0 to 6, subscribing does not zero its count slot 6,
    // so an earlier count survives resubscription.
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(12), &_eventHandles[9]);
}
bool CQRB6Card::UnsubscribeInterrupt12Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(12), &_eventHandles[9]);
}
// Reads only the card-layer count; GetInterrupt12Count asks the driver instead.
bool CQRB6Card::GetInterrupt12EventCount(ULWord* count)
{
    *count = _eventCounts[6];
    return true;
}
bool CQRB6Card::SetInterrupt12EventCount(ULWord count)
{
    _eventCounts[6] = count;
    return true;
}
bool CQRB6Card::GetInterrupt12Count(ULWord* count) { return GetInterruptCount(_INTERRUPT_ENUMS_(12), count); }
bool CQRB6Card::WaitForInterrupt12() { return WaitForInterrupt(_INTERRUPT_ENUMS_(12), 43); }
bool CQRB6Card::EnableInterrupt12() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(12)); }
bool CQRB6Card::DisableInterrupt12() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(12)); }

// ---- type 13 ----
bool CQRB6Card::SubscribeInterrupt13Event()
{
    // Type 13 uses handle slot 10; its count slot 7 is not zeroed on subscribe.
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(13), &_eventHandles[10]);
}
bool CQRB6Card::UnsubscribeInterrupt13Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(13), &_eventHandles[10]);
}
bool CQRB6Card::GetInterrupt13EventCount(ULWord* count)
{
    *count = _eventCounts[7];
    return true;
}
bool CQRB6Card::SetInterrupt13EventCount(ULWord count)
{
    _eventCounts[7] = count;
    return true;
}
bool CQRB6Card::GetInterrupt13Count(ULWord* count) { return GetInterruptCount(_INTERRUPT_ENUMS_(13), count); }
bool CQRB6Card::WaitForInterrupt13() { return WaitForInterrupt(_INTERRUPT_ENUMS_(13), 43); }
bool CQRB6Card::EnableInterrupt13() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(13)); }
bool CQRB6Card::DisableInterrupt13() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(13)); }

// ---- type 14 ----
bool CQRB6Card::SubscribeInterrupt14Event()
{
    // Type 14 uses handle slot 11; its count slot 8 is not zeroed on subscribe.
    return ConfigureEventSubscription(true, _INTERRUPT_ENUMS_(14), &_eventHandles[11]);
}
bool CQRB6Card::UnsubscribeInterrupt14Event()
{
    return ConfigureEventSubscription(false, _INTERRUPT_ENUMS_(14), &_eventHandles[11]);
}
bool CQRB6Card::GetInterrupt14EventCount(ULWord* count)
{
    *count = _eventCounts[8];
    return true;
}
bool CQRB6Card::SetInterrupt14EventCount(ULWord count)
{
    _eventCounts[8] = count;
    return true;
}
bool CQRB6Card::GetInterrupt14Count(ULWord* count) { return GetInterruptCount(_INTERRUPT_ENUMS_(14), count); }
bool CQRB6Card::WaitForInterrupt14() { return WaitForInterrupt(_INTERRUPT_ENUMS_(14), 43); }
bool CQRB6Card::EnableInterrupt14() { return ConfigureInterrupt(true, _INTERRUPT_ENUMS_(14)); }
bool CQRB6Card::DisableInterrupt14() { return ConfigureInterrupt(false, _INTERRUPT_ENUMS_(14)); }

// ---- field waits ----

// Waits for the vertical, then checks the field-ID bit of status register 21; when it is not the
// wanted field, waits once more. At most two waits.
bool CQRB6Card::WaitForFieldID(_INTERRUPT_ENUMS_ type, ULWord bit, ULWord field)
{
    // The first wait's result is returned when no second wait is needed, even if that wait failed.
    bool result = WaitForInterrupt(type, 43);
    ULWord status = 0;
    if (!ReadRegister(21, &status))
        return result;  // without the status register the first wait stands
    // Example: output field bit 23 and status 0x800000 read as field 1, so asking for field 0
    // waits again and returns that second wait's result. A field other than 0 or 1 never matches,
    // so it always waits twice.
    if (((status >> bit) & 1) != field)
        result = WaitForInterrupt(type, 43);
    return result;
}

bool CQRB6Card::WaitForOutputVerticalFieldID(ULWord field)
{
    // Field bits of register 21: 23 for the output, 21 for input 1, 19 for input 2.
    return WaitForFieldID(eOutputVerticalInterrupt, 23, field);
}
bool CQRB6Card::WaitForInput1VerticalFieldID(ULWord field)
{
    return WaitForFieldID(eInput1VerticalInterrupt, 21, field);
}
bool CQRB6Card::WaitForInput2VerticalFieldID(ULWord field)
{
    return WaitForFieldID(eInput2VerticalInterrupt, 19, field);
}

// Reads the whole of register 20, unmasked and unshifted.
bool CQRB6Card::GetRegister20(ULWord* value) { return ReadRegister(20, value); }
