// Editing a text in place: the cursor walk, the alphabet, held adjust buttons, the MAC address and
// a text shortened while its edit was kept.
#include "tests/panel_states/panel_fixture.h"

#include "child/kx9/panel/string_edit_cursor.h"
#include "params/param_string.h"

namespace {

using FeelStringTest = kx9test::PanelTest;

std::string Text(CParam_KX9* p)
{
    std::string out;
    static_cast<CParam_String*>(p)->GetEditBuffer(out);
    return out;
}

TEST_F(FeelStringTest, TheAbWalk)
{
    access->SetConfigParam(eParamID_SysName, std::string("ab"));
    Go(78);
    struct Step {
        int event;
        int state;
        const char* text;  // the configuration's text afterwards
        int cursor;
    };
    const Step walk[] = {
        {kEvAdjustUpPress, 78, "ab", 0},  // starts editing, changes nothing
        {kEvAdjustUpPress, 78, "bb", 0},
        {kEvSelectNextPress, 78, "bb", 1},
        {kEvSelectNextPress, 78, "bb-", 2},
        {kEvSelectNextPress, 78, "bb--", 3},
        {kEvSelectNextPress, 79, "bb", CFeel_KX9_String::kNotEditing},
    };
    for (const Step& s : walk) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(Event(s.event), s.state);
        std::string text;
        access->GetConfigParam(eParamID_SysName, text);
        EXPECT_EQ(text, s.text);
        EXPECT_EQ(machine->GetStringFeel()->GetCursor(), s.cursor);
        EXPECT_EQ(editingCode, 6);
    }
    // Left past the first character leaves to the item before.
    Go(78);
    Event(kEvAdjustUpPress);
    EXPECT_EQ(Event(kEvSelectPrevPress), 77);
}

TEST_F(FeelStringTest, AlphabetWrapsAndHeldAdjustSpeedsUp)
{
    access->SetConfigParam(eParamID_SysName, std::string("z0"));
    Go(78);
    Event(kEvAdjustUpPress);
    Event(kEvAdjustUpPress);
    EXPECT_EQ(Text(Param()), "-0");
    Event(kEvAdjustDownPress);
    EXPECT_EQ(Text(Param()), "z0");
    Event(kEvAdjustUpRelease);
    Event(kEvSelectNextPress);
    Event(kEvAdjustDownPress);
    EXPECT_EQ(Text(Param()), "z.");

    // From 'a': the press and 200 held events change it 1 + 6 + 6 + 55 times.
    access->SetConfigParam(eParamID_SysName, std::string("a"));
    Go(79);
    Go(78);
    Event(kEvAdjustUpPress);  // the kept cursor was past this shorter text: this starts the edit
    Event(kEvAdjustUpRelease);
    ASSERT_EQ(Text(Param()), "a");
    const std::string alphabet = "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    Event(kEvAdjustUpPress);
    for (int i = 1; i <= 200; ++i) {
        Event(kEvAdjustUpHeld);
        if (i == 60) {
            EXPECT_EQ(Text(Param()), std::string(1, alphabet[(38 + 7) % 64]));
        }
    }
    EXPECT_EQ(Text(Param()), std::string(1, alphabet[(38 + 68) % 64]));
    Event(kEvAdjustUpRelease);
    EXPECT_EQ(refresh, 0);
    for (int i = 0; i < 10; ++i)
        Event(kEvAdjustUpHeld);  // the period is back to 10
    EXPECT_EQ(Text(Param()), std::string(1, alphabet[(38 + 69) % 64]));
}

TEST_F(FeelStringTest, MacAddressIsNavigationOnly)
{
    access->SetConfigParam(eParamID_SysName, std::string("abc"));
    Go(78);
    Event(kEvAdjustUpPress);
    Event(kEvSelectNextPress);  // the edit is kept at position 1
    Go(79);
    std::string mac;
    access->GetConfigParam(eParamID_MACAddress, mac);
    CStringEditCursor shared;
    const int sharedBefore = shared.GetCursor();
    for (int ev : {kEvAdjustUpPress, kEvAdjustUpHeld, kEvAdjustDownPress})
        EXPECT_EQ(Event(ev), 79);
    EXPECT_EQ(shared.GetCursor(), sharedBefore);
    EXPECT_EQ(Event(kEvSelectNextPress), 80);
    std::string after;
    access->GetConfigParam(eParamID_MACAddress, after);
    EXPECT_EQ(after, mac);
    Go(79);
    EXPECT_EQ(Event(kEvSelectPrevPress), 78);
}

TEST_F(FeelStringTest, TextShortenedMeanwhileEndsTheKeptEdit)
{
    access->SetConfigParam(eParamID_SysName, std::string("abcd"));
    Go(78);
    Event(kEvAdjustUpPress);
    for (int i = 0; i < 3; ++i)
        Event(kEvSelectNextPress);
    ASSERT_EQ(machine->GetStringFeel()->GetCursor(), 3);
    Go(0);                                                        // a status press, say
    access->SetConfigParam(eParamID_SysName, std::string("ab"));  // a remote set
    Go(78);
    EXPECT_EQ(machine->GetStringFeel()->GetCursor(), CFeel_KX9_String::kNotEditing);
    EXPECT_EQ(Event(kEvSelectNextPress), 79);
    std::string text;
    access->GetConfigParam(eParamID_SysName, text);
    EXPECT_EQ(text, "ab");

    // A kept cursor inside the text goes on where it was.
    access->SetConfigParam(eParamID_SysName, std::string("abcd"));
    Go(78);
    Event(kEvAdjustUpPress);
    Event(kEvSelectNextPress);
    Go(0);
    Go(78);
    EXPECT_EQ(machine->GetStringFeel()->GetCursor(), 1);
}

}  // namespace
