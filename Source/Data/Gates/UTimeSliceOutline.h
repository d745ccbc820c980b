#pragma once
// Polygon gates read and copy every outline kind, among them the kinetics
// platform's time slices ('Ttim'), which live above the gates; the platform
// makes them here (Source/Analysis/Platforms/Kinetics/OKineticsMarker.cpp, installed
// by InstallAnalysisServices). Without it a time slice is damaged data
// (10001).
#include "Platform/Framework/UServices.h"

class ObPolygon;
class SHandleStream;

class ITimeSliceOutline {
public:
    virtual ~ITimeSliceOutline() = default;
    // A new time slice read from its stored form (the caller's).
    virtual ObPolygon* ReadTimeSlice(SHandleStream& stream) = 0;
};
using TimeSliceOutline = ServiceSlot<ITimeSliceOutline>;
