// "/values" after the queues were removed under the running portald (and its frontd stand-in), as
// the end of another root that shared their keys once removed them: portald opens them again and
// answers within a few frames.
#include "tests/portald/portald_peer_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/msg.h>

using ::testing::HasSubstr;

namespace {

class ValuesLostQueueTest : public portaldtest::PortaldPeerTest {
protected:
    std::string Get(const std::string& target)
    {
        return portaldtest::Curl({"--basic", "-u", "reader:mint"},
                                 "http://127.0.0.1:" + std::to_string(portald->Port()) + target);
    }
};

TEST_F(ValuesLostQueueTest, QueuesRemovedUnderPortaldAreBackAndValuesAnswersAgain)
{
    const std::string value = "var param_val = { name:\"Video Input\", value:\"0\" };\n";
    ASSERT_THAT(Get("/values?eParamID_VideoInputSelect"), HasSubstr(value));
    for (cfgmsg::Queue q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning}) {
        const int id = msgget(cfgmsg::QueueKey(q), 0);
        ASSERT_GE(id, 0) << cfgmsg::QueueName(q);
        ASSERT_EQ(msgctl(id, IPC_RMID, nullptr), 0);
    }
    // The first request after the removal may find the stand-in not yet back (500); a few
    // requests later (each waits 300 ms at most, about nine frames) the answer comes again.
    std::string answer;
    for (int i = 0; i < 5 && answer.find(value) == std::string::npos; ++i)
        answer = Get("/values?eParamID_VideoInputSelect");
    EXPECT_THAT(answer, HasSubstr("200 OK"));
    EXPECT_THAT(answer, HasSubstr(value));
    EXPECT_THAT(portald->Err(), HasSubstr("portald: ConfigMgrQ was removed; opened it again"));
    EXPECT_THAT(portald->Err(), HasSubstr("portald: WebUIQ was removed; opened it again"));
}

}  // namespace
