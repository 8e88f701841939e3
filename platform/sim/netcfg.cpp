/*
 * Keeps the simulated unit's MAC address, host name and IPv4 settings as key/value lines in one
 * text file, read afresh on every get. Each setter merges its keys into the whole settings map and
 * replaces the file under an exclusive lock file, so concurrent writers keep each other's keys.
 * Addresses are stored as decimal numbers; the dotted-quad helpers convert them to and from text.
 */
#include "platform/netcfg.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/sim/unit_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace plat {

// The simulated unit keeps its network identity and settings as "key value" lines in
// UnitDir()/network. Missing keys take the identity a fresh unit has.
namespace {

using Settings = std::map<std::string, std::string>;

std::string NetworkFile() { return UnitDir() + "/network"; }

Settings Defaults()
{
    // Any key absent from the file keeps the value given here.
    return {{"mac", "02:4b:58:39:00:01"}, {"hostname", "kx9"}, {"address", "0"}, {"netmask", "0"},
            {"broadcast", "0"},           {"gateway", "0"}};
}

// A missing file is not an error while the unit exists, and the defaults then stand; any other
// ReadSmallFile failure (its limit here is 64 KiB) fails. Each line splits at its first whitespace
// into key and remainder, a later duplicate wins, and blank lines are skipped.
bool Read(Settings* s)
{
    *s = Defaults();
    std::string text;
    if (!ReadSmallFile(NetworkFile(), &text, 64 * 1024))
        return errno == ENOENT && UnitExists();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key, value;
        if (ls >> key) {
            std::getline(ls >> std::ws, value);
            (*s)[key] = value;
        }
    }
    return true;
}

// Writes every key, defaults included, so after the first update the file holds the whole set in
// the map's alphabetical order.
bool Write(const Settings& s)
{
    std::string text;
    for (const auto& [k, v] : s)
        text += k + ' ' + v + '\n';
    return ReplaceFile(NetworkFile(), text, 0644);
}

bool UpdateLocked(const Settings& changes)
{
    Settings s;
    if (!Read(&s))
        return false;
    for (const auto& [k, v] : changes)
        s[k] = v;
    return Write(s);
}

// Several programs of the unit change its settings (frontd, the route and DHCP stand-ins, the
// control tool): every read-modify-write holds one lock file of the unit.
bool Update(const Settings& changes)
{
    const int lock = sim::OpenLockFile(NetworkFile() + ".lock");
    if (lock < 0)
        return false;
    // Retries while interrupted by a signal; closing the descriptor releases the lock.
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    const bool ok = UpdateLocked(changes);
    close(lock);
    return ok;
}

uint32_t Number(const Settings& s, const char* key)
{
    auto it = s.find(key);
    // Base 0 also accepts 0x hex and leading-zero octal; a missing key gives 0.
    return it == s.end() ? 0 : uint32_t(std::strtoul(it->second.c_str(), nullptr, 0));
}

}  // namespace

bool ParseDottedQuad(const std::string& text, uint32_t* address)
{
    uint32_t value = 0;
    size_t pos = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        const size_t start = pos;
        unsigned v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            v = v * 10 + unsigned(text[pos++] - '0');
        if (pos == start || v > 255)
            return false;
        value = (value << 8) | v;
    }
    if (pos != text.size())
        return false;
    *address = value;
    return true;
}

std::string DottedQuad(uint32_t a)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

bool GetMacAddress(uint8_t mac[6])
{
    Settings s;
    if (!Read(&s))
        return false;
    unsigned b[6];
    // Hex fields of any width are accepted by the scan, so each one is range-checked afterwards.
    if (std::sscanf(s["mac"].c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (b[i] > 0xFF)
            return false;
        mac[i] = uint8_t(b[i]);
    }
    return true;
}

bool SetMacAddress(const uint8_t mac[6])
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return Update({{"mac", text}});
}

bool GetHostName(std::string* name)
{
    Settings s;
    if (!Read(&s))
        return false;
    *name = s["hostname"];
    return true;
}

bool SetHostName(const std::string& name)
{
    // Same limit as the kernel's node name; no line breaks, which would split the state file.
    if (name.size() > 64 || name.find_first_of("\r\n") != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return Update({{"hostname", name}});
}

bool GetNetSettings(NetSettings* n)
{
    Settings s;
    if (!Read(&s))
        return false;
    n->address = Number(s, "address");
    n->netmask = Number(s, "netmask");
    n->broadcast = Number(s, "broadcast");
    n->gateway = Number(s, "gateway");
    return true;
}

bool SetInterface(uint32_t address, uint32_t netmask, uint32_t broadcast)
{
    // All three keys go through one Update, under one lock and one file replacement.
    return Update({{"address", std::to_string(address)},
                   {"netmask", std::to_string(netmask)},
                   {"broadcast", std::to_string(broadcast)}});
}

bool SetInterfaceAddress(uint32_t address) { return Update({{"address", std::to_string(address)}}); }
bool SetInterfaceNetmask(uint32_t netmask) { return Update({{"netmask", std::to_string(netmask)}}); }
bool SetInterfaceBroadcast(uint32_t broadcast) { return Update({{"broadcast", std::to_string(broadcast)}}); }

bool SetDefaultRoute(uint32_t gateway) { return Update({{"gateway", std::to_string(gateway)}}); }

}  // namespace plat
