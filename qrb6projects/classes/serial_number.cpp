/*
 * Turns the platform's MAC address into the unit's serial number and address text, and reads the
 * host name. When a platform read fails, each answer falls back to 0, an all-zero address or fixed
 * error text instead of failing.
 */
#include "qrb6projects/classes/serial_number.h"

#include "platform/netcfg.h"
#include "platform/nub_unit.h"

#include <cstdio>
#include <cstdlib>

int32_t GetSerialNumberMinimum() { return kSerialNumberMinimum; }
int32_t GetSerialNumberMaximum() { return kSerialNumberMaximum; }

int32_t SerialNumberFromMAC(const uint8_t mac[6])
{
    // With mac[4] 0x12 and mac[5] 0x34 this gives 4660, or -4660 when bit 7 of mac[3] is set.
    int32_t n = int32_t(mac[4]) * 256 + int32_t(mac[5]);
    if (mac[3] & 0x80)
        n = -n;
    return n;
}

int32_t GetSerialNumberFromMAC()
{
    uint8_t mac[6] = {};
    if (!plat::GetMacAddress(mac))
        return 0;
    return SerialNumberFromMAC(mac);
}

std::string FormatSerialNumber(int32_t serialNumber) { return plat::SerialNumberText(serialNumber); }

std::string GetMACAddressString()
{
    uint8_t mac[6] = {};
    if (!plat::GetMacAddress(mac))
        for (auto& b : mac)
            b = 0;
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::string GetBoardHostName()
{
    std::string name;
    if (!plat::GetHostName(&name))
        return "Hostname Error";
    return name;
}
