// portald's start: settings file, daemon, SIGINT, failed start and a damaged page image.
#include "portald_process.h"

#include "steward/portald/portald_settings.h"
#include "steward/portald/portald_setup.h"
#include "tests/support/log_time.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

using namespace portaldtest;

TEST(PortaldStart, WritesDefaultSettingsServesAndStopsOnSigint)
{
    kx9test::TempRoot root;
    // No settings file: portald writes the defaults (port 80 is not ours to take in a test, so
    // the run below uses its own file).
    PortaldSettings defaults;
    std::string error;
    ASSERT_TRUE(defaults.Load(&error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(root.Host("/etc/portald.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadUnitFile("/etc/portald.conf"),
              "port=80\nbind=\nadmin_user=admin\nadmin_password=Qx7pLm2VwR9sTb4nKc8hZg==\nreader_user=reader\n"
              "reader_password=mint\nthreads=512\nreply_wait_ms=3000\nfallback_address=192.168.0.2\n"
              "max_bitfile_bytes=67108864\ndiscovery_address=255.255.255.255\ndiscovery_port=7777\n"
              "remote_port=7474\ndiscovery_wait_ms=100\n");

    WriteSettings("port=0\nbind=127.0.0.1\nthreads=4\n");
    Portald p;
    ASSERT_TRUE(p.WaitUntilServing()) << p.Err();
    EXPECT_EQ(StatusOf(Curl({"-u", "reader:mint"}, "http://127.0.0.1:" + std::to_string(p.Port()) + "/")), 200);
    EXPECT_EQ(std::stoi(ReadUnitFile("/var/run/portald.pid")), p.Pid());
    p.Interrupt();
    EXPECT_EQ(p.Wait(), 0);
    // The message names the port taken, as the port file does.
    EXPECT_EQ(p.Out(), "Server started on host QEV KX9 port " + std::to_string(p.Port()) + "\n");
    EXPECT_EQ(p.Err(), "HTTP Configurator starting with ROM filesystem (Production Mode)\nCaught SIGING, exiting\n");
    // Each line of its log carries its time.
    EXPECT_EQ(kx9test::LinesWithoutLogTime(ReadUnitFile("/portald.out") + ReadUnitFile("/portald.err")), "");
}

TEST(PortaldStart, WithAnArgumentItBecomesADaemon)
{
    kx9test::TempRoot root;
    WriteSettings("port=0\nbind=127.0.0.1\nthreads=4\n");
    Portald parent({"-d"});
    EXPECT_EQ(parent.Wait(), 0);  // the parent returns at once
    ASSERT_TRUE(parent.WaitUntilServing());
    pid_t daemon = std::stoi(ReadUnitFile("/var/run/portald.pid"));
    ASSERT_NE(daemon, parent.Pid());
    EXPECT_EQ(getsid(daemon), daemon);  // detached in a session of its own
    EXPECT_EQ(
        StatusOf(Curl({"--digest", "-u", "reader:mint"}, "http://127.0.0.1:" + std::to_string(parent.Port()) + "/")),
        200);
    EXPECT_EQ(parent.Err(), "");  // the daemon's output goes to /dev/null
    kill(daemon, SIGINT);
    for (int i = 0; i < 500 && Alive(daemon); ++i)
        usleep(20000);
    EXPECT_FALSE(Alive(daemon));
}

TEST(PortaldStart, HelpPrintsTheUsageAndStartsNothing)
{
    kx9test::TempRoot root;
    WriteSettings("port=0\nbind=127.0.0.1\nthreads=2\n");
    for (const char* flag : {"-h", "--help"}) {
        kx9test::ToolResult r = kx9test::RunTool(PORTALD_BIN, std::vector<std::string>{flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.output.rfind("usage: portald", 0), 0u) << r.output;
    }
    EXPECT_EQ(ReadUnitFile("/var/run/portald.pid"), "");  // no daemon was started
}

TEST(PortaldStart, RefusedSettingsAndATakenPortEndWithStatus1)
{
    kx9test::TempRoot root;
    const std::pair<std::string, std::string> bad[] = {
        {"port=0\n", "may be read by group or others"},  // written below with mode 0644
        {"port=70000\n", "bad value for port"},         {"bind=localhost\n", "bad value for bind"},
        {"threads=0\n", "bad value for threads"},       {"port\n", "no key=value"},
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        WriteSettings(bad[i].first, i == 0 ? 0644 : 0600);
        Portald p;
        EXPECT_EQ(p.Wait(), 1) << bad[i].first;
        EXPECT_NE(p.Err().find(bad[i].second), std::string::npos) << p.Err();
        EXPECT_NE(p.Err().find("Call to PortaldSettings::Load() failed"), std::string::npos) << p.Err();
    }

    WriteSettings("port=0\nbind=127.0.0.1\nthreads=2\nadmin_password=s3cret-Pass\n");
    Portald first;
    ASSERT_TRUE(first.WaitUntilServing());
    WriteSettings("port=" + std::to_string(first.Port()) + "\nbind=127.0.0.1\nthreads=2\nadmin_password=s3cret-Pass\n");
    Portald second;
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Err().find("Call to Httpd::Start() failed"), std::string::npos) << second.Err();
    EXPECT_NE(second.Err().find("portald: the server did not start: civetweb: cannot bind to 127.0.0.1:"),
              std::string::npos)
        << second.Err();
    // No password is ever shown.
    EXPECT_EQ((first.Out() + first.Err() + second.Out() + second.Err()).find("s3cret"), std::string::npos);
    first.Interrupt();
    EXPECT_EQ(first.Wait(), 0);
}

TEST(PortaldStart, WhenNotEveryRequestThreadStartsItSaysSoAndEndsWithStatus1)
{
    // 64 request threads asked for, and room for 16 tasks: the process, its own threads and some
    // of the pool start, the rest cannot, as under an address-space limit. Nothing announces a
    // server that would not answer.
    kx9test::TempRoot root;
    WriteSettings("port=0\nbind=127.0.0.1\nthreads=64\n");
    std::unique_ptr<Portald> p = Portald::WithTaskLimit(16);
    EXPECT_EQ(p->Wait(), 1);
    const std::string err = p->Err();
    EXPECT_NE(err.find("portald: the server did not start: civetweb: Cannot start worker thread "), std::string::npos)
        << err;
    EXPECT_NE(err.find(" (settings: port 0, threads 64)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Call to Httpd::Start() failed"), std::string::npos) << err;
    EXPECT_EQ(p->Out(), "");
    EXPECT_EQ(ReadUnitFile("/var/run/portald.port"), "");

    // With room for the whole pool it serves.
    WriteSettings("port=0\nbind=127.0.0.1\nthreads=8\n");
    std::unique_ptr<Portald> q = Portald::WithTaskLimit(16);
    ASSERT_TRUE(q->WaitUntilServing()) << q->Err();
    EXPECT_EQ(StatusOf(Curl({"-u", "reader:mint"}, "http://127.0.0.1:" + std::to_string(q->Port()) + "/")), 200);
    q->Interrupt();
    EXPECT_EQ(q->Wait(), 0);
}

TEST(PortaldStart, RefusesToRunWithoutARootPrefix)
{
    const char* saved = getenv("KX9_ROOT");
    std::string keep = saved ? saved : "";
    unsetenv("KX9_ROOT");
    kx9test::ToolResult r = kx9test::RunTool(PORTALD_BIN, std::vector<std::string>{});
    if (saved)
        setenv("KX9_ROOT", keep.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("portald: no root prefix"), std::string::npos) << r.output;
}

TEST(PortaldStartDeathTest, DamagedPageImageEndsTheSetUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kx9test::TempRoot root;
    static const unsigned char kDamaged[] = "SEML\x01\x00\x02\x00\xff\xff\xff\xff";
    PortaldSettings settings;
    EXPECT_EXIT(PortaldServerSetup(settings, kDamaged, sizeof kDamaged), testing::ExitedWithCode(1),
                "portald_setup.cpp:[0-9]+ Call to HttpdFileSystem::Mount\\(\\) failed");
}
