#include "Tests/Source/Parser/FormulaTestSupport.h"

#include <gtest/gtest.h>

TEST(FormulaOperators, Smoke)
{
    EXPECT_EQ(RunFormula("1+2").value, 3.0);
}
