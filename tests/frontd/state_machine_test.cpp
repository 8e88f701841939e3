// The state machine's event handling: the status button by alarm, the remote button's jump and
// cycle, the idle timeout, the status look repaired by the periodic refresh, and a machine whose
// start-up failed running its frames without following what was never built.
#include "tests/panel_states/panel_fixture.h"

#include "params/param_numeric.h"

namespace {

class AlarmActive : public RecordingActive {
public:
    int IsAlarmActive(int, int) override { return alarm; }
    int GetPowerSupplyAlarm() override { return powerSupply; }
    int alarm = 0;
    int powerSupply = 0;
};

class AlarmManager : public BareManager {
public:
    AlarmManager()
    {
        active = new AlarmActive();
        _activeConfig = active;
    }
    AlarmActive* active;
};

class StateMachineTest : public kx9test::I2CTest {
protected:
    StateMachineTest()
    {
        std::string error;
        EXPECT_TRUE(plat::sim::DisplayCreate(&error)) << error;
        kx9test::QuietOutput quiet;
        manager = std::make_unique<AlarmManager>();
        access = std::make_unique<CConfigAccess_KX9>(manager.get());
        machine = std::make_unique<CUIStateMachine>(access.get());
    }
    ~StateMachineTest() override
    {
        kx9test::QuietOutput quiet;
        machine.reset();
    }
    int Press(int event, int from)
    {
        kx9test::QuietOutput quiet;
        if (from >= 0)
            machine->MoveTo(machine->FindState(from));
        machine->HandleEvent(event);
        return machine->GetCurrentState() != nullptr ? machine->GetCurrentState()->GetStateID() : -1;
    }
    std::unique_ptr<AlarmManager> manager;
    std::unique_ptr<CConfigAccess_KX9> access;
    std::unique_ptr<CUIStateMachine> machine;
};

TEST_F(StateMachineTest, StatusButtonByAlarm)
{
    struct Case {
        int from, alarm, powerSupply, expected;
    };
    const Case cases[] = {
        {31, 0, 0, 0},     // a menu item, no alarm: the IO page
        {31, 1, 0, 1},     // another alarm: the alarm page
        {31, 1, 0x20, 2},  // a power-supply alarm
        {3, 1, 0x20, 0},   // from the screen saver: the IO page whatever the alarms
    };
    for (const Case& c : cases) {
        manager->active->alarm = c.alarm;
        manager->active->powerSupply = c.powerSupply;
        EXPECT_EQ(Press(kEvStatusPress, c.from), c.expected) << c.from << " " << c.alarm << " " << c.powerSupply;
    }
    // The status look shows what the page is: the mode follows the alarm that led there.
    manager->active->alarm = 1;
    manager->active->powerSupply = 0x20;
    Press(kEvStatusPress, 31);
    ASSERT_NE(machine->GetStatusLook(), nullptr);
    auto* status = dynamic_cast<CStatusModeParam*>(machine->GetCurrentState()->GetParam());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetValue(), 2);
}

TEST_F(StateMachineTest, RemoteJumpsToRemoteControlThenCyclesIt)
{
    EXPECT_EQ(Press(kEvRemotePress, 12), 65);
    const int first = access->GetConfigParam(eParamID_Remote);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Press(kEvRemotePress, -1), 65);
        seen.push_back(access->GetConfigParam(eParamID_Remote));
    }
    EXPECT_EQ(seen.back(), first);  // three values and round again
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], first);
}

TEST_F(StateMachineTest, IdleTimeoutShowsTheScreenSaverAndMakesItHome)
{
    EXPECT_EQ(Press(kEvIdleTimeout, 40), 3);
    EXPECT_EQ(machine->FindState(50)->GetHome(), machine->FindState(3));
}

TEST_F(StateMachineTest, PeriodicRefreshCreatesAMissingStatusLook)
{
    kx9test::QuietOutput quiet;
    machine->MoveTo(machine->FindState(0));
    machine->DeleteStatusLook();
    ASSERT_EQ(machine->GetStatusLook(), nullptr);
    machine->HandlePeriodicStatusUpdate();
    EXPECT_NE(machine->GetStatusLook(), nullptr);
}

TEST_F(StateMachineTest, FramesRunOnWithoutAnActiveConfiguration)
{
    // What a start-up that threw before the configuration was built leaves: a manager without an
    // active configuration. Every per-frame step skips what is missing.
    BareManager bare;
    CConfigAccess_KX9 bareAccess(&bare);
    kx9test::QuietOutput quiet;
    CUIStateMachine bareMachine(&bareAccess);
    for (int event : {kEvStatusPress, kEvRemotePress, kEvSelectNextPress, kEvIdleTimeout}) {
        int remoteChanged = 0, gpiFreeze = 0;
        bareMachine.ProcessInput(remoteChanged, gpiFreeze);
        bareMachine.PeriodicHardwareUpdate(remoteChanged, gpiFreeze);
        bareMachine.HandleEvent(event);
        bareMachine.HandlePeriodicStatusUpdate();
        bareMachine.BlinkTick();
        EXPECT_EQ(remoteChanged, 0);
    }
}

}  // namespace
