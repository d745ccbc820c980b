#include "Source/Documents/Workspace/TwistWidgets/TwistNodeIcons.h"

#include <gtest/gtest.h>

// Every row kind the outline shows has art: populations of the special gate
// kinds (magnetic 72, outside 73, tree 74, background 75, Boolean 76,
// referential 83, tethered 85) as well as the plain kinds.
TEST(TwistNodeIcons, EveryPopulationKindHasAnIcon)
{
    for (SInt32 type : {2, 3, 4, 5, 8, 9, 13, 72, 73, 74, 75, 76, 83, 85})
        EXPECT_TRUE(TwistNodeIconExists(type)) << "type " << type;
    EXPECT_FALSE(TwistNodeIconExists(0));
}
