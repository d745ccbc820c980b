#pragma once
// The one-parameter histogram of the events of one division node of the
// cluster engine, on the engine's coarse channels (one bin per channel).
// It decides where, if anywhere, the node is cut along its parameter: four
// tests, each scoring in a band of its own so that the best cut of every
// parameter compares by one number. It also gives the percentile channels
// the joining passes compare clusters by.
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include <vector>

class ClusterHistogram : public GHistogram {
public:
    // Score bands: a test's score lies above its base, within SeriesRange.
    static constexpr float BaseShavingValue = 900.0f;      // cut off a wide empty margin
    static constexpr float BaseSeparationValue = 800.0f;   // deepest valley between two peaks
    static constexpr float BaseSimplePeakValue = 700.0f;   // where a single peak's flank levels off
    static constexpr float BaseUniDivisionValue = 600.0f;  // a skewed peak at a percentile
    static constexpr float SeriesRange = 100.0f;
    // The bands the engine walks, from the first down to the last.
    static inline float SeriesFirstValue = BaseShavingValue;
    static inline float SeriesLastValue = BaseUniDivisionValue;

    // Settings shared by every histogram of a division run (SetValues).
    static inline float fShaveThreshold = 0.1f;
    static inline float fShaveMinimumChannels = 16.0f * 256.0f;
    static inline float fSeparationValleyWeight = 10.0f;
    static inline float fSeparationEventDivisionWeight = 1.0f;
    static inline float fSeparationMaxValleySize = 0.5f;
    static inline bool fUniDivisionAttempt = false;
    static inline float fUniDivisionPercentile = 0.2f;   // min(p, 1 - p)
    static inline float fUniDivisionCount = 100.0f;
    static inline float fMinChannelDivision = 8.0f * 256.0f;
    static inline bool fFindSimplePeak = false;
    static inline float fSPkMinMode = 100.0f;
    static inline float fSPkSlopeWidth = 5.0f;
    static inline float fSPkTriggerSlope = 0.1f;
    static inline float fSPkFireSlope = 0.1f;

    // An empty histogram of resolution channels; zeroChannel is the channel
    // of the parameter's scale value 0.
    ClusterHistogram(SInt32 resolution, SInt32 zeroChannel);
    ~ClusterHistogram() override;
    ClusterHistogram(const ClusterHistogram&) = delete;
    ClusterHistogram& operator=(const ClusterHistogram&) = delete;

    // Stores the run's settings; the uni-modal percentile p is kept as
    // min(p, 1 - p).
    static void SetValues(float shaveThreshold, float shaveMinimumChannels, float separationValleyWeight,
                          float separationEventDivisionWeight, float separationMaxValleySize,
                          bool uniDivisionAttempt, float uniDivisionPercentile, float uniDivisionCount,
                          float minChannelDivision, float spkMinMode, float spkSlopeWidth, bool findSimplePeak,
                          float spkTriggerSlope, float spkFireSlope);

    // The best cut of the channels low .. high: score 0 when none, else a
    // value in the band of the test that found it. Values below channel go
    // to the lower side. isShave: no event moves (all on one side),
    // emptyBelow: the empty side of a shave. The tests stop as soon as no
    // later tier could beat best, the score the caller already holds.
    void EvaluateDivision(SInt16 low, SInt16 high, SInt32& channel, float& score, bool& isShave, bool& emptyBelow,
                          float best);

    // Kernel-smooths the counts of low .. high (the rest stays 0); a second
    // smoothing is a failed check.
    void SmoothCluster(SInt16 low, SInt16 high);
    bool IsClusterSmoothed() const { return fClusterSmoothed; }
    // The smoothed value of a channel (0 before smoothing or outside).
    float SmoothedAt(SInt32 channel) const;

    // The first bins at which the running count from bin 0 exceeds 20, 50
    // and 80 % of the events; -1 for a fraction never exceeded.
    void ComputeJoinPercentiles(SInt32& p20, SInt32& p50, SInt32& p80) const;

    SInt32 GetZeroChannel() const { return fZeroChannel; }

private:
    // The four running arrays of the range low .. high, with the smoothing.
    void BuildRunningArrays(SInt16 low, SInt16 high);
    float SeparationScore(SInt16 low, SInt32 n, SInt32& channel) const;
    float SimplePeakScore(SInt16 low, SInt32 n, SInt32& channel) const;
    float UniDivisionScore(SInt16 low, SInt32 n, SInt32& channel) const;
    // Least-squares slope of the w smoothed values from channel c - h.
    float SlopeAt(SInt32 c, SInt32 h, SInt32 w) const;

    SInt32 fZeroChannel = 0;
    bool fShavingDone = false;
    bool fSeparationDone = false;
    bool fSimplePeakDone = false;
    bool fClusterSmoothed = false;
    std::vector<float> fSmoothed;     // one value per channel
    std::vector<float> fCumBelow;     // entry k: channel low + k
    std::vector<float> fCumAbove;
    std::vector<float> fMaxBelow;
    std::vector<float> fMaxAbove;
    SInt32 fLowest = -1;
    SInt32 fHighest = -1;
};
