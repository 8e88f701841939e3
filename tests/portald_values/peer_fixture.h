// A private root with frontd's stand-in serving its queues in this process, and portald's client
// on the same queues. The queues are removed at the end of the test.
#pragma once

#include "pantry/queue/cfgmgr_messages.h"
#include "platform/clock.h"
#include "tests/support/frontd_peer.h"
#include "tests/support/quiet_output.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/msg.h>
#include <chrono>
#include <memory>
#include <thread>

class PeerTest : public ::testing::Test {
protected:
    // A fast frame, so the tests take milliseconds; the order of service is the same.
    static constexpr uint64_t kFastTickNs = 200000;

    void SetUp() override
    {
        kx9test::QuietOutput quiet;  // the factory configuration prints a line per value
        peer = std::make_unique<kx9test::FrontdPeer>();
        ASSERT_GE(peer->ConfigMgrQ(), 0);
        ASSERT_GE(peer->WebUIQ(), 0);
    }
    void TearDown() override
    {
        peer->Stop();
        plat::SetClock(nullptr);
        for (int q : {peer->ConfigMgrQ(), peer->WebUIQ(), peer->CaptioningQ()})
            msgctl(q, IPC_RMID, nullptr);
    }
    static size_t Queued(int q)
    {
        struct msqid_ds ds {};
        return msgctl(q, IPC_STAT, &ds) == 0 ? ds.msg_qnum : 0;
    }
    // Waits until the running peer has taken every queued request (it takes one of each type per
    // frame) and finished the frame after.
    // Bounded: a peer that stopped ticking fails the test instead of hanging it.
    void Settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Queued(peer->ConfigMgrQ()) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const uint64_t tick = peer->Ticks();
        while (peer->Ticks() < tick + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the peer did not take its requests";
    }
    bool LogHas(const std::string& text)
    {
        for (const auto& line : peer->Log())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    kx9test::TempRoot root;
    std::unique_ptr<kx9test::FrontdPeer> peer;
};
