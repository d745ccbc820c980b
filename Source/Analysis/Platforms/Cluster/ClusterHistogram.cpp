/*
 * Finds the best cut of one node along one parameter from a histogram of its events.
 * EvaluateDivision records the occupied channels and tries to shave off an empty margin; only when
 * no shave is returned does it smooth the counts and build the running sums and maxima that the
 * later tests read. The tests run from the highest score band to the lowest, and flags mark the
 * first three once tried, so a repeated call goes on with the next one. The cached extremes and
 * arrays tie an object to one channel range with fixed counts, while the settings are static and
 * change for all objects at once.
 */
#include "Source/Analysis/Platforms/Cluster/ClusterHistogram.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <new>

// The engine's resolution never exceeds the histogram's bin limit, so a
// channel is its own bin throughout.

ClusterHistogram::ClusterHistogram(SInt32 resolution, SInt32 zeroChannel)
    : GHistogram(resolution, resolution), fZeroChannel(zeroChannel)
{
}

ClusterHistogram::~ClusterHistogram() = default;

void ClusterHistogram::SetValues(float shaveThreshold, float shaveMinimumChannels, float separationValleyWeight,
                                 float separationEventDivisionWeight, float separationMaxValleySize,
                                 bool uniDivisionAttempt, float uniDivisionPercentile, float uniDivisionCount,
                                 float minChannelDivision, float spkMinMode, float spkSlopeWidth, bool findSimplePeak,
                                 float spkTriggerSlope, float spkFireSlope)
{
    fShaveThreshold = shaveThreshold;
    fShaveMinimumChannels = shaveMinimumChannels;
    fSeparationValleyWeight = separationValleyWeight;
    fSeparationEventDivisionWeight = separationEventDivisionWeight;
    fSeparationMaxValleySize = separationMaxValleySize;
    fUniDivisionAttempt = uniDivisionAttempt;
    const double p = uniDivisionPercentile;
    // Both tails are measured with the same share of events, so the percentile is folded into its
    // smaller half: 0.8 becomes 0.2.
    fUniDivisionPercentile = static_cast<float>(std::min(p, 1.0 - p));
    fUniDivisionCount = uniDivisionCount;
    fMinChannelDivision = minChannelDivision;
    fSPkMinMode = spkMinMode;
    fSPkSlopeWidth = spkSlopeWidth;
    fFindSimplePeak = findSimplePeak;
    fSPkTriggerSlope = spkTriggerSlope;
    fSPkFireSlope = spkFireSlope;
}

float ClusterHistogram::SmoothedAt(SInt32 channel) const
{
    // fSmoothed is empty until SmoothCluster has run, so the size test also covers reads before
    // smoothing. A slope window may therefore reach past the histogram and simply reads zeros
    // there.
    if (channel < 0 || static_cast<size_t>(channel) >= fSmoothed.size())
        return 0.0f;
    return fSmoothed[static_cast<size_t>(channel)];
}

void ClusterHistogram::SmoothCluster(SInt16 low, SInt16 high)
{
    if (fClusterSmoothed)
        AssertionFailed("!fSmoothed", __FILE__, __LINE__);
    const SInt32 bins = GetNBuckets();
    // Clamping keeps the reads of counts and the writes into fSmoothed inside the histogram. A
    // range wholly outside ends with lo above hi, and every value stays 0.
    const SInt32 lo = std::max<SInt32>(low, 0);
    const SInt32 hi = std::min<SInt32>(high, bins - 1);
    try {
        fSmoothed.assign(static_cast<size_t>(std::max<SInt32>(bins, 0)), 0.0f);
        if (lo <= hi) {
            const SInt32 n = hi - lo + 1;
            // Only the counts of the range are copied and handed over, so events outside it cannot
            // spill into the smoothed values near its ends.
            std::vector<SInt32> counts(static_cast<size_t>(n));
            for (SInt32 k = 0; k < n; ++k)
                counts[static_cast<size_t>(k)] = EventsAt(lo + k);
            SmoothHistogram(static_cast<SInt16>(std::min<SInt32>(bins, 0x7FFF)), counts.data(),
                            fSmoothed.data() + lo, n);
        }
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
    fClusterSmoothed = true;
}

// Turns the smoothed curve into four tables indexed by the offset from low, so a test reads the
// sum and the peak on either side of a candidate cut directly. Both directions include the channel
// itself. Smoothed values 2, 5, 1 give sums 2, 7, 8 from below and 8, 6, 1 from above, with maxima
// 2, 5, 5 and 5, 5, 1.
void ClusterHistogram::BuildRunningArrays(SInt16 low, SInt16 high)
{
    // Reading before smoothing would fill the tables with zeros, and smoothing twice trips the
    // check in SmoothCluster, so a curve the caller has already smoothed is reused.
    if (!fClusterSmoothed)
        SmoothCluster(low, high);
    const SInt32 n = high - low + 1;
    try {
        fCumBelow.assign(static_cast<size_t>(n), 0.0f);
        fCumAbove.assign(static_cast<size_t>(n), 0.0f);
        fMaxBelow.assign(static_cast<size_t>(n), 0.0f);
        fMaxAbove.assign(static_cast<size_t>(n), 0.0f);
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
    float sum = 0.0f, peak = 0.0f;
    for (SInt32 k = 0; k < n; ++k) {
        const float v = SmoothedAt(low + k);
        sum += v;
        peak = std::max(peak, v);
        fCumBelow[static_cast<size_t>(k)] = sum;
        fMaxBelow[static_cast<size_t>(k)] = peak;
    }
    sum = 0.0f;
    peak = 0.0f;
    for (SInt32 k = n - 1; k >= 0; --k) {
        const float v = SmoothedAt(low + k);
        sum += v;
        peak = std::max(peak, v);
        fCumAbove[static_cast<size_t>(k)] = sum;
        fMaxAbove[static_cast<size_t>(k)] = peak;
    }
}

void ClusterHistogram::EvaluateDivision(SInt16 low, SInt16 high, SInt32& channel, float& score, bool& isShave,
                                        bool& emptyBelow, float best)
{
    score = 0.0f;
    channel = 0;
    isShave = true;
    emptyBelow = true;
    const SInt32 n = high - low + 1;
    // A single channel cannot be split, and a range reaching outside the histogram is refused;
    // both leave the score at 0.
    if (n <= 1 || low < 0 || high >= GetNBuckets())
        return;

    // The occupied extremes are searched once and kept for later calls, so no events may be added
    // after the first evaluation.
    if (fLowest < 0) {
        for (SInt32 c = low; c <= high; ++c)
            if (EventsAt(c) > 0) {
                if (fLowest < 0)
                    fLowest = c;
                fHighest = c;
            }
        if (fLowest < 0)
            return;   // nothing to divide
    }

    // The wider of the two empty margins is the candidate. With range 0 to 255 and events from 40
    // to 200, 55 channels are empty above and 40 below, so f is about 0.215 and e is 55. At
    // thresholds 0.1 and 16 the cut falls at channel 201 with the empty side above, and at
    // resolution 256 the score is 900 + 55 x 100 / 256, about 921.5.
    if (!fShavingDone) {
        fShavingDone = true;
        const SInt32 topEmpty = high - fHighest;
        const SInt32 bottomEmpty = fLowest - low;
        const float f = static_cast<float>(std::max(topEmpty, bottomEmpty)) / static_cast<float>(n);
        const SInt32 e = static_cast<SInt32>(static_cast<float>(n) * f);
        if (f > fShaveThreshold && static_cast<float>(e) > fShaveMinimumChannels) {
            if (static_cast<float>(topEmpty) / n > static_cast<float>(bottomEmpty) / n) {
                channel = fHighest + 1;
                emptyBelow = false;
            } else {
                channel = fLowest;
                emptyBelow = true;
            }
            score = BaseShavingValue + static_cast<float>(e) * SeriesRange / static_cast<float>(GetNBuckets());
            return;
        }
    }
    // Leaving here spares the smoothing and the running arrays, which the shave test does not
    // need.
    if (best >= BaseShavingValue)
        return;

    isShave = false;
    if (fCumBelow.empty())
        BuildRunningArrays(low, high);
    if (static_cast<SInt32>(fCumBelow.size()) != n)
        return;   // the arrays belong to another range

    // The flag is set before the test runs, so a caller that comes back after receiving a valley
    // moves on to the lower bands instead of getting the same cut again.
    if (!fSeparationDone) {
        fSeparationDone = true;
        score = SeparationScore(low, n, channel);
        if (score > 0.0f)
            return;
    }
    if (best >= BaseSeparationValue)
        return;

    // The range must be wider than two slope windows: at a width of 5 it needs more than 10
    // channels.
    if (fFindSimplePeak && !fSimplePeakDone && static_cast<float>(n) > 2.0f * fSPkSlopeWidth) {
        fSimplePeakDone = true;
        score = SimplePeakScore(low, n, channel);
        if (score > 0.0f)
            return;
        channel = 0;
    }
    // The last test has no flag; it depends only on stored arrays and settings, so repeating it
    // gives the same answer.
    if (best >= BaseSimplePeakValue || !fUniDivisionAttempt || static_cast<float>(GetTotal()) <= fUniDivisionCount)
        return;
    score = UniDivisionScore(low, n, channel);
}

float ClusterHistogram::SeparationScore(SInt16 low, SInt32 n, SInt32& channel) const
{
    // The cut stays at least fMinChannelDivision above the zero channel, at least one channel
    // above low so that the lower box is not empty, and not below the lowest event.
    const SInt32 first = std::max(
        static_cast<SInt32>(std::max(static_cast<float>(fZeroChannel) + fMinChannelDivision - low, 1.0f)),
        fLowest - low);
    const SInt32 last = std::min(fHighest - low, n);   // excluded
    const float weights = fSeparationEventDivisionWeight + fSeparationValleyWeight;
    float bestCombined = 0.0f;
    SInt32 taken = -1;
    for (SInt32 k = std::max<SInt32>(first, 0); k < last; ++k) {
        const auto i = static_cast<size_t>(k);
        const float a = fCumBelow[i], b = fCumAbove[i];
        const float larger = std::max(a, b);
        // The lower of the two flanking peaks sets the scale. Since both maxima include the
        // channel itself, its value cannot exceed this peak and the depth stays between 0 and 1.
        const float peak = std::min(fMaxAbove[i], fMaxBelow[i]);
        if (larger <= 0.0f || peak <= 0.0f || weights == 0.0f)
            continue;
        const float balance = std::min(a, b) / larger;
        const float depth = 1.0f - SmoothedAt(low + k) / peak;
        // With sums 400 and 600, a lower peak of 50 and a valley of 10, balance is 0.667 and depth
        // 0.8. Weights 1 and 10 give (0.667 + 8) / 11, about 0.788, hence a score near 878.8. The
        // strict comparison below keeps the lowest channel among equals.
        const float combined =
            (balance * fSeparationEventDivisionWeight + depth * fSeparationValleyWeight) / weights;
        if (combined > bestCombined && depth > 1.0f - fSeparationMaxValleySize) {
            bestCombined = combined;
            taken = k;
        }
    }
    if (taken < 0)
        return 0.0f;
    channel = low + taken;
    return bestCombined * SeriesRange + BaseSeparationValue;
}

float ClusterHistogram::SlopeAt(SInt32 c, SInt32 h, SInt32 w) const
{
    // A slope needs at least two points.
    if (w < 2)
        return 0.0f;
    std::vector<float> y(static_cast<size_t>(w));
    for (SInt32 i = 0; i < w; ++i)
        y[static_cast<size_t>(i)] = SmoothedAt(c - h + i);
    return Slope(y.data(), w, nullptr);
}

float ClusterHistogram::SimplePeakScore(SInt16 low, SInt32 n, SInt32& channel) const
{
    // A width of 5 gives h = 2 and w = 5, a window from two channels below to two above its
    // centre. The bounds that follow keep this window within the occupied channels while the mode
    // is sought.
    const SInt32 h = static_cast<SInt32>(0.5f * fSPkSlopeWidth);
    const SInt32 w = static_cast<SInt16>(fSPkSlopeWidth);
    const SInt32 first = static_cast<SInt32>(
        std::max(static_cast<float>(fZeroChannel) + fMinChannelDivision - low, static_cast<float>(fLowest - low + h)));
    const SInt32 last = std::min(n, fHighest - low - h);   // excluded
    SInt32 mode = -1;
    float modeValue = 0.0f;
    for (SInt32 k = std::max<SInt32>(first, 0); k < last; ++k) {
        const float v = SmoothedAt(low + k);
        if (mode < 0 || v > modeValue) {
            mode = low + k;
            modeValue = v;
        }
    }
    if (mode < 0 || modeValue < fSPkMinMode)
        return 0.0f;

    const float trigger = modeValue * fSPkTriggerSlope;
    bool upperDone = false, lowerDone = false;
    SInt32 upperCut = -1, lowerCut = -1;
    float maxFall = 0.0f, maxRise = 0.0f, lastFall = 0.0f, lastRise = 0.0f;
    // Walks outward from the mode on both flanks at once. A flank must first be steeper than the
    // trigger; the cut is then where its slope drops under a fraction of the steepest slope seen.
    // With a mode of 200 and both factors 0.1, the trigger is 20, and a steepest fall of 30 puts
    // the cut where the fall is under 3. A side that meets the occupied edge first yields no cut.
    for (SInt32 s = 1; !upperDone || !lowerDone; ++s) {
        if (!upperDone) {
            const SInt32 c = mode + s;
            if (c > fHighest - h) {
                upperDone = true;
            } else {
                const float fall = -SlopeAt(c, h, w);
                lastFall = fall;
                if (fall > trigger)
                    maxFall = std::max(maxFall, fall);
                if (maxFall > 0.0f && fall < maxFall * fSPkFireSlope) {
                    upperDone = true;
                    upperCut = c;
                }
            }
        }
        if (!lowerDone) {
            const SInt32 c = mode - s;
            if (c < fLowest + h) {
                lowerDone = true;
            } else {
                const float rise = SlopeAt(c, h, w);
                lastRise = rise;
                if (rise > trigger)
                    maxRise = std::max(maxRise, rise);
                if (maxRise > 0.0f && rise < maxRise * fSPkFireSlope) {
                    lowerDone = true;
                    lowerCut = c;
                }
            }
        }
    }

    SInt32 cut = -1;
    float steepness = 0.0f;
    if (upperCut >= 0 && lowerCut >= 0) {
        // With two cuts, the one leaving the wider occupied tail wins. For events from 20 to 200
        // and cuts at 90 and 150, the tails span 70 and 50 channels, so 90 is taken; a tie also
        // goes to the lower cut.
        if (fHighest - upperCut <= lowerCut - fLowest) {
            cut = lowerCut;
            steepness = maxRise;
        } else {
            cut = upperCut;
            steepness = maxFall;
        }
    } else if (upperCut >= 0) {
        cut = upperCut;
        steepness = lastFall;
    } else if (lowerCut >= 0) {
        cut = lowerCut;
        steepness = lastRise;
    }
    if (cut <= 0)
        return 0.0f;
    channel = cut;
    // The cap just under 100 keeps a very steep flank from reaching the separation band at 800.
    return static_cast<float>(static_cast<double>(BaseSimplePeakValue) +
                              std::min(static_cast<double>(steepness), static_cast<double>(SeriesRange) - 0.01));
}

float ClusterHistogram::UniDivisionScore(SInt16 low, SInt32 n, SInt32& channel) const
{
    const float total = fCumBelow[static_cast<size_t>(n - 1)];
    if (!(total > 0.0f))
        return 0.0f;
    // The low position is sought upward and the high position downward in the same loop, which
    // ends at the median. A position not found by then takes the median's place.
    const SInt32 half = static_cast<SInt32>(total * 0.5f);
    const SInt32 q = static_cast<SInt32>(total * fUniDivisionPercentile);
    SInt32 lowPos = -1, highPos = -1, median = -1;
    for (SInt32 k = 0; k < n && median < 0; ++k) {
        if (fCumBelow[static_cast<size_t>(k)] > static_cast<float>(half)) {
            median = k;
            if (lowPos < 0)
                lowPos = k;
            if (highPos < 0)
                highPos = k;
        }
        if (lowPos < 0 && fCumBelow[static_cast<size_t>(k)] > static_cast<float>(q))
            lowPos = k;
        if (highPos < 0 && fCumAbove[static_cast<size_t>(n - 1 - k)] > static_cast<float>(q))
            highPos = n - 1 - k;
    }
    if (median < 0)
        return 0.0f;
    float f = 0.0f;
    // The longer side of the median is the skewed one. With 100 channels, low position 30, median
    // 60 and high position 70, the distances are 30 and 10, so the cut is low + 31 and the score
    // 630, provided the low position clears the minimum distance from the zero channel.
    if (median - lowPos > highPos - median &&
        static_cast<float>(lowPos) > static_cast<float>(fZeroChannel) + fMinChannelDivision - low) {
        channel = low + lowPos + 1;
        f = static_cast<float>(lowPos) / static_cast<float>(n);
    } else {
        // At least one channel is left below the cut, even when the high position is at the very
        // start.
        channel = low + std::max<SInt32>(highPos, 1);
        f = static_cast<float>(n - highPos) / static_cast<float>(n);
    }
    return f > 0.0f ? f * SeriesRange + BaseUniDivisionValue : 0.0f;
}

void ClusterHistogram::ComputeJoinPercentiles(SInt32& p20, SInt32& p50, SInt32& p80) const
{
    // The comparisons are strict, so an empty histogram leaves all three at -1. Ten events in each
    // of channels 3, 4 and 5 give running counts 10, 20 and 30 against limits 6, 15 and 24, hence
    // 3, 4 and 5.
    p20 = p50 = p80 = -1;
    const double total = GetTotal();
    double sum = 0.0;
    for (SInt32 b = 0; b < GetNBuckets() && p80 < 0; ++b) {
        sum += EventsAt(b);
        if (p20 < 0 && sum > 0.2 * total)
            p20 = b;
        if (p50 < 0 && sum > 0.5 * total)
            p50 = b;
        if (p80 < 0 && sum > 0.8 * total)
            p80 = b;
    }
}
