// The unit's serial-number text as card registers 54 and 55 answer it: 8 characters, a shorter
// text padded with zero bytes.
#pragma once

// Fills text[0..7]; false when the serial number cannot be had.
bool QRB6UnitSerialText(char text[8]);
