// Events on enumerations, signed and fixed-point values, addresses, netmasks, read-only items and
// the status pages.
#include "tests/panel_states/panel_fixture.h"

#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"

#include <vector>

namespace {

// Adds one helper to the panel fixture, which samples the current item's integer value after each
// injected event.
class FeelTest : public kx9test::PanelTest {
protected:
    // The values an item takes: after a press, `repeats` repeats, a release, another press and
    // a repeat.
    std::vector<int> HeldValues(int press, int repeat, int release, int repeats)
    {
        // Holds repeats + 3 samples: one after the first press, one per repeat, then one after the
        // second press and one after its repeat. Nothing is sampled after the release.
        std::vector<int> values;
        Event(press);
        values.push_back(Param()->GetIntValue());
        for (int i = 0; i < repeats; ++i) {
            Event(repeat);
            values.push_back(Param()->GetIntValue());
        }
        // The release and the second press show the step a fresh press takes. Both tests reach the
        // item's maximum before this, so the last two samples equal it.
        Event(release);
        Event(press);
        values.push_back(Param()->GetIntValue());
        Event(repeat);
        values.push_back(Param()->GetIntValue());
        return values;
    }
};

TEST_F(FeelTest, HeldAdjustAcceleratesByOnesTensAndHundreds)
{
    Store(eParamID_AudioDelay, 0);
    Go(26);
    // With 21 repeats, the press and the first nine repeats add ones (1..10). The next nine
    // repeats add tens on multiples of ten (20..100), then 110. The step then lands on the hundred
    // 200, and the following step is clamped at the maximum 256.
    EXPECT_EQ(HeldValues(kEvAdjustUpPress, kEvAdjustUpRepeat, kEvAdjustUpRelease, 21),
              (std::vector<int>{1,  2,  3,  4,  5,  6,  7,   8,   9,   10,  20,  30,
                                40, 50, 60, 70, 80, 90, 100, 110, 200, 256, 256, 256}));
    EXPECT_EQ(Read(eParamID_AudioDelay), 256);  // applied at once
    EXPECT_EQ(refresh, 1);
    // Both adjust buttons together set the item back to 0, the value stored before the walk.
    Event(kEvBothAdjustPress);
    EXPECT_EQ(Param()->GetIntValue(), 0);

    // Gain, a fixed-point value: ones for nine repeats, then multiples of ten up to its maximum.
    Go(41);
    // The gain item starts at 100, so its steps are traced from there.
    EXPECT_EQ(Param()->GetIntValue(), 100);
    // The press and nine repeats give 101..110, repeats ten to thirteen give 120..150, and every
    // later sample stays clamped at 150.
    EXPECT_EQ(HeldValues(kEvAdjustUpPress, kEvAdjustUpRepeat, kEvAdjustUpRelease, 14),
              (std::vector<int>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 120, 130, 140, 150, 150, 150, 150}));
    Event(kEvBothAdjustPress);
    EXPECT_EQ(Param()->GetIntValue(), 100);
    // The both-button value is written to the configuration at once, as is the single step down to
    // 99 that follows.
    EXPECT_EQ(Read(eParamID_ProcAmpBlackYCGain), 100);
    Event(kEvAdjustDownPress);
    EXPECT_EQ(Read(eParamID_ProcAmpBlackYCGain), 99);
}

TEST_F(FeelTest, SelectMovesByItemAndRepeatsByGroup)
{
    struct Case {
        int from, event, to;
    };
    Store(eParamID_AudioInputSelect, 1);
    // A press moves one item (7 to 8), while a repeat jumps by group (7 to 21 forward, 7 to 4
    // back, 26 to 31, 41 to 45). Between 91 and 92 a repeat moves only one. A held event and an
    // adjust press leave the state where it was.
    const Case cases[] = {
        {7, kEvSelectNextPress, 8},    {7, kEvSelectNextRepeat, 21},  {7, kEvSelectPrevRepeat, 4},
        {11, kEvSelectPrevRepeat, 7},  {7, kEvSelectNextHeld, 7},     {26, kEvSelectNextRepeat, 31},
        {41, kEvSelectNextRepeat, 45}, {91, kEvSelectNextRepeat, 92}, {92, kEvSelectPrevRepeat, 91},
        {92, kEvSelectNextPress, 97},  {91, kEvAdjustUpPress, 91},    {77, kEvSelectNextRepeat, 78},
    };
    for (const Case& c : cases) {
        Go(c.from);
        // Event returns the state after the event. The streamed start and event name the failing
        // case.
        EXPECT_EQ(Event(c.event), c.to) << c.from << " event " << c.event;
    }
    // Read-only items: nothing but moves, no redraw.
    Go(91);
    // Captured so the loop can show that no adjust event alters a read-only item's value.
    const int serial = Param()->GetIntValue();
    for (int ev : {kEvAdjustUpPress, kEvAdjustUpRepeat, kEvBothAdjustPress, kEvAdjustDownPress}) {
        EXPECT_EQ(Event(ev), 91);
        EXPECT_EQ(refresh, 0);
    }
    EXPECT_EQ(Param()->GetIntValue(), serial);
}

TEST_F(FeelTest, StaticAddressEditWalk)
{
    // With IPConfig 2 the address can be edited. The DHCP test below shows that with 1 it cannot.
    Store(eParamID_IPConfig, 2);
    Store(eParamID_IPAddress_3, 0x0A000001);
    Go(75);
    ASSERT_EQ(Param()->GetParamID(), uint32_t(eParamID_IPAddress_3));
    struct Step {
        int event;
        int state, code;
        uint32_t value;
    };
    // The first up press only enters octet 1 (code 1), and the second raises that octet from 0x0A
    // to 0x0B. Down on octet 3 wraps 0x00 to 0xFF. Codes 4 and 5 lie past the last octet, and
    // select prev steps back from 5 to 4. An up press at code 5 ends the edit and keeps the value.
    const Step walk[] = {
        {kEvAdjustUpPress, 75, 1, 0x0A000001},  // starts editing octet 1
        {kEvAdjustUpPress, 75, 1, 0x0B000001},   {kEvSelectNextPress, 75, 2, 0x0B000001},
        {kEvSelectNextPress, 75, 3, 0x0B000001}, {kEvAdjustDownPress, 75, 3, 0x0B00FF01},
        {kEvSelectNextPress, 75, 4, 0x0B00FF01}, {kEvSelectNextPress, 75, 5, 0x0B00FF01},
        {kEvSelectPrevPress, 75, 4, 0x0B00FF01}, {kEvSelectNextPress, 75, 5, 0x0B00FF01},
        {kEvAdjustUpPress, 75, 0, 0x0B00FF01},  // ends the edit
    };
    for (const Step& s : walk) {
        EXPECT_EQ(Event(s.event), s.state) << s.event;
        EXPECT_EQ(editingCode, s.code) << s.event;
        EXPECT_EQ(uint32_t(Param()->GetIntValue()), s.value) << s.event;
        EXPECT_EQ(Read(eParamID_IPAddress_3), 0x0A000001) << "written only when the item is left";
    }
    // Leaving the item writes the edited value and makes exactly one flash write.
    EXPECT_EQ(Event(kEvSelectNextPress), 76);
    EXPECT_EQ(uint32_t(Read(eParamID_IPAddress_3)), 0x0B00FF01u);
    EXPECT_EQ(manager->flashWrites, 1);

    // Select prev on the first octet drops the edit.
    Go(75);
    // The first press enters editing and the second raises octet 1 from 0x0B to 0x0C.
    Event(kEvAdjustUpPress);
    Event(kEvAdjustUpPress);
    EXPECT_EQ(uint32_t(Param()->GetIntValue()), 0x0C00FF01u);
    // Select prev on octet 1 stays on the item, ends the edit and restores the stored value. The
    // next select prev leaves to 74 with no further flash write.
    EXPECT_EQ(Event(kEvSelectPrevPress), 75);
    EXPECT_EQ(editingCode, 0);
    EXPECT_EQ(uint32_t(Param()->GetIntValue()), 0x0B00FF01u);
    EXPECT_EQ(Event(kEvSelectPrevPress), 74);
    EXPECT_EQ(manager->flashWrites, 1);
}

TEST_F(FeelTest, DhcpAddressIsLockedItsMaskIsNot)
{
    // IPConfig 1 locks the address, so the adjust events below change neither the value nor
    // editingCode.
    Store(eParamID_IPConfig, 1);
    Store(eParamID_IPAddress_2, 0x0A000002);
    Store(eParamID_SubnetMask_2, 0xFFFFFF00);
    Go(75);
    for (int ev : {kEvAdjustUpPress, kEvAdjustUpPress, kEvAdjustUpRepeat, kEvAdjustDownPress})
        Event(ev);
    EXPECT_EQ(uint32_t(Param()->GetIntValue()), 0x0A000002u);
    EXPECT_EQ(editingCode, 0);

    struct Case {
        int event;
        uint32_t mask;
        int code;
    };
    // An up press adds one mask bit (0xFFFFFF00 to 0xFFFFFF80) and keeps code 5. A repeat after a
    // press adds a second bit (0xFFFFFFC0) and ends with code 0. Down removes one bit. A mask of 0
    // in a case means the configured default is expected.
    const Case cases[] = {{kEvAdjustUpPress, 0xFFFFFF80, 5},
                          {kEvAdjustUpRepeat, 0xFFFFFFC0, 0},
                          {kEvBothAdjustPress, 0, 0},
                          {kEvAdjustDownPress, 0xFFFFFE00, 5}};
    for (const Case& c : cases) {
        Go(76);
        EXPECT_EQ(Param()->GetParamID(), uint32_t(eParamID_SubnetMask_2));
        if (c.event == kEvAdjustUpRepeat)
            Event(kEvAdjustUpPress);
        // The mask is shifted first so that both buttons visibly return it to the default.
        if (c.event == kEvBothAdjustPress)
            static_cast<CParam_Octets_Mask*>(Param())->ShiftMask(3);
        EXPECT_EQ(Event(c.event), 76);
        const uint32_t expected = c.mask != 0 ? c.mask : uint32_t(GetParamLimits(eParamID_SubnetMask_2).defaultValue);
        EXPECT_EQ(uint32_t(Param()->GetIntValue()), expected) << c.event;
        EXPECT_EQ(editingCode, c.code);
        EXPECT_EQ(uint32_t(Read(eParamID_SubnetMask_2)), 0xFFFFFF00u);  // a network item
        Go(77);
        EXPECT_EQ(uint32_t(Read(eParamID_SubnetMask_2)), expected);  // written on leaving
        // Restores the mask so each case starts from 0xFFFFFF00.
        Store(eParamID_SubnetMask_2, 0xFFFFFF00);
    }
    // The default mask cannot be edited.
    Store(eParamID_IPConfig, 0);
    Go(76);
    const int mask = Param()->GetIntValue();
    Event(kEvAdjustUpPress);
    EXPECT_EQ(Param()->GetIntValue(), mask);
}

TEST_F(FeelTest, FactorySettingsAndAfvMemory)
{
    // Read before any change, to compare after the full reset.
    const int gatewayFactory = Read(eParamID_DefaultGateway);
    auto change = [&] {
        Store(eParamID_AudioDelay, 40);
        Store(eParamID_DefaultGateway, 0x0A0000FE);
    };
    change();
    Go(97);
    // On the factory item a down press resets nothing. An up press resets the unit's settings but
    // keeps the network ones, and both buttons reset both.
    Event(kEvAdjustDownPress);
    EXPECT_EQ(Read(eParamID_AudioDelay), 40);
    Event(kEvAdjustUpPress);
    EXPECT_EQ(Read(eParamID_AudioDelay), 0);
    EXPECT_EQ(Read(eParamID_DefaultGateway), 0x0A0000FE);  // network settings kept
    change();
    Event(kEvBothAdjustPress);
    EXPECT_EQ(Read(eParamID_AudioDelay), 0);
    EXPECT_EQ(Read(eParamID_DefaultGateway), gatewayFactory);

    // On the AFV item an up press saves once and redraws without changing the item's value. A down
    // press adds no save.
    Go(30);
    const int afv = Param()->GetIntValue();
    Event(kEvAdjustUpPress);
    EXPECT_EQ(manager->active->afvSaves, 1);
    EXPECT_EQ(Param()->GetIntValue(), afv);
    EXPECT_EQ(refresh, 1);
    Event(kEvAdjustDownPress);
    EXPECT_EQ(manager->active->afvSaves, 1);
}

TEST_F(FeelTest, RemoteCyclesOnlyOnTheRemoteControlItem)
{
    Go(26);
    const int delay = Param()->GetIntValue();
    // On any item other than the remote-control item, a remote event only redraws.
    machine->GetEnumFeel()->HandleRemote(machine->GetCurrentState(), refresh);
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(Param()->GetIntValue(), delay);
    Store(eParamID_Remote, 0);
    Go(65);
    std::vector<int> values;
    for (int i = 0; i < 4; ++i) {
        machine->GetEnumFeel()->HandleRemote(machine->GetCurrentState(), refresh);
        values.push_back(Read(eParamID_Remote));
    }
    // Each remote event advances the stored value and wraps from 2 back to 0.
    EXPECT_EQ(values, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(FeelTest, StatusPagePressesReturnToTheLastItem)
{
    Go(50);
    Go(2);
    // On the status page, repeats and held events keep the state at 2. An adjust press returns to
    // 50, the last item shown.
    for (int ev : {kEvSelectNextRepeat, kEvAdjustUpRepeat, kEvSelectNextHeld})
        EXPECT_EQ(Event(ev), 2);
    EXPECT_EQ(Event(kEvAdjustDownPress), 50);
    EXPECT_EQ(refresh, 1);
    Go(1);
    // From page 1 the status button leads to state 0.
    EXPECT_EQ(Event(kEvStatusPress), 0);
    // On the IO status page the status button steps the page's mode, wrapping.
    std::vector<int> modes;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Event(kEvStatusPress), 0);
        modes.push_back(static_cast<CStatusModeParam*>(Param())->GetValue());
    }
    // Six modes, 0 to 5, with 5 followed by 0.
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
    // Select prev still returns to item 50, visited before the status pages.
    EXPECT_EQ(Event(kEvSelectPrevPress), 50);
}

}  // namespace
