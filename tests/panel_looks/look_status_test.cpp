// The status look: the input/output page and its partial redraws, the mode switch, the logo strip
// and the system-name page and screen saver.
#include "tests/panel_looks/look_fixture.h"

#include "child/kx9/display/logo.h"
#include "child/kx9/panel/look_status.h"
#include "params/param_numeric.h"
#include "platform/netcfg.h"
#include "platform/paths.h"

#include <fstream>

namespace {

using plat::sim::DisplayCell;

// The status mode, any value.
class ModeParam : public CStatusModeParam {
public:
    // GetValue is overridden to answer the public mode field, so a test picks the look's mode by
    // assigning that field, with no trip through the configuration and with no range check, which
    // lets the tests below feed the out-of-range mode 6.
    explicit ModeParam(CConfigAccess_KX9* access) : CStatusModeParam(0x00000000, access) {}
    int GetValue() override { return mode; }
    int mode = 0;
};

class StatusLook : public LookTest {
protected:
    // Writes straight into the manager's active configuration object, so the values take effect at
    // the next Refresh without any range check.
    void Unit(int input, int reference, int hwIndex)
    {
        manager.active->input = input;
        manager.active->reference = reference;
        manager.active->hwOutputFormat = hwIndex;
    }
    ModeParam status{&access};
};

TEST_F(StatusLook, IOPageDrawsEveryLineFirstAndThenOnlyWhatChanged)
{
    Store(0x01010000, 8);  // Output Format HD 720p 59.94
    Unit(3, 0, 6);
    CLook_Status look(&status);
    // The first Refresh of a new look draws every line. Here input 3 and hardware index 6 give the
    // 1080i and 720p lines, with output setting 8 stored above.
    look.Refresh();
    EXPECT_EQ(View().WindowText(1), "IN  1080i 59.94");
    EXPECT_EQ(View().WindowText(2), "OUT 720p 59.94");
    EXPECT_EQ(View().WindowText(3), "SDI 1");
    EXPECT_EQ(View().WindowText(4), "AES");
    // The first cell uses font 2 and the cell at x 105 uses font 1, so one line mixes two fonts.
    EXPECT_EQ(View().Cell(0, 0).font, 2);
    EXPECT_EQ(View().Cell(0, 105).font, 1);

    // Mark starts a fresh capture, so Sent answers only the bytes that the following Refresh sent
    // to the unit.
    unit.Mark();
    look.Refresh();
    // Even with nothing changed, a Refresh sends this short fixed sequence. It is the baseline
    // that the reference change below must match.
    EXPECT_EQ(unit.Sent(), "1F 28 67 03 01");
    manager.active->reference = 4;  // a reference change alone redraws nothing
    unit.Mark();
    look.Refresh();
    EXPECT_EQ(unit.Sent(), "1F 28 67 03 01");

    Store(0x02010000, 3);  // S-Video: only window 3
    unit.Mark();
    look.Refresh();
    EXPECT_EQ(View().WindowText(3), "S-Vid");
    // The whole byte string is compared, so a redraw of any window other than 3, or a different
    // order of steps, fails the test.
    EXPECT_EQ(unit.Sent(),
              "1F 28 77 02 01 01 00 00 00 00 62 00 01 00 1F 28 77 02 03 01 69 00 00 00 23 00 01 00 "
              "1F 28 77 02 02 01 00 00 01 00 62 00 01 00 1F 28 77 02 04 01 69 00 01 00 23 00 01 00 "
              "1F 28 67 03 02 1F 28 67 03 01 1F 28 77 01 03 0C 53 2D 56 69 64");
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

// Each row stores the output setting and the video and audio selections and sets the unit's input,
// reference and hardware index, then expects all four window texts. The rows cover missing
// signals, negative values and values past the name tables. For example, index 10 gives "Not
// initialized" while index 11 falls back to "No string!", and audio 6 gives "No st".
TEST_F(StatusLook, IOPageNamesAndTheirBounds)
{
    const struct {
        const char* what;
        int setting, input, reference, hwIndex, video, audio;
        const char* in;
        const char* out;
        const char* videoText;
        const char* audioText;
    } cases[] = {
        {"follow input, no input: whatever the index", 0, 0, 2, 3, 1, 5, "IN  No Input", "OUT No Input", "SDI 2",
         "Map"},
        {"follow input, unsupported input", 0, 1, 2, 7, 2, 1, "IN  Error", "OUT No Input", "Cmpst", "Anlog"},
        {"follow ref, no reference", 1, 2, 1, 0, 4, 3, "IN  1080i 60", "OUT No Ref", "Cmpnt", "SDI 2"},
        {"code 12 and index 10", 4, 12, 0, 10, 0, 2, "IN  No string!", "OUT Not initialized", "SDI 1", "SDI 1"},
        {"negative code, index and inputs", 4, -1, 0, -1, -1, -3, "IN  No string!", "OUT No string!", "No st", "No st"},
        {"index past the table", 4, 11, 0, 11, 0, 6, "IN  625i 50", "OUT No string!", "SDI 1", "No st"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(0x01010000, c.setting);
        Store(0x02010000, c.video);
        Store(0x02020000, c.audio);
        Unit(c.input, c.reference, c.hwIndex);
        // A fresh look for each row, so every Refresh draws the whole page instead of only the
        // lines that differ from the previous row.
        CLook_Status look(&status);
        look.Refresh();
        EXPECT_EQ(View().WindowText(1), c.in);
        // The expected text is cut to its first 20 characters. The longest here, "OUT Not
        // initialized", has 19, so the cut leaves every row whole.
        EXPECT_EQ(View().WindowText(2), std::string(c.out).substr(0, 20));
        EXPECT_EQ(View().WindowText(3), c.videoText);
        EXPECT_EQ(View().WindowText(4), c.audioText);
    }
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST_F(StatusLook, AModeOutOfRangeDrawsTheIOPageAndAModeChangeClearsTheDisplay)
{
    Unit(2, 0, 0);
    CLook_Status look(&status);
    status.mode = 6;
    look.Refresh();
    EXPECT_EQ(View().WindowText(1), "IN  1080i 60");
    // GetLastMode keeps the raw 6 rather than the page it fell back to, so the switch to 4 below
    // counts as a mode change.
    EXPECT_EQ(look.GetLastMode(), 6);
    status.mode = 4;  // the logo page
    look.Refresh();
    EXPECT_EQ(View().TextAt(0, 0), "");
    EXPECT_EQ(View().ImageAt(0, 0, 1)[0], LogoBitmap()[0]);
    status.mode = 0;  // back: cleared, reset and drawn whole
    look.Refresh();
    EXPECT_EQ(View().WindowText(1), "IN  1080i 60");
    // Column 100 held logo data while mode 4 was shown. A 0 there shows that the change back
    // cleared the image memory before the page was drawn again.
    EXPECT_EQ(View().ImageAt(0, 100, 1)[0], 0);
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

// ShowScreenSaver(0) writes the logo three times, at x 0, 170 and 340, on both rows. The bitmap
// holds two bytes per column, row 0 then row 1, hence index 2*x+row.
TEST_F(StatusLook, TheLogoStripFillsTheMemoryAndScrollsOneColumnAtATime)
{
    CLook_Status look(&status);
    look.ShowScreenSaver(0);
    for (int start : {0, 170, 340}) {
        for (int row = 0; row < 2; ++row) {
            const std::vector<uint8_t> image = View().ImageAt(row, start, kLogoWidth);
            for (int x = 0; x < kLogoWidth; ++x)
                ASSERT_EQ(image[x], LogoBitmap()[2 * x + row]) << start << " " << x;
        }
    }
    // Cells after each copy are still image cells, and 32 columns of row 1 from 480 are all zero,
    // so the gaps hold zero image data rather than text or blank cells.
    for (int gap : {140, 310, 480})
        EXPECT_EQ(View().Cell(0, gap).kind, DisplayCell::kImage);
    EXPECT_EQ(View().ImageAt(1, 480, 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(View().Window(0).cursorX, 0);
    // Each call moves the view one column left. After two calls, columns 0 and 1 of the first copy
    // read back at 510 and 511, so the memory wraps after column 511.
    look.ScrollLogo();
    look.ScrollLogo();
    // The memory moved two columns to the left; the first two logo columns wrapped round to 510.
    for (int row = 0; row < 2; ++row) {
        const std::vector<uint8_t> wrapped = View().ImageAt(row, 510, 2);
        const std::vector<uint8_t> shown = View().ImageAt(row, 0, kLogoWidth - 2);
        // The copy that began at 170 now starts two columns earlier, at 168.
        const std::vector<uint8_t> second = View().ImageAt(row, 168, kLogoWidth);
        for (int x = 0; x < kLogoWidth; ++x) {
            const uint8_t want = LogoBitmap()[2 * x + row];
            ASSERT_EQ(x < 2 ? wrapped[x] : shown[x - 2], want) << row << " " << x;
            ASSERT_EQ(second[x], want) << row << " " << x;
        }
    }
    EXPECT_EQ(View().ScrollOffset(), 2);
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST_F(StatusLook, SystemNamePageAndScreenSaver)
{
    std::ofstream(plat::UnitDir() + "/unit") << "kx9\n";  // the network identity needs a unit
    const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
    // A 30-character name, longer than the 20 characters the page shows, so the checks below see
    // the cut.
    ASSERT_TRUE(plat::SetHostName(name30));
    {
        CLook_Status look(&status);
        status.mode = 5;
        look.Refresh();
        EXPECT_EQ(View().WindowText(1), "System Name");
        EXPECT_EQ(View().WindowText(2), name30.substr(0, 20));
        // Row 1, which holds the name, uses font 0, unlike the status page's fonts 1 and 2.
        EXPECT_EQ(View().Cell(1, 0).font, 0);
        unit.Mark();
        look.Refresh();  // the same name: nothing
        // An equal name sends nothing at all, not even the short sequence the input/output page
        // sends on an unchanged Refresh.
        EXPECT_EQ(unit.Sent(), "");
    }
    {
        CLook_Status look(&status);  // a new look resets the last drawn name
        // The name is drawn four times on row 1, 126 dots apart. Twenty 6-dot characters take 120
        // dots, leaving blank cells at 120 and from 504, while row 0 holds 23 spaces.
        look.ShowScreenSaver(2);
        for (int x : {0, 126, 252, 378})
            EXPECT_EQ(View().TextAt(1, x), name30.substr(0, 20)) << x;
        EXPECT_EQ(View().Cell(1, 120).kind, DisplayCell::kBlank);
        EXPECT_EQ(View().Cell(1, 504).kind, DisplayCell::kBlank);
        EXPECT_EQ(View().RowText(0), std::string(23, ' '));
        unit.Mark();
        look.StepSystemName();  // already drawn: the state machine only scrolls it
        EXPECT_EQ(unit.Sent(), "");
    }
    // An empty name still writes row 1 in full: 85 space characters at x 0, 6, …, 504.
    ASSERT_TRUE(plat::SetHostName(""));
    CLook_Status look(&status);
    look.ShowScreenSaver(2);
    for (int x = 0; x <= 506; x += 6) {
        ASSERT_EQ(View().Cell(1, x).kind, DisplayCell::kChar) << x;
        ASSERT_EQ(View().Cell(1, x).ch, ' ') << x;
    }
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

}  // namespace
