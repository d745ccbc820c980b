/*
 * Checks conversion between a 0-to-1 fraction and a scale value through a parameter that the
 * converter finds by name in a sample. Failed checks must both throw and leave a report in a
 * shared double, which tests clear around their use.
 */
#include "Source/Data/Sample/FScaleConverter.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

GParameter* AddLinear(FSample& sample, const char* name)
{
    ParameterInfo info;
    info.bits = 10;
    info.range = 1024;
    info.gain = 1.0f;
    SString(name).CopyTo(info.name);
    GParameter* p = new GParameter(info, &sample);
    sample.AddParameter(p, false);
    return p;
}

TEST(FScaleConverterTest, ConvertsThroughTheNamedParameter)
{
    FSample sample;
    sample.SetNRows(10);
    AddLinear(sample, "FSC-A");
    // The name differs from the stored one only in case, so the lookup must ignore case.
    FScaleConverter converter(SString("fsc-a"), &sample);
    float scale = 0, fraction = 0.5f;
    converter.Convert(scale, fraction, true);
    // With range 1024 and gain 1, 0.5 * 1024 = 512.
    EXPECT_FLOAT_EQ(scale, 512.0f);
    fraction = 0;
    converter.Convert(scale, fraction, false);
    EXPECT_FLOAT_EQ(fraction, 0.5f);
}

TEST(FScaleConverterTest, AMissingParameterIsAFailedCheckAndChangesNothing)
{
    FSample sample;
    GParameter* p = AddLinear(sample, "FSC-A");
    FScaleConverter converter(SString("FSC-A"), &sample);
    // Renaming after construction makes the lookup fail at conversion time.
    p->SetName(SString("FSC-H"));
    TheFailedCheckDouble().reports.clear();
    float scale = 3.0f, fraction = 0.25f;
    EXPECT_THROW(converter.Convert(scale, fraction, true), LException);
    EXPECT_EQ(scale, 3.0f);
    EXPECT_EQ(fraction, 0.25f);
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "myParm");

    sample.SetSampleID(1, 0, 5);   // identities made by the system have no reserved part
    // Restoring the name lets the lookup match again, leaving the nonzero reserved part as the
    // failure.
    p->SetName(SString("FSC-A"));
    EXPECT_THROW(converter.Convert(scale, fraction, true), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "debugID.fReserved == 0");
    TheFailedCheckDouble().reports.clear();
}

}  // namespace
