// A fixture for end-to-end tests of portald's handlers: the frontd stand-in and the real portald
// as processes in the test's private root, portald on a free loopback port with short waits for
// frontd. Both are stopped by their pids and the queues removed at the end.
#pragma once

#include "pantry/queue/cfgmgr_messages.h"
#include "tests/portald/portald_process.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <sys/msg.h>
#include <memory>

namespace portaldtest {

class PortaldPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = std::make_unique<kx9test::PeerRun>(FRONTD_PEER_PATH, 2000);
        WriteSettings("port=0\nbind=127.0.0.1\nthreads=8\nreply_wait_ms=300\n");
        portald = std::make_unique<Portald>();
        ASSERT_TRUE(portald->WaitUntilServing()) << portald->Err();
    }
    void TearDown() override
    {
        portald.reset();  // stopped by its pid
        peer.reset();
        for (auto q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning})
            msgctl(cfgmsg::OpenQueue(q), IPC_RMID, nullptr);
    }

    kx9test::TempRoot root;
    std::unique_ptr<kx9test::PeerRun> peer;
    std::unique_ptr<Portald> portald;
};

}  // namespace portaldtest
