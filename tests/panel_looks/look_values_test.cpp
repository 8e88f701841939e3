// Value texts and fonts of every kind, the octet blink, and the string look's cursor cell.
#include "tests/panel_looks/look_fixture.h"

#include "child/kx9/panel/look_string.h"
#include "child/kx9/panel/look_values.h"
#include "child/kx9/panel/string_edit_cursor.h"
#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"
#include "params/param_string.h"

#include <functional>

namespace {

using plat::sim::DisplayCell;

// A parameter object that answers a fixed integer, for values no descriptor range allows.
class FixedParam : public CParam_KX9 {
public:
    // There is no config access behind this parameter. Reads answer 1 and writes answer 0 without
    // touching storage, so GetIntValue always answers the constructor's value, even one no
    // descriptor allows, such as 7 below.
    FixedParam(eParam_t id, int value) : CParam_KX9(id, 2, nullptr, 0), _value(value) {}
    int ReadValueFromConfig() override { return 1; }
    int WriteValueToConfig() override { return 0; }
    int GetIntValue() override { return _value; }

private:
    int _value;
};

// The look is built from the parameter's raw pointer, so both are kept together. Members are
// destroyed in reverse order, so the look goes before the parameter it points at.
struct Made {
    std::unique_ptr<CParam> param;
    std::unique_ptr<CLook_Editing> look;
};

TEST_F(LookTest, ValueTextAndFontByParameterAndValue)
{
    // Stores the value unchecked, then answers the fixture's parameter object for that id.
    auto stored = [this](eParam_t id, int value) {
        Store(id, value);
        return Param(id);
    };
    auto enumLook = [&](eParam_t id, int value) {
        auto p = stored(id, value);
        auto look = std::make_unique<CLook_Enum>(p.get());
        return Made{std::move(p), std::move(look)};
    };
    auto signedLook = [&](eParam_t id, int value) {
        auto p = stored(id, value);
        auto look = std::make_unique<CLook_Signed>(p.get());
        return Made{std::move(p), std::move(look)};
    };
    // Builds the parameter with its divisor and takes the unit from GetParamUnit. The shown value
    // is value/divisor, with decimals chosen by the divisor: 100/100 gives "1.00 ", 125/1000 gives
    // "0.1250 ", and divisor 7 falls to %#10f, giving "  1.428571 ". With no unit, a trailing
    // space remains.
    auto doubleLook = [&](eParam_t id, int value, int divisor) {
        auto p = std::make_unique<CParam_Signed_Double>(id, &access, divisor, 1);
        p->SetValue(value);
        auto look = std::make_unique<CLook_Signed_Double>(p.get(), GetParamUnit(id));
        return Made{std::move(p), std::move(look)};
    };
    // The first octet is the high byte, so 0x0A000001 reads " 10.  0.  0.  1". Each octet is
    // right-aligned in three characters with a dot between.
    auto octetsLook = [&](eParam_t id, uint32_t value) {
        auto p = std::make_unique<CParam_Octets>(id, &access);
        p->SetValue(value);
        auto look = std::make_unique<CLook_Octets>(p.get());
        return Made{std::move(p), std::move(look)};
    };
    // Audio levels count half-dB steps: 1 gives "+0.5dB" and 36 gives "+18.0dB". Zero alone shows
    // "+0dB", with no decimal. The big flag must match the font, the magnification and IsBig.
    const struct {
        const char* what;
        std::function<Made()> make;
        std::string text;
        bool big;
    } cases[] = {
        {"audio level 0", [&] { return signedLook(0x14010000, 0); }, "+0dB", true},
        {"audio level 1", [&] { return signedLook(0x14020000, 1); }, "+0.5dB", true},
        {"audio level -1", [&] { return signedLook(0x14030000, -1); }, "-0.5dB", true},
        {"audio level 2", [&] { return signedLook(0x14040000, 2); }, "+1.0dB", true},
        {"audio level 3", [&] { return signedLook(0x14050000, 3); }, "+1.5dB", true},
        {"audio level 36", [&] { return signedLook(0x14060000, 36); }, "+18.0dB", true},
        {"audio level -36", [&] { return signedLook(0x14080000, -36); }, "-18.0dB", true},
        {"serial number",
         [&] {
             // A read-only signed value of -42 shows as its magnitude, zero-padded to four digits
             // behind a fixed prefix, with a trailing space.
             auto p = std::make_unique<CParam_Signed_Readonly>(0x50010000, &access);
             p->SetValue(-42);
             auto look = std::make_unique<CLook_Signed>(p.get());
             return Made{std::move(p), std::move(look)};
         },
         "ENG0042 ", true},
        {"signed", [&] { return signedLook(0x04020000, -16); }, "-16", true},
        {"percentage",
         [&] {
             auto p = stored(0x09010000, 50);
             auto look = std::make_unique<CLook_Percentage>(p.get());
             return Made{std::move(p), std::move(look)};
         },
         "50 %", true},
        {"divisor 100, no unit", [&] { return doubleLook(0x0A020000, 100, 100); }, "1.00 ", true},
        {"divisor 10, IRE", [&] { return doubleLook(0x0A030000, -75, 10); }, "-7.5 IRE", true},
        {"divisor 1, degrees", [&] { return doubleLook(0x0A040000, 0, 1); }, "0 degrees", true},
        {"divisor 1000", [&] { return doubleLook(0x0A050000, 125, 1000); }, "0.1250 ", true},
        {"divisor 7: %#10f", [&] { return doubleLook(0x0A050000, 10, 7); }, "  1.428571 ", true},
        {"address", [&] { return octetsLook(0x32020300, 0x0A000001); }, " 10.  0.  0.  1", false},
        {"address 192.168.0.2", [&] { return octetsLook(0x32020300, 0xC0A80002); }, "192.168.  0.  2", false},
        {"DHCP address 0", [&] { return octetsLook(0x32020200, 0); }, "No DHCP Server", false},
        {"enumeration: big", [&] { return enumLook(0x02010000, 1); }, "SDI 2", true},
        {"register: normal", [&] { return enumLook(0x5B000000, 0); }, "UP=Recall, DWN=Store", false},
        {"enumeration without that text",
         [&] {
             // Value 1 has no text in this enumeration, so the look shows "Invalid (1)" instead of
             // failing.
             auto p = std::make_unique<CParam_Enum>(0x08030000, &access);  // 0 to 1, one text
             p->SetValue(1);
             auto look = std::make_unique<CLook_Enum>(p.get());
             return Made{std::move(p), std::move(look)};
         },
         "Invalid (1)", true},
        {"Factory Settings: normal",
         [&] {
             // This enumeration is shown in the normal font, not the big one.
             auto p = std::make_unique<CParam_Enum>(0x63000000, &access);
             p->SetValue(1);
             auto look = std::make_unique<CLook_Enum>(p.get());
             return Made{std::move(p), std::move(look)};
         },
         "same as FAC", false},
        {"value past the row's texts",
         [&] {
             // Bypasses the enumeration's range: 7 lies past row 0x02010000's texts and shows as
             // "Invalid (7)".
             auto p = std::make_unique<FixedParam>(0x02010000, 7);
             auto look = std::make_unique<CLook_Enum>(p.get());
             return Made{std::move(p), std::move(look)};
         },
         "Invalid (7)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Made m = c.make();
        m.look->Refresh();
        EXPECT_EQ(View().WindowText(3), c.text);
        // Big values use font 2 at double width (magX 2); normal ones use font 1 at single width.
        const DisplayCell first = View().Cell(1, 0);
        EXPECT_EQ(first.font, c.big ? 2 : 1);
        EXPECT_EQ(first.magX, c.big ? 2 : 1);
        EXPECT_EQ(m.look->IsBig(), c.big);
    }
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST_F(LookTest, OctetBlinkHidesAndRedrawsOnlyTheSelectedOctet)
{
    CParam_Octets p(0x32020300, &access);
    p.SetValue(0x0A000001);
    CLook_Octets look(&p);
    look.Refresh();
    // Code 2 selects the second octet. At 7 dots per character and 4 characters per octet with its
    // dot, it starts at x 28 and spans 3 characters, or 21 dots.
    look.SetEditing(2);

    unit.Mark();
    look.BlinkToggle();  // hide octet 2: the 21 dots at x 28 of row 1
    EXPECT_EQ(unit.Sent(), "1F 28 77 02 04 01 1C 00 01 00 15 00 01 00 1F 28 77 01 04 0C");
    // Apart from the hidden octet, only cells from x 105 are blank: 15 characters times 7 dots end
    // there.
    for (int x = 0; x < 140; ++x)
        EXPECT_EQ(View().Cell(1, x).kind == DisplayCell::kBlank, (x >= 28 && x < 49) || x >= 105) << x;
    unit.Mark();
    look.BlinkToggle();  // show it again
    // Showing again sends only the selected octet's region and text, not the whole address.
    EXPECT_EQ(unit.Sent(), "1F 28 77 02 04 01 1C 00 01 00 15 00 01 00 1F 28 77 01 04 1F 28 67 03 01 20 20 30");
    EXPECT_EQ(View().WindowText(3), " 10.  0.  0.  1");

    // Code 5 hides the whole address; code 0 hides nothing.
    look.SetEditing(5);
    look.BlinkToggle();
    EXPECT_EQ(View().WindowText(3), "");
    look.BlinkToggle();
    EXPECT_EQ(View().WindowText(3), " 10.  0.  0.  1");
    look.SetEditing(0);
    look.BlinkToggle();
    EXPECT_EQ(View().WindowText(3), " 10.  0.  0.  1");

    // DHCP Address 0 never blinks.
    CParam_Octets dhcp(0x32020200, &access);
    CLook_Octets dhcpLook(&dhcp);
    dhcpLook.Refresh();
    dhcpLook.SetEditing(2);
    unit.Mark();
    dhcpLook.BlinkToggle();
    dhcpLook.BlinkToggle();
    // Both toggles send no bytes at all, and the text stays.
    EXPECT_EQ(unit.Sent(), "");
    EXPECT_EQ(View().WindowText(3), "No DHCP Server");
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST_F(LookTest, StringLookBlinksTheCharacterUnderTheSharedCursor)
{
    // The string reaches the parameter only through ReadValueFromConfig, which loads what was
    // stored.
    access.SetConfigParam(0x32050000, std::string("ab"));
    CParam_String p(0x32050000, &access, 0);
    p.ReadValueFromConfig();
    CLook_String look(&p);
    // The cursor is never handed to the look, yet the look follows the SetCursor calls below, so
    // the two share the cursor position.
    CStringEditCursor cursor;
    look.Refresh();
    EXPECT_EQ(View().WindowText(3), "ab");

    // Cursor 1 is the second character, whose 7-dot cell starts at x 7.
    cursor.SetCursor(1);
    look.BlinkToggle();  // hide: the 7-dot cell at x 7
    EXPECT_EQ(View().WindowText(3), "a");
    look.BlinkToggle();
    EXPECT_EQ(View().WindowText(3), "ab");
    // The blink window, window 4, sits at the cursor cell's x.
    EXPECT_EQ(View().Window(4).x, 7);

    // An edit that moved the cursor hides the new cell at once.
    cursor.SetCursor(0);
    // With a move flagged, SetEditing hides the new cell at once: x 0 is blank and "b" at x 7 is
    // drawn again.
    cursor.SetMoved(1);
    look.SetEditing(6);
    EXPECT_EQ(View().Cell(1, 0).kind, DisplayCell::kBlank);
    EXPECT_EQ(View().TextAt(1, 7), "b");

    // A cursor past the text (a remote set shortened it) shows a blank cell.
    cursor.SetMoved(0);
    // Cursor 5 is past "ab", at x 35. Showing writes a space there, so window 3 gains trailing
    // spaces.
    cursor.SetCursor(5);
    look.SetEditing(6);
    look.BlinkToggle();
    unit.Mark();
    look.BlinkToggle();
    EXPECT_EQ(unit.Sent(), "1F 28 77 02 04 01 23 00 01 00 07 00 01 00 1F 28 77 01 04 1F 28 67 03 01 20");
    EXPECT_EQ(View().Cell(1, 35).ch, ' ');
    EXPECT_EQ(View().WindowText(3), "ab     ");

    // No character edited: the whole row; hiding clears nothing, showing writes the whole text.
    cursor.SetCursor(CStringEditCursor::kNotEditing);
    // Without an edited character, window 4 spans the full 140 dots of the row, which is 20 cells
    // of 7.
    look.BlinkToggle();
    look.BlinkToggle();
    EXPECT_EQ(View().Window(4).width, 140);
    EXPECT_EQ(View().WindowText(3), "ab     ");
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

}  // namespace
