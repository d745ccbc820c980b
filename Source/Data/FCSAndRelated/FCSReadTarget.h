#pragma once
// What a read of a data file is told about the sample it reads for, and
// where it leaves what it has read. Plain data both ways: the reader reads
// the given fields and writes the others, and never calls into the sample;
// the sample fills the given fields before the read and installs what was
// left after it (or, for the keywords and parameters of a read under way,
// looks at them while the read's parameters are set up).
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"

#include <utility>
#include <vector>

class FFCSHeader;
class FSample;
class GParameter;
class GenericPreferences;

struct FCSReadTarget {
    // ---- given to the reader, which only reads them ----
    // The keywords the sample kept from an earlier read (null: none).
    FFCSHeader* storedKeywords = nullptr;
    // The sample's name, as notices name its file (null: none).
    const SString* name = nullptr;
    // The preferences the read follows: the sample's workspace's, else the
    // application's (null: the application's).
    GenericPreferences* preferences = nullptr;
    // The sample's parameters as they stand (null: none).
    const TSArray<GParameter*>* parameters = nullptr;

    // ---- left by the reader ----
    // While the DATA are read: the keywords and parameters just read, on
    // which the parameters' set-up for decoding is worked out; null, null
    // before and after.
    FFCSHeader* readKeywords = nullptr;
    const TSArray<GParameter*>* readParameters = nullptr;
    // The event count of a one-parameter histogram once its counts are read
    // (-1: the read made none).
    SInt32 histogramEvents = -1;

    // Clears what a read leaves, before the next.
    void ClearLeft()
    {
        readKeywords = nullptr;
        readParameters = nullptr;
        histogramEvents = -1;
    }
};

// The read target of a sample with its given fields brought up to date
// (null for no sample); defined with the sample.
FCSReadTarget* FCSReadTargetOf(FSample* sample);
