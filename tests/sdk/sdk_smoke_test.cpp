/*
 * Opens a card on a fresh simulated unit, then checks a register read, a register write reaching
 * the unit, and interrupt disabling through the unit's shared state.
 */
#include "qrb6projects/classes/card.h"
#include "tests/sdk/sim_unit.h"

TEST(Smoke, OpenReadWrite)
{
    kx9test::SimUnit unit;
    CQRB6Card card(0, false, 0xCF, nullptr);
    ASSERT_TRUE(card.BoardOpened());
    ULWord v = 0;
    EXPECT_TRUE(card.ReadRegister(50, &v));
    EXPECT_EQ(v, 0x10207701u);
    EXPECT_TRUE(card.WriteRegister(3, 0x1234));
    EXPECT_EQ(unit.Reg(3), 0x1234u);
    EXPECT_TRUE(card.DisableOutputVerticalInterrupt());
    EXPECT_EQ(unit.Shared().irq[0].enabled.load(), 0u);
}
