// Raw messages for transport tests: what a peer (well-behaved or not) puts on a queue.
#pragma once

#include <sys/msg.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rawq {

inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(w >> shift));
    return out;
}

inline bool Send(int q, long type, const std::vector<uint8_t>& text)
{
    std::vector<uint8_t> msg(sizeof(long) + text.size() + 1, 0);
    std::memcpy(msg.data(), &type, sizeof type);
    if (!text.empty())
        std::memcpy(msg.data() + sizeof(long), text.data(), text.size());
    return msgsnd(q, msg.data(), text.size(), IPC_NOWAIT) == 0;
}

// The text of the first message of the type, or false when none is queued.
inline bool Receive(int q, long type, std::vector<uint8_t>* text, size_t capacity = 65536)
{
    std::vector<uint8_t> msg(sizeof(long) + capacity, 0);
    ssize_t n = msgrcv(q, msg.data(), capacity, type, IPC_NOWAIT | MSG_NOERROR);
    if (n < 0)
        return false;
    text->assign(msg.begin() + sizeof(long), msg.begin() + sizeof(long) + n);
    return true;
}

}  // namespace rawq
