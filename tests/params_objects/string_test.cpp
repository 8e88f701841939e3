/*
 * Checks CParam_String, a text parameter edited in a buffer. A cursor steps characters through a
 * fixed 64-character order, and '-' placeholders are appended at the end and trimmed away. A third
 * placeholder in a row ends the text. The buffer goes to and from the configuration and is reset
 * from the descriptor's factory value. A parameter whose value is an integer yields empty text.
 * The last test drives CParam_32CharString as a wrapping integer that reports type 8.
 */
#include <gtest/gtest.h>

#include <string>

#include "objects_fixture.h"
#include "params/param_descriptor.h"
#include "params/param_string.h"

namespace {

// Copies the edit buffer out through GetEditBuffer so that tests can compare whole strings or
// index single characters.
std::string Buffer(const CParam_String& p)
{
    std::string s;
    p.GetEditBuffer(s);
    return s;
}

// The cycle order of the character editor. Index i % 64 wraps from 'z' back to '-'.
const std::string kAlphabet = "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

TEST_F(ParamObjects, TheEditorCyclesThrough64Characters)
{
    // Guards the i % 64 arithmetic in the loops below.
    ASSERT_EQ(kAlphabet.size(), 64u);
    CParam_String name(0x32050000, &access, 0);
    name.SetEditBuffer("-");
    // Sixty-four steps from '-' must visit every character once and end on '-' again.
    for (size_t i = 1; i <= 64; ++i) {
        ASSERT_EQ(name.NextCharacter(0), 1);
        EXPECT_EQ(Buffer(name)[0], kAlphabet[i % 64]) << i;
    }
    for (size_t i = 1; i <= 64; ++i) {
        ASSERT_EQ(name.PreviousCharacter(0), 1);
        EXPECT_EQ(Buffer(name)[0], kAlphabet[(64 - i) % 64]) << i;
    }

    // Characters outside the order move to their neighbour in byte order. '_' lies between 'Z' and
    // 'a', so it goes up to 'a' and down to 'Z'. ' ' lies below '-', so it goes up to '-' and down
    // wraps to 'z'. '\xff' ends on '-' and 'z' whether char is signed or unsigned.
    const struct {
        char from;
        char up;
        char down;
    } edges[] = {
        {'9', 'A', '8'}, {'A', 'B', '9'}, {'Z', 'a', 'Y'}, {'a', 'b', 'Z'}, {'0', '1', '.'},
        {' ', '-', 'z'}, {'_', 'a', 'Z'}, {'-', '.', 'z'}, {'z', '-', 'y'}, {'\xff', '-', 'z'},
    };
    for (const auto& e : edges) {
        name.SetEditBuffer(std::string(1, e.from));
        name.NextCharacter(0);
        // Printing int(e.from) shows the byte value, which keeps '\xff' and ' ' readable in a
        // failure message.
        EXPECT_EQ(Buffer(name)[0], e.up) << int(e.from);
        name.SetEditBuffer(std::string(1, e.from));
        name.PreviousCharacter(0);
        EXPECT_EQ(Buffer(name)[0], e.down) << int(e.from);
    }
}

TEST_F(ParamObjects, CursorPositionsOutsideTheBufferChangeNothing)
{
    CParam_String name(0x32050000, &access, 0);
    name.SetEditBuffer("ABC");
    // Positions before the buffer, one past its end and far beyond it all return 0 from both
    // calls.
    for (int position : {-1, 3, 100}) {
        EXPECT_EQ(name.NextCharacter(position), 0);
        EXPECT_EQ(name.PreviousCharacter(position), 0);
    }
    EXPECT_EQ(name.ExtendAtCursor(-1), 0);
    EXPECT_EQ(Buffer(name), "ABC");
    name.SetEditBuffer("");
    // An empty buffer has no character at position 0, so the call refuses and the buffer stays
    // empty.
    EXPECT_EQ(name.NextCharacter(0), 0);
    EXPECT_EQ(Buffer(name), "");
}

TEST_F(ParamObjects, PlaceholdersAtTheEndOfTheText)
{
    CParam_String name(0x32050000, &access, 0);
    name.SetEditBuffer("ABC");
    // Position 1 is inside "ABC", so nothing is appended.
    EXPECT_EQ(name.ExtendAtCursor(1), 0);
    EXPECT_EQ(Buffer(name), "ABC");
    EXPECT_EQ(name.ExtendAtCursor(3), 1);
    EXPECT_EQ(Buffer(name), "ABC-");
    EXPECT_EQ(name.ExtendAtCursor(4), 1);
    EXPECT_EQ(Buffer(name), "ABC--");
    // The third placeholder in a row makes the call return 3 and removes the trailing
    // placeholders.
    EXPECT_EQ(name.ExtendAtCursor(5), 3);  // ABC--- ends the text
    EXPECT_EQ(Buffer(name), "ABC");

    // GetEditState gives 3 when the text is empty, all placeholders, or ends in three of them.
    // Trimming removes only trailing placeholders, so "A-B" stays unchanged. A text made only of
    // placeholders keeps a single '-'.
    const struct {
        const char* text;
        const char* trimmed;
        int state;
    } cases[] = {
        {"AB--", "AB", 1}, {"---", "-", 3},  {"", "-", 3},      {"-", "-", 3},
        {"A--", "A", 1},   {"A---", "A", 3}, {"A-B", "A-B", 1},
    };
    for (const auto& c : cases) {
        name.SetEditBuffer(c.text);
        EXPECT_EQ(name.GetEditState(), c.state) << c.text;
        name.TrimPlaceholders();
        EXPECT_EQ(Buffer(name), c.trimmed) << c.text;
    }
}

TEST_F(ParamObjects, TextsReadWriteAndFactory)
{
    // The last constructor argument comes back from GetUserData.
    CParam_String name(0x32050000, &access, 3);
    EXPECT_EQ(name.GetMinLength(), 0);
    EXPECT_EQ(name.GetMaxLength(), 20);
    EXPECT_EQ(name.GetUserData(), 3);
    name.SetEditBuffer("EDIT--");
    EXPECT_EQ(name.WriteValueToConfig(), 1);
    std::string stored;
    access.GetConfigParam(0x32050000, stored);
    // The write stores the buffer as it stands, so trimming must happen before it if placeholders
    // should not be saved.
    EXPECT_EQ(stored, "EDIT--");  // placeholders included
    EXPECT_EQ(manager.IsSavePending(), 1);

    name.SetEditBuffer("");
    EXPECT_EQ(name.ReadValueFromConfig(), 1);
    EXPECT_EQ(Buffer(name), "EDIT--");

    std::string factory;
    // The expected factory text is taken from the descriptor through StringValue, so it follows
    // the descriptor rather than a copy in the test.
    dynamic_cast<const StringValue*>(GetParamFactoryValue(0x32050000))->GetValue(factory);
    name.ResetToFactory();
    EXPECT_EQ(Buffer(name), factory);
    CParam_String groups(0x50030000, &access, 0);
    groups.ResetToFactory();
    EXPECT_EQ(Buffer(groups), "KX9");
    EXPECT_EQ(groups.GetMaxLength(), 256);

    // A text parameter has no integer value, and GetValue throws a const char*.
    EXPECT_THROW(name.GetValue(), const char*);

    // A parameter whose factory value is not a text gives the empty text.
    CParam_String notText(0x02010000, &access, 0);
    notText.SetEditBuffer("X");
    notText.ResetToFactory();
    EXPECT_EQ(Buffer(notText), "");
    notText.SetEditBuffer("X");
    // The read still reports success.
    EXPECT_EQ(notText.ReadValueFromConfig(), 1);  // an integer value yields no text
    EXPECT_EQ(Buffer(notText), "");
}

TEST(TextsWithoutConfiguration, ReadAnEmptyBuffer)
{
    // Per the suite's name, the manager here has no configuration, and the read succeeds with an
    // empty buffer.
    BareManager manager;
    CConfigAccess_KX9 access(&manager);
    CParam_String name(0x32050000, &access, 0);
    name.SetEditBuffer("OLD");
    EXPECT_EQ(name.ReadValueFromConfig(), 1);
    EXPECT_EQ(Buffer(name), "");
}

TEST_F(ParamObjects, WrappingIntegerOfKind8)
{
    CParam_32CharString p(0x02010000, &access);  // range 0..4
    EXPECT_EQ(p.GetParamType(), 8);
    EXPECT_EQ(p.SetValue(4), 1);
    // An out-of-range value is refused with 0, and the object keeps its previous value.
    EXPECT_EQ(p.SetValue(9), 0);
    EXPECT_EQ(p.GetValue(), 4u);  // kept, not the default
    // Increment from the top of the range 0..4 wraps to 0, and Decrement from 0 wraps back to 4.
    p.Increment();
    EXPECT_EQ(p.GetValue(), 0u);
    p.Decrement();
    EXPECT_EQ(p.GetValue(), 4u);
    access.SetConfigParam(0x02010000, 7);
    ::testing::internal::CaptureStderr();
    // Reading the out-of-range 7 fails, and the object keeps 4.
    EXPECT_EQ(p.ReadValueFromConfig(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // this kind reports nothing
    EXPECT_EQ(p.GetValue(), 4u);
}

}  // namespace
