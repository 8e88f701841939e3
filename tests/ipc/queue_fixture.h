// A private root prefix with the three protocol queues opened under it; the queues are removed at
// the end of the test, also when the test fails.
#pragma once

#include "pantry/queue/cfgmgr_messages.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/msg.h>

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _configMgrQ = cfgmsg::OpenQueue(cfgmsg::Queue::ConfigMgr);
        _webUIQ = cfgmsg::OpenQueue(cfgmsg::Queue::WebUI);
        _captioningQ = cfgmsg::OpenQueue(cfgmsg::Queue::Captioning);
        ASSERT_GE(_configMgrQ, 0);
        ASSERT_GE(_webUIQ, 0);
        ASSERT_GE(_captioningQ, 0);
    }
    void TearDown() override
    {
        for (int q : {_configMgrQ, _webUIQ, _captioningQ})
            RemoveQueue(q);
    }
    static void RemoveQueue(int q)
    {
        if (q >= 0)
            msgctl(q, IPC_RMID, nullptr);
    }
    // Shrinks a queue's byte limit so that it fills up after a few messages.
    static void LimitQueueBytes(int q, size_t bytes)
    {
        struct msqid_ds ds {};
        ASSERT_EQ(msgctl(q, IPC_STAT, &ds), 0);
        ds.msg_qbytes = bytes;
        ASSERT_EQ(msgctl(q, IPC_SET, &ds), 0);
    }
    static size_t QueuedMessages(int q)
    {
        struct msqid_ds ds {};
        if (msgctl(q, IPC_STAT, &ds) != 0)
            return 0;
        return ds.msg_qnum;
    }

    kx9test::TempRoot _root;
    int _configMgrQ = -1;
    int _webUIQ = -1;
    int _captioningQ = -1;
};
