// portald's settings: the file /etc/portald.conf under the root prefix, one key=value a line,
// mode 0600 because it holds the users' passwords. A missing file is written with the defaults;
// a file that group or others may read is refused. The passwords are never logged or shown.
#pragma once

#include <cstdint>
#include <string>

struct PortaldSettings {
    static constexpr const char* kPath = "/etc/portald.conf";

    int port = 80;     // 0: a free port, written to /var/run/portald.port
    std::string bind;  // dotted IPv4 address to listen on; empty: every address
    std::string adminUser = "admin";
    std::string adminPassword = "Qx7pLm2VwR9sTb4nKc8hZg==";
    std::string readerUser = "reader";
    std::string readerPassword = "mint";
    int threads = 512;                                 // request threads of the server: the most connections served
                                                       // at once (civetweb starts them all; each takes about 16 KiB
                                                       // of memory and 124 KiB of address space)
    int replyWaitMs = 3000;                            // longest wait for frontd's reply to a simple request
    std::string fallbackAddress = "192.168.0.2";       // where "/network" sends the browser after a
                                                       // change to the factory address set-up
    long long maxBitfileBytes = 64ll << 20;            // largest bitfile upload (the FPGA loader's cap)
    std::string discoveryAddress = "255.255.255.255";  // where "/nubs" sends its discovery queries
    int discoveryPort = 7777;                          // UDP port of the units' discovery servers
    int remotePort = 7474;                             // TCP port of the units' remote register servers
    int discoveryWaitMs = 100;                         // each discovery pass waits this long for replies

    // Reads the file (writing it with the defaults when it is missing). False with a reason
    // (never holding a password) when it cannot be used.
    bool Load(std::string* error);
    // Clears the passwords from memory.
    void Wipe();
};

// The settings of this process, read once at start; the handlers only read them.
PortaldSettings& PortaldCurrentSettings();
