/*
 * Checks that a failing E_ASSERT kills the process, its stderr matching the pattern.
 */
#include "platform/core/PlatAssert.h"

#include <gtest/gtest.h>

TEST(PlatAssertDeathTest, NamesConditionAndUnit)
{
    int iCount = -1;
    EXPECT_DEATH(E_ASSERT(iCount >= 0, "public/Sample"), "iCount >= 0, file public/Sample, line [0-9]+");
}
