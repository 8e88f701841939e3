// The display driver sends exactly the module's command bytes, waits where the module needs time,
// shares one module among its instances, and the shared display object shows the logo once and
// keeps the brightness.
#include "tests/panel_display/display_fixture.h"

#include "child/kx9/display/feature_kx9_uidisplay.h"
#include "child/kx9/display/logo.h"
#include "child/kx9/display/noritake.h"
#include "platform/clock.h"

#include <functional>

namespace {

using kx9test::DisplayUnit;

TEST(DisplayDriver, SendsTheExactBytesOfEachOperation)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    DisplayUnit unit;
    CNoritake display;
    const std::string twenty = "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54";
    const struct {
        const char* what;
        std::function<void(CNoritake&)> op;
        std::string bytes;
    } cases[] = {
        {"define window 3", [](CNoritake& d) { d.DefineWindow(3, 0, 1, 140, 1); },
         "1F 28 77 02 03 01 00 00 01 00 8C 00 01 00"},
        {"brightness 0", [](CNoritake& d) { d.SetBrightness(0); }, "1F 58 01"},
        {"brightness 9", [](CNoritake& d) { d.SetBrightness(9); }, "1F 58 08"},
        {"brightness 200", [](CNoritake& d) { d.SetBrightness(200); }, "1F 58 08"},
        {"brightness 257", [](CNoritake& d) { d.SetBrightness(257); }, "1F 58 01"},
        {"brightness 5", [](CNoritake& d) { d.SetBrightness(5); }, "1F 58 05"},
        {"write 25", [](CNoritake& d) { d.Write("ABCDEFGHIJKLMNOPQRSTUVWXY"); }, twenty},
        {"write empty", [](CNoritake& d) { d.Write(""); }, ""},
        {"select window", [](CNoritake& d) { d.SelectWindow(2); }, "1F 28 77 01 02"},
        {"clear", [](CNoritake& d) { d.Clear(); }, "1F 28 77 01 00 1F 24 00 00 00 00 0C"},
        {"clear window", [](CNoritake& d) { d.ClearWindow(); }, "0C"},
        {"cursor", [](CNoritake& d) { d.SetCursor(300, 1); }, "1F 24 2C 01 01 00"},
        {"font width", [](CNoritake& d) { d.SetFontWidth(1); }, "1F 28 67 03 01"},
        {"magnify", [](CNoritake& d) { d.SetMagnify(2, 1); }, "1F 28 67 40 02 01"},
        {"reverse", [](CNoritake& d) { d.SetReverse(); }, "1F 72 01"},
        {"horizontal scroll", [](CNoritake& d) { d.SetHorizontalScroll(3); }, "1F 73 03 1F 03"},
        {"bit image", [](CNoritake& d) { d.BeginBitImage(140, 2); }, "1F 28 66 11 8C 00 02 00 01"},
        {"image data",
         [](CNoritake& d) {
             const uint8_t b[] = {0, 0xFF, 0x1B};
             d.WriteBitImageData(b, 3);
         },
         "00 FF 1B"},
        {"scroll action", [](CNoritake& d) { d.ScrollAction(1, 1); }, "1F 28 61 10 02 00 01 00 01"},
        {"init", [](CNoritake& d) { d.Init(); }, "1B 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unit.Mark();
        c.op(display);
        EXPECT_EQ(unit.Sent(), c.bytes);
    }
    // The only timed pauses: 10 ms after each of the two scroll commands.
    EXPECT_EQ(clock.SleptNs(), 20000000u);
    EXPECT_EQ(clock.SleepCalls(), 2u);
    plat::SetClock(nullptr);
}

// A wait reads the port until it is not busy, within its limit; an idle module answers at the first
// read. So the port reads count the waits made.
TEST(DisplayDriver, WaitsWhereTheModuleNeedsTime)
{
    DisplayUnit unit;
    CNoritake display;
    const struct {
        const char* what;
        std::function<void(CNoritake&)> op;
        uint64_t reads;
    } cases[] = {
        {"write 25: one wait per character sent, one at the end",
         [](CNoritake& d) { d.Write("abcdefghijklmnopqrstuvwxy"); }, 21},
        {"write empty: the final wait", [](CNoritake& d) { d.Write(""); }, 1},
        {"select: before and after", [](CNoritake& d) { d.SelectWindow(1); }, 2},
        {"clear: those of select", [](CNoritake& d) { d.Clear(); }, 2},
        {"define: after", [](CNoritake& d) { d.DefineWindow(1, 0, 0, 10, 1); }, 1},
        {"bit image set-up and data",
         [](CNoritake& d) {
             const uint8_t b[2] = {};
             d.BeginBitImage(1, 2);
             d.WriteBitImageData(b, 2);
         },
         2},
        {"no wait",
         [](CNoritake& d) {
             d.SetCursor(0, 0);
             d.SetFontWidth(0);
             d.SetBrightness(1);
             d.ScrollAction(1, 1);
             d.ClearWindow();
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = unit.view->PortReads();
        c.op(display);
        EXPECT_EQ(unit.view->PortReads() - before, c.reads);
    }
}

TEST(DisplayDriver, AModuleBusyPastAWaitsLimitIsReportedAndDrawingGoesOn)
{
    DisplayUnit unit;
    unit.view->SetBusyReads(600);
    testing::internal::CaptureStdout();
    CNoritake display;        // the first instance: reset, then a wait of 500 reads
    display.SelectWindow(0);  // 100 reads still busy, the 101st answers
    display.Write("Hi");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Noritake BusyWait timed out at 500.\n");
    EXPECT_EQ(unit.view->PortReads(), 500u + 101 + 1 + 3);
    EXPECT_EQ(unit.view->TextAt(0, 0), "Hi");
}

TEST(DisplayDriver, OnlyTheFirstInstanceMapsAndResetsTheModule)
{
    DisplayUnit unit;
    {
        CNoritake first;
        EXPECT_EQ(unit.Sent(), "1B 40");
        unit.Mark();
        CNoritake second;
        EXPECT_EQ(unit.Sent(), "");
        second.Write("x");
        EXPECT_EQ(unit.Sent(), "78");
    }
    // After the last one is gone, a new instance maps and resets again.
    CNoritake again;
    EXPECT_EQ(unit.view->InitCount(), 2u);
}

// A port that cannot be mapped is reported once; the driver then sends nothing and nothing fails.
TEST(DisplayDriver, AnUnmappablePortGivesOneMessageAndADriverThatSendsNothing)
{
    kx9test::TempRoot root;  // no display in this unit
    testing::internal::CaptureStdout();
    {
        CNoritake a;
        CNoritake b;
        a.Write("text");
        b.Clear();
        b.BusyWait(10);
        CFeature_KX9_UIDisplay feature;
        feature.SetBrightness(4, false);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "CNoritake::CNoritake(): cannot map the display at physical address d0000000 (No such device); "
              "nothing will be drawn\n");
    // Once every instance is gone, a display that has appeared is mapped.
    DisplayUnit unit;
    CNoritake c;
    EXPECT_EQ(unit.view->InitCount(), 1u);
}

TEST(DisplayFeature, TheFirstInstanceShowsTheLogoOnce)
{
    DisplayUnit unit;
    {
        CFeature_KX9_UIDisplay first;
        const std::vector<uint8_t> sent = unit.SentBytes();
        ASSERT_EQ(sent.size(), 2u + 9 + kLogoBytes);
        EXPECT_EQ(kx9test::Hex({sent.begin(), sent.begin() + 11}), "1B 40 1F 28 66 11 8C 00 02 00 01");
        EXPECT_TRUE(std::equal(sent.begin() + 11, sent.end(), LogoBitmap()));
        for (int x = 0; x < kLogoWidth; ++x) {
            ASSERT_EQ(unit.view->ImageAt(0, x, 1)[0], LogoBitmap()[2 * x]);
            ASSERT_EQ(unit.view->ImageAt(1, x, 1)[0], LogoBitmap()[2 * x + 1]);
        }
        unit.Mark();
        CFeature_KX9_UIDisplay second;
        EXPECT_EQ(unit.Sent(), "");
    }
    CFeature_KX9_UIDisplay afterTheLast;
    EXPECT_EQ(unit.view->InitCount(), 2u);
    EXPECT_EQ(unit.view->DecodeErrors(), 0u);
}

// The remembered level starts at 1: checked in a process of its own, before anything remembers one.
TEST(DisplayFeature, RestoreBeforeAnyLastingLevelSendsLevel1)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no level remembered yet
    EXPECT_EXIT(
        {
            DisplayUnit unit;
            CFeature_KX9_UIDisplay display;
            display.SetBrightness(3, true);
            unit.Mark();
            display.RestoreBrightness();
            std::exit(unit.Sent() == "1F 58 01" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DisplayFeature, LockTemporaryLevelsAndRestore)
{
    DisplayUnit unit;
    CFeature_KX9_UIDisplay display;
    display.SetLocked(false);
    const struct {
        const char* what;
        std::function<void()> op;
        std::string bytes;
    } steps[] = {
        {"lasting 6", [&] { display.SetBrightness(6, false); }, "1F 58 06"},
        {"temporary 3", [&] { display.SetBrightness(3, true); }, "1F 58 03"},
        {"restore: the lasting level", [&] { display.RestoreBrightness(); }, "1F 58 06"},
        {"locked: lasting 5 sends nothing",
         [&] {
             display.SetLocked(true);
             display.SetBrightness(5, false);
         },
         ""},
        {"locked: temporary sends nothing", [&] { display.SetBrightness(2, true); }, ""},
        {"locked: restore still sends, 5 was not remembered", [&] { display.RestoreBrightness(); }, "1F 58 06"},
        {"unlocked",
         [&] {
             display.SetLocked(false);
             display.SetBrightness(8, false);
         },
         "1F 58 08"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        unit.Mark();
        s.op();
        EXPECT_EQ(unit.Sent(), s.bytes);
    }
    // Other instances share the remembered level and the lock.
    CFeature_KX9_UIDisplay other;
    unit.Mark();
    other.RestoreBrightness();
    EXPECT_EQ(unit.Sent(), "1F 58 08");
}

}  // namespace
