// A firmware upgrade end to end: the real portald on a created unit, curl as the browser, kx9sim to
// look at the flash and the reboot stand-in's log.
#include "pantry/queue/cfgmgr_messages.h"
#include "tests/portald/portald_process.h"
#include "tests/support/firmware_image.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/msg.h>
#include <chrono>
#include <memory>
#include <thread>

using ::testing::HasSubstr;

namespace {

// These are the basic-auth credentials passed to curl's -u by Curl below.
const std::string kAdmin = "admin:Qx7pLm2VwR9sTb4nKc8hZg==";

class UpgradeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kx9test::RunTool(KX9SIM_PATH, "create").status, 0);
        // Port() is what Curl uses to reach portald, so the test never relies on a fixed port
        // number.
        portaldtest::WriteSettings("port=0\nbind=127.0.0.1\nthreads=8\nreply_wait_ms=300\n");
        portald = std::make_unique<portaldtest::Portald>();
        ASSERT_TRUE(portald->WaitUntilServing()) << portald->Err();
    }
    void TearDown() override
    {
        // portald is stopped before its three queues are removed, so a fresh unit in the next test
        // starts without stale messages.
        portald.reset();  // stopped by its pid; its queues outlive it unless removed
        for (auto q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning})
            msgctl(cfgmsg::OpenQueue(q), IPC_RMID, nullptr);
    }
    // args is taken by value so the credentials can be put in front without changing the caller's
    // vector.
    std::string Curl(std::vector<std::string> args, const std::string& target)
    {
        args.insert(args.begin(), {"--basic", "-u", kAdmin});
        return portaldtest::Curl(args, "http://127.0.0.1:" + std::to_string(portald->Port()) + target);
    }

    kx9test::TempRoot root;
    std::unique_ptr<portaldtest::Portald> portald;
};

TEST_F(UpgradeEndToEnd, UploadBurnAndReboot)
{
    kx9test::FirmwareSpec spec;
    spec.version = 0x0200021D;
    // 300 KiB + 1 gives an odd byte count, 307201, which spans three 128 KiB sectors.
    spec.size = 300 * 1024 + 1;
    const std::string image = root.Path() + "/image";
    ASSERT_TRUE(kx9test::WriteFirmwareImage(image, spec));

    // The upload is a multipart form field named new_firmware, and it is answered with a 302 to
    // the confirm page rather than a page of its own.
    std::string answer = Curl({"-F", "new_firmware=@" + image}, "/bitfile/upload-fw");
    EXPECT_EQ(portaldtest::StatusOf(answer), 302);
    EXPECT_THAT(answer, HasSubstr("/firmware_confirm.thtm\r\n"));
    answer = Curl({}, "/firmware_confirm.thtm");
    // The header version 0x0200021D is shown one byte per part, as 2.0.2.29.
    EXPECT_THAT(answer, HasSubstr("Uploaded firmware version: 2.0.2.29"));
    EXPECT_THAT(answer, HasSubstr("<!-- not lifeboat -->"));

    answer = Curl({"-X", "POST"}, "/bitfile/burn-fw");
    EXPECT_EQ(portaldtest::StatusOf(answer), 302);
    EXPECT_THAT(answer, HasSubstr("/firmware_results.thtm\r\n"));
    answer = Curl({}, "/firmware_results.thtm");
    EXPECT_THAT(answer, HasSubstr("Writing Firmware Completed Successfully"));
    EXPECT_THAT(answer, HasSubstr("action=\"/bitfile/reboot\""));
    EXPECT_THAT(Curl({}, "/bitfile/upload/firmware-status"),
                HasSubstr("upload_status = { overall_percent:\"100\", overall_message:\"Overall Progress\", "
                          "stage_percent:\"100\", stage_message:\"Writing Firmware Completed Successfully\" };"));

    // On the freshly created unit, the image must have gone to region A and be marked valid, while
    // B reads invalid afterwards.
    const std::string regions = kx9test::RunTool(KX9SIM_PATH, "firmware");
    EXPECT_THAT(regions, HasSubstr("lifeboat erased version 255.255.255.255\n"));
    EXPECT_THAT(regions, HasSubstr("A valid version 2.0.2.29\n"));
    EXPECT_THAT(regions, HasSubstr("B invalid version 255.255.255.255\n")) << "the erased B is retired";

    answer = Curl({"-X", "POST"}, "/bitfile/reboot");
    EXPECT_EQ(portaldtest::StatusOf(answer), 302);
    // The reboot script runs detached: wait (bounded) for its line in the stand-ins' log.
    std::string programs;
    // Polling is bounded at 100 tries of 50 ms each, about five seconds, before the check below
    // reports what the log held.
    for (int i = 0; i < 100; ++i) {
        programs = kx9test::RunTool(KX9SIM_PATH, "programs");
        if (programs.find("reboot.sh") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_THAT(programs, HasSubstr("reboot.sh 2"));
}

}  // namespace
