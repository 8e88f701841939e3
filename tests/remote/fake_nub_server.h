// A fake remote unit for tests: a TCP server on 127.0.0.1 (an ephemeral port) that answers the
// remote register protocol: open, register reads (board ID, serial number), register writes,
// driver version, bit-file information and multi-register reads, and misbehaves on request. It
// serves one connection at a time on its own thread and stops by itself after a few seconds.
#pragma once

#include "qrb6projects/classes/qrb6types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kx9test {

class FakeNubServer {
public:
    // How the server answers register reads.
    enum class Reads {
        Normal,
        ShortReply,      // 63 bytes of the reply, then the connection closes
        OverlongLength,  // a header announcing 9000 data bytes
        SplitReply,      // the reply in two pieces, 20 ms apart
        Closed,          // the connection closes without a reply
        WrongTag,        // the right type with another tag
        Refused,         // success word 0
        BadHandle,       // the invalid handle 0xFFFFFFFF
        ShortPayload,    // a well-formed packet whose payload stops before the success word
    };

    struct Options {
        ULWord openVersion = 2;  // protocol version of the open reply
        ULWord handle = 5;
        ULWord serialLow = 0x30474E45;   // "ENG0"
        ULWord serialHigh = 0x20373030;  // "007 "
        ULWord driverVersion = 0x0523;
        Reads reads = Reads::Normal;
        bool multiReadIncomplete = false;  // multi-read replies lack their last entry; the connection stays
    };

    struct Seen {
        ULWord version;
        ULWord type;
        bool tagMatched;  // the request's tag is the one of its type in its version
    };

    explicit FakeNubServer(const Options& options);
    ~FakeNubServer();
    FakeNubServer(const FakeNubServer&) = delete;
    FakeNubServer& operator=(const FakeNubServer&) = delete;

    uint16_t Port() const { return _port; }
    std::vector<Seen> Requests();

private:
    void Run();
    void Serve(int client);

    Options _options;
    int _listen = -1;
    uint16_t _port = 0;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::vector<Seen> _seen;
    std::thread _thread;
};

}  // namespace kx9test
