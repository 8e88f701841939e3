// Card construction, open, close and destruction on the simulated unit.
#include <memory>
#include <vector>
#include "tests/sdk/card_probe.h"
#include "tests/sdk/sim_unit.h"

namespace card = plat::sim::card;

namespace {

// Exercises how CQRB6Card opens, reopens, closes and is destroyed against a simulated unit. The
// fixture owns a SimUnit. Opened reads the count of open descriptors that the simulation keeps,
// and Requests reads how many driver requests it has logged. Between them they show whether an
// operation reached the driver and whether a descriptor was left open. One test builds only a
// TempRoot, with no unit, so the device node is absent.
class CardLifecycle : public ::testing::Test {
protected:
    uint32_t Opened() { return unit.Shared().openCount.load(); }
    size_t Requests() { return unit.card->LogSnapshot().size(); }
    kx9test::SimUnit unit;
};

}  // namespace

TEST_F(CardLifecycle, EveryMaskOpensTheUnitsBoard)
{
    // Each card is destroyed at the end of its iteration, so the count is 1 inside the loop and 0
    // after it, never growing with the masks.
    for (UWord mask : {0xCF, 0x4F, 64, 0}) {
        SCOPED_TRACE(mask);
        // The second argument turns the error display on or off; here it is off.
        CardProbe c(0, false, mask, nullptr);
        EXPECT_TRUE(c.BoardOpened());
        EXPECT_EQ(c.Type(), BOARDTYPE_KX9);
        EXPECT_EQ(c.ID(), 0x10207701u);
        EXPECT_GE(c.Handle(), 0);
        EXPECT_EQ(Opened(), 1u);
    }
    EXPECT_EQ(Opened(), 0u);
}

TEST_F(CardLifecycle, ReopenKeepsTheSameBoardAndClosesForAnother)
{
    CardProbe c;
    ASSERT_TRUE(c.Open(0, false, 0, nullptr));
    const int16_t handle = c.Handle();
    EXPECT_TRUE(c.Open(0, true, 16, nullptr));  // same board number: nothing compared, nothing reopened
    EXPECT_EQ(c.Handle(), handle);
    EXPECT_EQ(Opened(), 1u);
    // A different board number closes the first descriptor before opening, so one descriptor stays
    // open.
    EXPECT_TRUE(c.Open(1, false, 0, nullptr));
    EXPECT_EQ(c.GetBoardNumber(), 1);
    EXPECT_EQ(Opened(), 1u);  // the first descriptor was closed before the second open
    EXPECT_TRUE(c.Open(UWord(1)));
}

TEST_F(CardLifecycle, RefusedBoardTypesReportOnlyWithErrorDisplayOn)
{
    CardProbe c;
    testing::internal::CaptureStderr();
    // Type 16, which the same-number reopen above let through, is refused on a fresh open, and
    // only the error display prints the type.
    EXPECT_FALSE(c.Open(0, true, 16, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CQRB6Card: Tried to call open with board type 16\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.Open(0, false, 16, nullptr));
    EXPECT_FALSE(c.Open(0, false, 2, nullptr));  // a board model this build does not have
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Neither refused open left a descriptor behind.
    EXPECT_EQ(Opened(), 0u);
}

TEST(CardLifecycleNoUnit, WithoutTheDeviceNodeTheCardStaysClosedAndSilent)
{
    // Only a temporary root is set up, so /dev/kx9 does not exist; the loud card's message ends
    // with two newlines.
    kx9test::TempRoot root;
    testing::internal::CaptureStderr();
    CardProbe c(0, false, 0xCF, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(c.BoardOpened());
    EXPECT_EQ(c.Handle(), -1);
    testing::internal::CaptureStderr();
    CardProbe loud(0, true, 0xCF, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CQRB6Card: Couldn't open /dev/kx9\n\n");
}

// A window that cannot be mapped leaves no descriptor and no mapping behind.
TEST_F(CardLifecycle, FailedWindowMapLeaksNoDescriptor)
{
    for (unsigned window : {card::kRegisters, card::kBCSR}) {
        SCOPED_TRACE(card::WindowName(window));
        // Mapping this window fails with ENOMEM during the constructor's open.
        card::ArmFault(unit.Shared().windowFault[window], ENOMEM, 0, 1);
        CardProbe c(0, false, 0xCF, nullptr);
        EXPECT_FALSE(c.BoardOpened());
        EXPECT_EQ(c.Handle(), -1);
        EXPECT_FALSE(c.RegistersMapped());
        EXPECT_EQ(Opened(), 0u);
    }
}

TEST_F(CardLifecycle, CardThatIsNotOpenMakesNoSystemCall)
{
    CardProbe never;
    // One card was never opened and one was opened and closed, so both kinds of not-open card are
    // covered.
    CardProbe closed(0, false, 0xCF, nullptr);
    ASSERT_TRUE(closed.Close());
    // Any request made by the calls below would grow the log past this size.
    const size_t before = Requests();
    for (CardProbe* c : {&never, &closed}) {
        ULWord v = 7;
        EXPECT_FALSE(c->ReadRegister(0, &v));
        EXPECT_FALSE(c->ReadRegister(17, &v));
        EXPECT_FALSE(c->ReadRegister(10001, &v));
        EXPECT_FALSE(c->WriteRegister(0, 1));
        EXPECT_FALSE(c->WriteRegister(17, 1));
        EXPECT_FALSE(c->ConfigureInterrupt(false, eOutputVerticalInterrupt));
        EXPECT_FALSE(c->GetInterruptCount(eOutputVerticalInterrupt, &v));
        EXPECT_FALSE(c->WaitForInterrupt(eOutputVerticalInterrupt));
        EXPECT_FALSE(c->MapFrameBuffers());
        EXPECT_FALSE(c->MapPCIFlash());
        EXPECT_FALSE(c->SetupBoard());
        // Failed reads leave their output untouched.
        EXPECT_EQ(v, 7u);
        // Closing a card that is not open still reports success.
        EXPECT_TRUE(c->Close());
    }
    EXPECT_EQ(Requests(), before);
    EXPECT_EQ(Opened(), 0u);
    ULWord id = 0;
    EXPECT_TRUE(closed.ReadRegister(50, &id));  // synthesised: needs neither device nor window
    EXPECT_EQ(id, 0x10207701u);
}

TEST_F(CardLifecycle, OpenRecordsTheUnitsFrameBufferStateWhileTheFPGAIsUnconfigured)
{
    // Register 17 is set before the constructor runs, so the open sees it.
    unit.Shared().reg17.store(0x100);
    CardProbe c(0, false, 0xCF, nullptr);
    EXPECT_EQ(c.FrameBufferSize(), 0u);
    EXPECT_EQ(c.FrameBufferCount(), 0u);
}

TEST_F(CardLifecycle, DeletingThroughACardPointerClosesTheDevice)
{
    // Deleting a CQRB6Status through a CQRB6Card pointer must still reach the closing path; the
    // count drops from 1 to 0.
    CQRB6Card* c = new CQRB6Status(0, false, 0xCF, nullptr);
    EXPECT_EQ(Opened(), 1u);
    delete c;
    EXPECT_EQ(Opened(), 0u);
}

TEST_F(CardLifecycle, OnDemandWindowsMapAndUnmapWithTheCard)
{
    CardProbe c(0, false, 0xCF, nullptr);
    EXPECT_TRUE(c.MapFrameBuffers());
    EXPECT_TRUE(c.MapPCIFlash());
    EXPECT_TRUE(c.MapKX9FPGAConfig());
    ULWord size = 0;
    EXPECT_TRUE(c.GetBA0MemorySize(&size));
    // The simulation reports 0x8000 for BA0 and 0x100000 for BA1.
    EXPECT_EQ(size, 0x8000u);
    EXPECT_TRUE(c.GetBA1MemorySize(&size));
    EXPECT_EQ(size, 0x100000u);
    std::string version;
    EXPECT_TRUE(c.GetDriverVersionText(version));
    EXPECT_EQ(version, "1.2");
    // Close also drops the on-demand mappings along with the descriptor.
    EXPECT_TRUE(c.Close());
    EXPECT_EQ(Opened(), 0u);
}

TEST_F(CardLifecycle, ManyCardsOpenAtOnceEachWithItsOwnWindow)
{
    // frontd holds a card per feature class besides main's, the buttons' and the I2C bus's.
    constexpr int kCards = 48;
    // unique_ptr ownership lets clear() destroy and close every card at once.
    std::vector<std::unique_ptr<CQRB6Card>> cards;
    for (int i = 0; i < kCards; ++i) {
        cards.push_back(std::make_unique<CQRB6Card>(0, false, 0xCF, nullptr));
        ASSERT_TRUE(cards.back()->BoardOpened()) << i;
    }
    EXPECT_EQ(Opened(), uint32_t(kCards));
    // A write through one card is read back through all 48, since they share the one simulated
    // unit's registers.
    ASSERT_TRUE(cards.front()->WriteRegister(33, 0x1234));
    for (auto& c : cards) {
        ULWord v = 0;
        ASSERT_TRUE(c->ReadRegister(33, &v));
        EXPECT_EQ(v, 0x1234u);
    }
    cards.clear();
    EXPECT_EQ(Opened(), 0u);
}
