/*
 * Checks a parameter that computes its values from the event's position and the sample's row count
 * instead of storing them. Both tests set the row count before making the parameter, and no array
 * backs the reads.
 */
#include "Source/Data/Sample/GEvNumParameter.h"

#include "Source/Data/Sample/FSample.h"

#include <gtest/gtest.h>

namespace {

TEST(GEvNumParameterTest, ChannelsFollowTheEventPosition)
{
    struct Case {
        SInt32 events;
        UInt32 range;
        float factor;
        SInt32 event;
        UInt16 channel;
    } cases[] = {
        {10000, 10000, 1.0f, 0, 1},           {10000, 10000, 1.0f, 9998, 9999},
        {10000, 10000, 1.0f, 9999, 9999},     {100000, 32768, 0.32768f, 99999, 32767},
        {100000, 32768, 0.32768f, 0, 0},      {100000, 32768, 0.32768f, 50000, 16384},
    };
    // The expected channels fit (event + 1) x factor, truncated and held to range - 1: event 50000
    // of 100000 gives 50001 x 0.32768 = 16384.3, so 16384, while event 99999 reaches 32768 and is
    // held at 32767.
    for (const Case& c : cases) {
        FSample sample;
        sample.SetNRows(c.events);
        GEvNumParameter p(&sample);
        EXPECT_EQ(p.GetDataRange(false), c.range);
        EXPECT_FLOAT_EQ(p.GetEventFactor(), c.factor);
        EXPECT_FLOAT_EQ(p.GetGain(), c.factor);
        EXPECT_EQ(p.GetShort(c.event), c.channel) << c.events << " " << c.event;
        EXPECT_EQ(p.GetShortUnPinned(c.event), c.channel);
        EXPECT_EQ(p.GetScaleValue(c.event, true), c.event);
    }
}

TEST(GEvNumParameterTest, HoldsNoDataAndIgnoresWrites)
{
    FSample sample;
    sample.SetNRows(1000);
    GEvNumParameter p(&sample);
    EXPECT_TRUE(p.IsEventNumber());
    EXPECT_EQ(p.GetKind(), kParmEventNumber);
    EXPECT_TRUE(p.IsLoaded());
    p.CreateDataArray(1000);
    p.SetShort(5, 77);
    p.SetScaleValue(5, 77.0);
    EXPECT_EQ(p.GetDataPtr(), nullptr);
    // Still event + 1, not the 77 written above.
    EXPECT_EQ(p.GetShort(5), 6);
    p.Purge();
    EXPECT_TRUE(p.IsLoaded());
    EXPECT_EQ(p.GetByte(999), 255);   // 999 x 256 / 1000, truncated
    EXPECT_EQ(p.GetByte(0), 0);

    // With no sample there is no row count to scale by, so the factor is 1.
    GEvNumParameter detached(nullptr);
    EXPECT_FLOAT_EQ(detached.GetEventFactor(), 1.0f);
}

}  // namespace
