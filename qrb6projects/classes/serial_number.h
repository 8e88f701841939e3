// The unit's serial number and MAC-address text, derived from the hardware address of its
// Ethernet interface (the unit has no serial-number store of its own). The address comes from
// the platform's network identity. None of these functions prints or fails loudly.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kSerialNumberMinimum = -9999;
inline constexpr int32_t kSerialNumberMaximum = 9999;
int32_t GetSerialNumberMinimum();
int32_t GetSerialNumberMaximum();

// mac[4] * 256 + mac[5], negated when bit 7 of mac[3] is set; 0 when the address cannot be read.
int32_t GetSerialNumberFromMAC();
// The same from a given address.
int32_t SerialNumberFromMAC(const uint8_t mac[6]);
// "7R%04d  " for n >= 0, "ENG%04d " of the magnitude for n < 0 (8 characters up to 9999).
std::string FormatSerialNumber(int32_t serialNumber);
// "%02X:%02X:%02X:%02X:%02X:%02X" of the address; 00:00:00:00:00:00 when it cannot be read.
std::string GetMACAddressString();
// The board's host name; "Hostname Error" when it cannot be read.
std::string GetBoardHostName();
