// Registers 54 and 55 answer the unit's serial-number text, which the parameter model derives from
// the MAC address of the unit's interface.
#include "qrb6projects/classes/serialtext.h"

#include "qrb6projects/classes/serial_number.h"

#include <cstring>

bool QRB6UnitSerialText(char text[8])
{
    const std::string serial = FormatSerialNumber(GetSerialNumberFromMAC());
    std::memset(text, 0, 8);
    std::memcpy(text, serial.data(), serial.size() < 8 ? serial.size() : 8);
    return true;
}
