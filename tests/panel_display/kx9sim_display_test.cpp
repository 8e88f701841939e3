// `kx9sim display` shows the panel as text with its status line, `display log` the bytes sent, and
// `fault display busy N` makes the module busy for N reads.
#include "tests/panel_display/display_fixture.h"

#include "child/kx9/display/noritake.h"
#include "tests/support/run_tool.h"

namespace {

std::string Kx9sim(const std::string& args) { return kx9test::RunTool(KX9SIM_PATH, args); }

TEST(DisplayTool, ShowsTheDisplayItsLogAndArmsTheBusyFault)
{
    kx9test::TempRoot root;
    ASSERT_EQ(Kx9sim("create").rfind("unit created", 0), 0u);
    const std::string blank = "|" + std::string(23, ' ') + "|\n";
    EXPECT_EQ(Kx9sim("display"), blank + blank + "brightness 8 reverse off scroll 0 decode errors 0\n");
    EXPECT_EQ(Kx9sim("display log"), "bytes 0\n");

    {
        CNoritake d;
        d.SetFontWidth(1);
        d.Write("Hello");
        d.SetReverse();
        d.Write("\r");
    }
    EXPECT_EQ(Kx9sim("display"),
              "|Hello" + std::string(18, ' ') + "|\n" + blank + "brightness 8 reverse on scroll 0 decode errors 1\n");
    EXPECT_EQ(Kx9sim("display log"), "bytes 16\n1B 40 1F 28 67 03 01 48 65 6C 6C 6F 1F 72 01 0D\n");

    EXPECT_EQ(Kx9sim("fault display busy 7"), "");
    plat::sim::CDisplayState view;
    EXPECT_EQ(view.BusyReads(), 7u);
    EXPECT_EQ(Kx9sim("fault list"), "display busy 7\n");
    EXPECT_EQ(Kx9sim("fault clear"), "");
    EXPECT_EQ(view.BusyReads(), 0u);
    EXPECT_NE(Kx9sim("fault display busy").find("usage"), std::string::npos);
    EXPECT_NE(Kx9sim("display now").find("usage"), std::string::npos);
}

}  // namespace
