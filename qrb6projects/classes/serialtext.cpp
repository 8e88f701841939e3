// Registers 54 and 55 answer the unit's serial-number text, which the parameter model derives from
// the MAC address. Until that derivation is linked into the SDK, the serial text is not available
// and reads of registers 54 and 55 fail.
#include "qrb6projects/classes/serialtext.h"

bool QRB6UnitSerialText(char text[8])
{
    (void)text;
    return false;
}
