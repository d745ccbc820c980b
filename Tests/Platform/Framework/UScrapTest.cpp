/*
 * Drives the scrap through one round of storing, asking for a size, copying into a handle,
 * replacing and clearing, in an order where each check depends on the flavours stored before it.
 */
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(UScrap, SetDataResetsOrAddsAFlavourAndGetDataCopiesIt)
{
    UScrap::SetData('TEXT', "hello", 5);
    UScrap::SetData('PICT', "\1\2", 2, false);  // added beside the text
    EXPECT_TRUE(UScrap::HasData('TEXT'));
    EXPECT_TRUE(UScrap::HasData('PICT'));

    EXPECT_EQ(UScrap::GetData('TEXT', nullptr), 5);  // size only
    // Starts at zero bytes, so GetData itself has to grow the handle to 5.
    Handle h = NewHandle(0);
    EXPECT_EQ(UScrap::GetData('TEXT', h), 5);
    ASSERT_EQ(GetHandleSize(h), 5);
    EXPECT_EQ(std::memcmp(*h, "hello", 5), 0);

    UScrap::SetData('QYNL', h);  // reset: the others go
    EXPECT_FALSE(UScrap::HasData('TEXT'));
    EXPECT_EQ(UScrap::GetData('PICT', h), scrapFlavorNotFoundErr);
    UScrap::ClearData();
    EXPECT_FALSE(UScrap::HasData('QYNL'));
    DisposeHandle(h);
}
