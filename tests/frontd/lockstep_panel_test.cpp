// The front panel end to end with the real frontd in lockstep: buttons pressed with `kx9sim press`,
// frames run with `kx9sim frames`, and what the unit did read back from the display, the network
// settings, the LEDs and the flash counters; a remote set sent by the Python client over the queues.
#include "tests/frontd/lockstep_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using kx9test::RunTool;

class LockstepPanelTest : public LockstepFrontdTest {
protected:
    void SetUp() override
    {
        Start();
        Frames(1);
    }
    static std::string Sim(const std::string& args) { return RunTool(KX9SIM_PATH, args).output; }
    // Row 0 or 1 of the display text, without its frame and trailing blanks.
    static std::string Row(const std::string& shown, int row)
    {
        size_t at = 0;
        for (int i = 0; i < row && at != std::string::npos; ++i)
            at = shown.find('\n', at + 1);
        if (at == std::string::npos || (at = shown.find('|', at)) == std::string::npos)
            return "";
        const size_t end = shown.find("|\n", at + 1);
        std::string text = shown.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    std::string Label() { return Row(Sim("display"), 0); }
    std::string Value() { return Row(Sim("display"), 1); }
    // Presses the button until the menu item with that label is shown; false after a whole lap.
    bool WalkTo(const std::string& label, const std::string& button)
    {
        for (int i = 0; i < 100; ++i)
            if (Row(Press(button, 2), 0) == label)
                return true;
        return false;
    }
    // One line of `kx9sim net`, such as "address 192.168.0.2".
    static std::string Net(const std::string& name)
    {
        const std::string net = Sim("net");
        const size_t at = net.find(name + " ");
        return at == std::string::npos ? "" : net.substr(at, net.find('\n', at) - at);
    }
    // A set sent over the queues by the Python client; frontd takes it on its next frame.
    static void RemoteSet(const std::string& param, const std::string& value)
    {
        const kx9test::ToolResult r = RunTool("/usr/bin/python3", {PYTHON_CLIENT, "set", param, value});
        EXPECT_EQ(r.status, 0) << r.output;
    }
};

TEST_F(LockstepPanelTest, SelectWalksTheMenuRingBothWaysAndAHeldSelectJumpsByGroup)
{
    std::vector<std::string> forward{Row(Press("next", 2), 0)};
    ASSERT_EQ(forward[0], "1.1  Output Format");
    for (int i = 0; i < 100; ++i) {
        const std::string label = Row(Press("next", 2), 0);
        if (label == forward[0])
            break;
        forward.push_back(label);
    }
    ASSERT_EQ(Label(), forward[0]) << "no way back round after " << forward.size() << " items";
    EXPECT_EQ(forward.back(), "99.0 Factory Settings");
    const auto rates = std::find(forward.begin(), forward.end(), "3.3  Frame Rates");
    ASSERT_TRUE(rates != forward.begin() && rates + 1 != forward.end());
    EXPECT_EQ(rates[-1], "3.2  Cmpnt Out Format");
    EXPECT_EQ(rates[1], "3.4  NTSC Standard");
    // The items that a setting switched off makes meaningless are passed by (ProcAmp Off, Audio Input
    // not a map, SNMP disabled, on a fresh unit).
    for (const char* hidden : {"10.2 ProcAmp Gain", "2.11 Audio Map Ch1", "51.2 SNMP Trap Dest 1"})
        EXPECT_EQ(std::count(forward.begin(), forward.end(), hidden), 0) << hidden;

    std::vector<std::string> backward;
    for (size_t i = 0; i < forward.size(); ++i)
        backward.push_back(Row(Press("prev", 2), 0));
    EXPECT_EQ(backward, std::vector<std::string>(forward.rbegin(), forward.rend()));

    // Held for 40 frames (1.3 s): the press moves one item, the repeat after a second one group.
    EXPECT_EQ(Row(Press("next", 40), 0), "2.1  Video Input");
    EXPECT_EQ(Row(Press("prev", 40), 0), "1.1  Output Format");
}

TEST_F(LockstepPanelTest, StatusButtonShowsTheIOPageOrTheAlarmPageThatApplies)
{
    struct Case {
        const char* why;
        std::vector<const char*> unit;  // kx9sim commands that set the unit up
        const char* shown;              // what the display then shows
    };
    const Case cases[] = {
        {"a reference in: no alarm",
         {"input ref 1080i5994"},
         "|IN  No Input        SDI 1|\n|OUT No Input        AES  |"},
        {"genlock on a missing reference",
         {"input ref none"},
         "|IN  No Input  GEN Ref      |\n|OUT No Input  REF No Ref   |"},
        {"a supply voltage out of range", {"input ref 1080i5994", "psu 0x01 0x00"}, "|Power Supply error"},
    };
    Press("next", 2);
    for (const Case& c : cases) {
        for (const char* command : c.unit)
            ASSERT_EQ(RunTool(KX9SIM_PATH, command).status, 0) << command;
        Frames(70);  // the inputs detected and the power monitor read again (every 2 s)
        EXPECT_EQ(Label(), "1.1  Output Format") << c.why;
        EXPECT_NE(Press("status", 2).find(c.shown), std::string::npos) << c.why << "\n" << Sim("display");
        // Select goes back to the menu item left.
        EXPECT_EQ(Row(Press("next", 2), 0), "1.1  Output Format") << c.why;
    }
    // On the IO page itself the status button steps through the status pages and round again.
    ASSERT_EQ(RunTool(KX9SIM_PATH, "psu 0x00 0x00").status, 0);
    Frames(70);
    ASSERT_NE(Press("status", 2).find("|IN  No Input        SDI 1|"), std::string::npos) << Sim("display");
    for (const char* page : {"|IN  No Input  GEN Ref", "|Power OK", "|HD Closed Captioning", "|########",
                             "|System Name", "|IN  No Input        SDI 1|"})
        EXPECT_NE(Press("status", 2).find(page), std::string::npos) << page << "\n" << Sim("display");
}

TEST_F(LockstepPanelTest, RemoteButtonJumpsToRemoteControlAndCyclesIt)
{
    struct Step {
        const char* from;   // the button pressed before the remote button, or ""
        const char* value;  // Remote Control shown after the remote button
        const char* led;    // the remote button's LED
    };
    const Step steps[] = {
        {"", "Local+Remote", "button-21 (remote) odd 3 even 3"},  // the first press only jumps
        {"", "Local Only", "button-21 (remote) odd 15 even 0"},
        {"", "Remote Only", "button-21 (remote) odd 0 even 7"},
        {"", "Local+Remote", "button-21 (remote) odd 3 even 3"},
        {"next", "Local+Remote", "button-21 (remote) odd 3 even 3"},    // from another item: a jump again
        {"status", "Local+Remote", "button-21 (remote) odd 3 even 3"},  // and from a status page
        {"", "Local Only", "button-21 (remote) odd 15 even 0"},
    };
    for (const Step& s : steps) {
        if (*s.from != '\0') {
            EXPECT_NE(Row(Press(s.from, 2), 0), "35.1 Remote Control") << s.from;
        }
        const std::string shown = Press("remote", 2);
        EXPECT_EQ(Row(shown, 0), "35.1 Remote Control") << shown;
        EXPECT_EQ(Row(shown, 1), s.value) << s.from;
        EXPECT_NE(Sim("leds").find(s.led), std::string::npos) << s.value << "\n" << Sim("leds");
    }
}

TEST_F(LockstepPanelTest, RemoteOnlyLeavesThePanelOnlyTheRemoteControlItemToChange)
{
    ASSERT_EQ(RunTool(KX9SIM_PATH, "input ref 1080i5994").status, 0);
    for (int i = 0; i < 3; ++i)
        Press("remote", 2);
    ASSERT_EQ(Value(), "Remote Only");
    EXPECT_EQ(Row(Press("prev", 2), 0), "31.1 UC Line 21");
    EXPECT_EQ(Value(), "Blank");
    Frames(100);  // the Remote Control change saved
    const unsigned long programs = FlashPrograms();

    // Adjust is dropped on every other item: pressed, held or both.
    for (const char* adjust : {"up", "down", "up+down"})
        EXPECT_EQ(Row(Press(adjust, 2), 1), "Blank") << adjust;
    EXPECT_EQ(Row(Press("up", 60), 1), "Blank");
    // Select still moves, and the status button still leads to the status pages.
    EXPECT_EQ(Row(Press("prev", 2), 0), "30.1 Caption Xlator");
    EXPECT_EQ(Row(Press("next", 2), 0), "31.1 UC Line 21");
    EXPECT_NE(Press("status", 2).find("|IN  No Input        SDI 1|"), std::string::npos);
    // On the IO page an adjust press, which would return to the menu, is dropped as well; select is not.
    EXPECT_NE(Press("up", 2).find("|IN  No Input        SDI 1|"), std::string::npos) << Sim("display");
    EXPECT_EQ(Row(Press("next", 2), 0), "31.1 UC Line 21");
    Frames(100);
    EXPECT_EQ(FlashPrograms(), programs);

    // The Remote Control item itself can be changed, which unlocks the panel.
    EXPECT_EQ(Row(Press("remote", 2), 1), "Remote Only");
    EXPECT_EQ(Row(Press("up", 2), 1), "Local+Remote");
    EXPECT_EQ(Row(Press("prev", 2), 0), "31.1 UC Line 21");
    EXPECT_EQ(Row(Press("up", 2), 1), "Pass");
}

TEST_F(LockstepPanelTest, AnIPAddressEditedOnThePanelIsAppliedOnLeavingTheItem)
{
    struct Case {
        const char* what;
        std::vector<const char*> presses;  // on the IP Address item (static copy, fresh: 192.168.0.2)
        const char* shown;                 // the value row before leaving
        const char* leave;                 // the button that leaves the item
        const char* address;               // `kx9sim net` after leaving
    };
    const Case cases[] = {
        {"first octet up, the edit ended at the last position",
         {"up", "up", "next", "next", "next", "next", "up"},
         "193.168.  0.  2",
         "next",
         "address 193.168.0.2"},
        {"select prev on the first octet drops the edit",
         {"up", "up", "prev"},
         "193.168.  0.  2",
         "next",
         "address 193.168.0.2"},
        {"left by the status button in the middle of an edit",
         {"up", "next", "next", "next", "down"},
         "193.168.  0.  1",
         "status",
         "address 193.168.0.1"},
    };
    ASSERT_EQ(Net("address"), "address 192.168.0.2");
    for (const Case& c : cases) {
        ASSERT_TRUE(WalkTo("50.2 IP Address", "prev")) << c.what;
        Frames(100);  // the save that passing the System Name item schedules is done
        const std::string before = Net("address");
        const std::string gateway = Net("gateway");
        std::string shown;
        for (const char* button : c.presses)
            shown = Press(button, 2);
        EXPECT_EQ(Row(shown, 0), "50.2 IP Address") << c.what;
        EXPECT_EQ(Row(shown, 1), c.shown) << c.what;
        // Nothing reaches the network settings or the flash while the item is shown.
        const unsigned long programs = FlashPrograms();
        Frames(100);
        EXPECT_EQ(Net("address"), before) << c.what;
        EXPECT_EQ(FlashPrograms(), programs) << c.what;

        EXPECT_NE(Row(Press(c.leave, 2), 0), "50.2 IP Address") << c.what;
        EXPECT_EQ(Net("address"), c.address) << c.what;
        EXPECT_EQ(Net("gateway"), gateway) << c.what;
        // A changed address is saved to flash at once on leaving; an unchanged one writes nothing.
        EXPECT_EQ(FlashPrograms() > programs, before != c.address) << c.what;
    }
    EXPECT_EQ(Net("broadcast"), "broadcast 193.168.0.255");
}

// A remote set while a person edits the IP address: the half edit reaches neither the network nor
// the flash. A change of another setting leaves the edit to go on (applied on leaving, as ever); a
// change of the address itself wins and the edit is dropped.
TEST_F(LockstepPanelTest, ARemoteSetDuringAnAddressEditNeitherAppliesNorStoresTheHalfEdit)
{
    struct Case {
        const char* what;
        const char* param;  // the remote set
        const char* value;
        const char* shown;    // the value row after the remote set
        const char* applied;  // `kx9sim net` while the item is shown, after the remote set
        const char* left;     // `kx9sim net` after leaving the item
    };
    const Case cases[] = {
        {"Upconvert Mode", "0x05010000", "1", "193.168.  0.  2", "address 192.168.0.2", "address 193.168.0.2"},
        {"the address itself", "0x32020300", "0x0A000009", " 10.  0.  0.  9", "address 10.0.0.9", "address 10.0.0.9"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WalkTo("50.2 IP Address", "prev")) << c.what;
        Frames(100);  // the saves of what came before are done
        ASSERT_EQ(Net("address"), "address 192.168.0.2") << c.what;
        const unsigned long programs = FlashPrograms();
        Press("up", 2);
        ASSERT_EQ(Row(Press("up", 2), 1), "193.168.  0.  2") << c.what;  // the first octet edited

        RemoteSet(c.param, c.value);
        Frames(1);
        EXPECT_EQ(Label(), "50.2 IP Address") << c.what;
        EXPECT_EQ(Value(), c.shown) << c.what;
        // Until the person leaves, no half edit is applied and nothing is written to flash (the
        // remote change itself is saved three seconds after it was made).
        Frames(60);
        EXPECT_EQ(Net("address"), c.applied) << c.what;
        EXPECT_EQ(FlashPrograms(), programs) << c.what;
        Frames(60);
        EXPECT_EQ(Net("address"), c.applied) << c.what;
        EXPECT_EQ(Label(), "50.2 IP Address") << c.what;

        // Leaving applies the edit that went on, or nothing when the remote value won.
        for (const char* button : {"next", "next", "next", "next", "next"})
            Press(button, 2);
        EXPECT_NE(Label(), "50.2 IP Address") << c.what;
        EXPECT_EQ(Net("address"), c.left) << c.what;
        // Back to the address the next case starts from.
        RemoteSet("0x32020300", "0xC0A80002");
        Frames(1);
        ASSERT_EQ(Net("address"), "address 192.168.0.2") << c.what;
    }
}

TEST_F(LockstepPanelTest, APythonClientsSetShowsOnTheDisplayInTheSameFrame)
{
    struct Case {
        const char* remote;  // Remote Control set first (by the client: always allowed)
        const char* walk;    // the button that leads to the item
        const char* item;    // the menu item shown
        const char* param;
        const char* value;
        const char* shown;  // the value row one frame after the set
    };
    const Case cases[] = {
        {"0", "next", "2.1  Video Input", "0x02010000", "1", "SDI 2"},
        {"2", "next", "4.2  Audio Delay (mS)", "0x04020000", "42", "42"},
        {"1", "prev", "2.1  Video Input", "0x02010000", "0", "SDI 2"},  // Local Only: refused
        {"1", "remote", "35.1 Remote Control", "0x23010000", "0", "Local+Remote"},
        {"0", "next", "50.2 IP Address", "0x32020300", "0x0A000009", " 10.  0.  0.  9"},
    };
    for (const Case& c : cases) {
        RemoteSet("0x23010000", c.remote);
        Frames(1);
        ASSERT_TRUE(WalkTo(c.item, c.walk)) << c.item;
        const std::string before = Sim("display");
        RemoteSet(c.param, c.value);
        EXPECT_EQ(Sim("display"), before) << c.param;
        Frames(1);
        EXPECT_EQ(Label(), c.item) << c.param;
        EXPECT_EQ(Value(), c.shown) << c.param << " " << c.value;
    }
    // On the alarm page (genlock on a missing reference) a set re-enters the page: it takes effect in
    // the same frame and the page stays the alarm page.
    EXPECT_NE(Press("status", 2).find("|IN  No Input  GEN Ref"), std::string::npos) << Sim("display");
    RemoteSet("0x46020000", "3");
    Frames(1);
    EXPECT_NE(Sim("display").find("brightness 3 "), std::string::npos) << Sim("display");
    Frames(5);
    EXPECT_NE(Sim("display").find("|IN  No Input  GEN Ref"), std::string::npos) << Sim("display");
}

TEST_F(LockstepPanelTest, APythonClientsGetPrintsNumbersAndTextsAndReportsAnUnknownIDAsAnError)
{
    const std::string net = Sim("net");
    const size_t at = net.find("mac ");
    ASSERT_NE(at, std::string::npos) << net;
    std::string mac = net.substr(at + 4, net.find('\n', at) - at - 4);
    std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    struct Case {
        const char* param;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"0x46020000", 0, "6\n"},       // Display Intensity, a number
        {"0x01010000", 0, "0\n"},       // Output Format: a family's ID, the copy in use
        {"0x32050000", 0, "kx9\n"},     // System Name, a text
        {"0x32060000", 0, mac + "\n"},  // MAC Address, a text
        {"0x12345678", 1,
         "cfgmgr_client: frontd answered 0x12345678 with an error: no such parameter in "
         "configuration 0\n"},
    };
    for (const Case& c : cases) {
        const kx9test::ToolResult r = Client({"get", c.param});
        EXPECT_EQ(r.status, c.status) << c.param;
        EXPECT_EQ(r.output, c.output) << c.param;
    }
}

}  // namespace
