#pragma once
// The kinds of statistic an analysis node can show, their display names and
// the text of a statistic that cannot be computed.
#include "Platform/Toolbox/MacTypes.h"

// 8-bit: a statistic node keeps its kind in one byte.
enum EStatType : UInt8 {
    kStat_None = 0,
    kStat_Median = 1,
    kStat_Mean = 2,
    kStat_GeomMean = 3,
    kStat_RobustCV = 4,
    kStat_CV = 5,
    kStat_Percentile = 6,
    kStat_FreqOfTotal = 7,
    kStat_FreqOfParent = 8,
    kStat_FreqOfGrandparent = 9,
    kStat_Count = 10,
    kStat_Mode = 11,
    kStat_ChannelMean = 12,
    kStat_ChannelMedian = 13,
    kStat_ChannelCV = 14,
    kStat_ChannelPercentile = 15,
    kStat_ChannelMode = 16,
    kStat_FreqOf = 17,
    kStat_SD = 18,
    kStat_ChannelSD = 19,
    kStat_MADPercent = 20,
    kStat_RobustSD = 21,
};

// Entry k is the display name of kind k; entries 0 and 22 are empty (22 ends
// the list for loops that run until an empty name).
inline constexpr const char* kQyntelStatisticStrings[23] = {
    "",
    "Median",
    "Mean",
    "Geom. Mean",
    "Robust CV",
    "CV",
    "%ile",
    "Freq. of Total",
    "Freq. of Parent",
    "Freq. of Grandparent",
    "Count",
    "Mode",
    "Mean (Channel #)",
    "Median (Channel #)",
    "CV (Channel #)",
    "%ile (Channel #)",
    "Mode (Channel #)",
    "Freq. of",
    "SD",
    "SD (channel #)",
    "Median Abs Dev (%)",
    "Robust SD",
    "",
};

// The text of a statistic that cannot be computed: the bullet (Mac Roman 0xA5).
inline constexpr const char kInvalidStatString[] = "\xA5";
