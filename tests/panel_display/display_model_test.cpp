// The simulated display decodes the byte stream at 0xD0000000 into windows, cursor, fonts, images,
// scrolling and brightness, counts what it cannot decode, and answers busy when told to.
#include "tests/panel_display/display_fixture.h"

#include "platform/physmem.h"
#include "platform/window.h"

#include <cerrno>

namespace {

using plat::sim::DisplayCell;

class DisplayModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = static_cast<volatile uint8_t*>(plat::PhysMap(plat::kPhysDisplay, 1));
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override
    {
        if (port)
            plat::PhysUnmap(const_cast<uint8_t*>(port), 1);
    }
    void Send(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            plat::Store8(port, static_cast<uint8_t>(b));
    }
    void Text(const std::string& text)
    {
        for (char c : text)
            plat::Store8(port, static_cast<uint8_t>(c));
    }
    // Window w at (x, row), width dots, height rows.
    void Define(int w, int x, int row, int width, int height)
    {
        Send({0x1F, 0x28, 0x77, 0x02, w, 0x01, x & 0xFF, x >> 8, row, 0, width & 0xFF, width >> 8, height, 0});
    }
    void Select(int w) { Send({0x1F, 0x28, 0x77, 0x01, w}); }
    void Font(int code) { Send({0x1F, 0x28, 0x67, 0x03, code}); }
    void Magnify(int x, int y) { Send({0x1F, 0x28, 0x67, 0x40, x, y}); }

    kx9test::DisplayUnit unit;
    volatile uint8_t* port = nullptr;
};

TEST_F(DisplayModel, AFreshDisplayIsBlankWithDefaultsAndNoPortWithoutAUnitDisplay)
{
    const auto& v = *unit.view;
    EXPECT_EQ(v.RowText(0), std::string(23, ' '));
    EXPECT_EQ(v.Brightness(), 8);
    EXPECT_FALSE(v.Reverse());
    EXPECT_EQ(v.ScrollOffset(), 0);
    EXPECT_EQ(v.InitCount(), 0u);
    EXPECT_EQ(v.LogTotal(), 0u);
    EXPECT_EQ(plat::PhysMap(plat::kPhysDisplay + 1, 1), nullptr);

    kx9test::TempRoot other;  // a root with no display
    EXPECT_EQ(plat::PhysMap(plat::kPhysDisplay, 1), nullptr);
    EXPECT_EQ(errno, ENODEV);
}

// Cell widths by font-width code and magnification: 6 and 7 dots fixed, 5 and 6 nominal for the
// proportional codes, doubled at x2.
TEST_F(DisplayModel, CharacterCellsFollowFontAndMagnification)
{
    const struct {
        int font, mag, width;
    } cases[] = {{0, 1, 6}, {1, 1, 7}, {2, 1, 5}, {3, 1, 6}, {1, 2, 14}, {2, 2, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "font " << c.font << " mag " << c.mag);
        Select(0);
        Send({0x0C});
        Font(c.font);
        Magnify(c.mag, 1);
        Text("AB");
        const DisplayCell b = unit.view->Cell(0, c.width);
        EXPECT_EQ(b.kind, DisplayCell::kChar);
        EXPECT_EQ(b.ch, 'B');
        EXPECT_EQ(b.font, c.font);
        EXPECT_EQ(b.magX, c.mag);
        EXPECT_EQ(unit.view->Cell(0, 2 * c.width - 1).kind, DisplayCell::kCharTail);
        EXPECT_EQ(unit.view->Cell(0, 2 * c.width).kind, DisplayCell::kBlank);
        EXPECT_EQ(unit.view->TextAt(0, 0), "AB");
    }
    EXPECT_EQ(unit.view->DecodeErrors(), 0u);
}

TEST_F(DisplayModel, WindowsClipTextClearAndLineFeedsMoveToTheWindowsNextRow)
{
    Font(1);
    Define(1, 7, 0, 20, 2);  // 20 dots: two whole 7-dot cells and 6 dots of a third
    Select(1);
    Text("ABCD\nE");
    EXPECT_EQ(unit.view->TextAt(0, 7), "ABC");
    EXPECT_EQ(unit.view->Cell(0, 26).kind, DisplayCell::kCharTail);
    EXPECT_EQ(unit.view->Cell(0, 27).kind, DisplayCell::kBlank);  // the window's edge
    EXPECT_EQ(unit.view->TextAt(1, 7), "E");
    EXPECT_EQ(unit.view->WindowText(1), "ABC\nE");

    // Text outside the window on the left stays when the window is cleared.
    Select(0);
    Text("Z");
    Select(1);
    Send({0x0C});
    EXPECT_EQ(unit.view->WindowText(1), "\n");
    EXPECT_EQ(unit.view->TextAt(0, 0), "Z");
    EXPECT_EQ(unit.view->Window(1).cursorX, 0);

    // The cursor is relative to the selected window.
    Send({0x1F, 0x24, 7, 0, 1, 0});
    Text("Q");
    EXPECT_EQ(unit.view->TextAt(1, 14), "Q");
    EXPECT_EQ(unit.view->DecodeErrors(), 0u);
}

TEST_F(DisplayModel, EveryUndecodableByteOrCommandIsCountedAndDecodingGoesOn)
{
    Send({0x0D});                                      // control byte
    Send({0x1B, 0x41});                                // unknown escape
    Send({0x1F, 0x99});                                // unknown command
    Send({0x1F, 0x58, 0x00});                          // brightness out of range
    Send({0x1F, 0x28, 0x77, 0x01, 5});                 // no window 5
    Send({0x1F, 0x28, 0x67, 0x03, 4});                 // no font code 4
    Send({0x1F, 0x28, 0x66, 0x11, 1, 0, 1, 0, 0x02});  // bit image without its 01
    EXPECT_EQ(unit.view->DecodeErrors(), 7u);
    Font(1);
    Text("OK");
    EXPECT_EQ(unit.view->TextAt(0, 0), "OK");
    EXPECT_EQ(unit.view->LogTotal(), 34u);
}

TEST_F(DisplayModel, BitImagesBrightnessReverseAndInit)
{
    // A 3-dot image, two rows, at x 5 of window 0.
    Send({0x1F, 0x24, 5, 0, 0, 0});
    Send({0x1F, 0x28, 0x66, 0x11, 3, 0, 2, 0, 0x01});
    Send({0x81, 0x01, 0x00, 0x00, 0xFF, 0x10});
    EXPECT_EQ(unit.view->ImageAt(0, 5, 3), (std::vector<uint8_t>{0x81, 0x00, 0xFF}));
    EXPECT_EQ(unit.view->ImageAt(1, 5, 3), (std::vector<uint8_t>{0x01, 0x00, 0x10}));
    EXPECT_EQ(unit.view->RowText(0), " #" + std::string(22, ' '));  // 5 blank dots, then the image

    Send({0x1F, 0x28, 0x61, 0x10, 0x02, 0x00, 3, 0, 1});  // a scroll action
    EXPECT_EQ(unit.view->ScrollOffset(), 3);
    Send({0x1F, 0x58, 3, 0x1F, 0x72, 0x01, 0x1F, 0x73, 2, 0x1F, 0x03});
    EXPECT_EQ(unit.view->Brightness(), 3);
    EXPECT_TRUE(unit.view->Reverse());
    EXPECT_TRUE(unit.view->HorizontalScrollMode());

    Send({0x1B, 0x40});
    EXPECT_EQ(unit.view->InitCount(), 1u);
    EXPECT_EQ(unit.view->ImageAt(0, 5, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(unit.view->ScrollOffset(), 0);
    EXPECT_FALSE(unit.view->Reverse());
    EXPECT_EQ(unit.view->DecodeErrors(), 0u);
}

// A scroll action shifts the display memory itself, 2 bytes (one column) per step, wrapping at
// 512: what a clear and a new drawing put at x afterwards shows at x.
TEST_F(DisplayModel, AScrollActionRotatesTheMemoryAndLaterDrawingLandsWhereItIsDrawn)
{
    auto scroll = [&](int steps) { Send({0x1F, 0x28, 0x61, 0x10, 0x02, 0x00, steps & 0xFF, steps >> 8, 1}); };
    Font(0);
    Text("AB");
    Send({0x1F, 0x24, 20, 0, 0, 0});
    Send({0x1F, 0x28, 0x66, 0x11, 3, 0, 2, 0, 0x01});
    Send({0x81, 0x01, 0x00, 0x00, 0xFF, 0x10});

    scroll(6);  // one 6-dot cell: "A" wraps round to the end of the memory
    EXPECT_EQ(unit.view->TextAt(0, 0), "B");
    EXPECT_EQ(unit.view->TextAt(0, 506), "A");
    EXPECT_EQ(unit.view->Cell(0, 511).kind, DisplayCell::kCharTail);
    EXPECT_EQ(unit.view->ImageAt(0, 14, 3), (std::vector<uint8_t>{0x81, 0x00, 0xFF}));
    EXPECT_EQ(unit.view->ImageAt(1, 14, 3), (std::vector<uint8_t>{0x01, 0x00, 0x10}));
    EXPECT_EQ(unit.view->ImageAt(0, 20, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(unit.view->RowText(0).substr(0, 3), "B #");
    EXPECT_EQ(unit.view->ScrollOffset(), 6);

    scroll(512 + 506);  // once round and back to where it started
    EXPECT_EQ(unit.view->TextAt(0, 0), "AB");
    EXPECT_EQ(unit.view->ImageAt(0, 20, 3), (std::vector<uint8_t>{0x81, 0x00, 0xFF}));
    EXPECT_EQ(unit.view->ScrollOffset(), 0);

    scroll(3);
    Select(0);
    Send({0x0C});
    Text("OK");
    EXPECT_EQ(unit.view->RowText(0), "OK" + std::string(21, ' '));
    EXPECT_EQ(unit.view->TextAt(0, 0), "OK");
    EXPECT_EQ(unit.view->DecodeErrors(), 0u);
}

TEST_F(DisplayModel, TheBusyFaultHoldsTheFlagForNReads)
{
    unit.view->SetBusyReads(2);
    EXPECT_EQ(plat::Load8(port), 0x80);
    EXPECT_EQ(plat::Load8(port), 0x80);
    EXPECT_EQ(plat::Load8(port), 0x00);
    EXPECT_EQ(unit.view->PortReads(), 3u);
    EXPECT_EQ(unit.view->BusyReads(), 0u);
}

}  // namespace
