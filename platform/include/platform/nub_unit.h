// A fake unit of the network for tests and for trying out unit discovery by hand: it answers the
// discovery datagrams (a receiver on 0.0.0.0 at the discovery port, shared with other fake units
// through SO_REUSEADDR; its replies are sent from the unit's own address) and the remote register
// protocol on its own address at the remote port: the open and the serial-number registers 54 and
// 55. Loopback addresses only (127.0.0.2 and up). It speaks the wire format itself, as any other
// unit of the network would.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {

// "7R%04d  " for n >= 0, "ENG%04d " of the magnitude for n < 0 (8 characters up to 9999): the
// serial-number text a unit shows and its registers 54 and 55 hold.
std::string SerialNumberText(int32_t serialNumber);

// Reads exactly n bytes from a stream socket, giving up after two seconds of silence or as soon as
// `stop` is set: the request reader of the fake units' register servers.
bool NubReadExact(int socket, uint8_t* bytes, size_t n, const std::atomic<bool>& stop);

struct NubBoard {
    uint32_t number = 0;
    uint32_t type = 64;
    uint32_t id = 0;
    std::string description;  // at most 31 characters go out
};

struct NubUnitOptions {
    std::string address;  // dotted IPv4 loopback address the unit answers from
    uint16_t discoveryPort = 7777;
    uint16_t remotePort = 7474;
    std::vector<NubBoard> boards;  // the boards of one reply (at most 16 go out)
    std::string serial;            // registers 54 and 55 (8 characters); empty: no register server
    uint32_t replyVersion = 2;     // 1: version-1 replies
    int replyCopies = 1;           // each query answered this many times
    size_t replyBytes = 0;         // >0: only the first replyBytes bytes of each reply are sent
};

class NubUnit {
public:
    explicit NubUnit(NubUnitOptions options);
    ~NubUnit();
    NubUnit(const NubUnit&) = delete;
    NubUnit& operator=(const NubUnit&) = delete;

    // Opens the sockets and starts serving on a thread of its own; false with a reason.
    bool Start(std::string* error);
    void Stop();
    // The board-type masks of the discovery queries answered so far.
    std::vector<uint32_t> SeenMasks();
    // The discovery replies sent so far.
    int Replies() const { return _replies.load(); }

private:
    void Run();
    void AnswerQuery();
    void ServeRemote(int client);

    NubUnitOptions _o;
    int _udp = -1;    // discovery receiver
    int _reply = -1;  // replies go out from the unit's address
    int _tcp = -1;    // remote register server
    std::atomic<bool> _stop{false};
    std::atomic<int> _replies{0};
    std::mutex _mutex;
    std::vector<uint32_t> _masks;
    std::thread _thread;
};

}  // namespace plat
