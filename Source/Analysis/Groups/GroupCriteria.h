#pragma once
// A group's membership rules: keyword criteria and their comparators and
// connectors, apart from the group for files that only read or write rules.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

// Comparators of a keyword criterion.
enum : UInt8 {
    kCriterionEquals = 1,
    kCriterionNotEquals = 2,
    kCriterionGreater = 3,
    kCriterionGreaterOrEqual = 4,
    kCriterionLess = 5,
    kCriterionLessOrEqual = 6,
    kCriterionContains = 7,
    kCriterionLacks = 8,
};
// Connectors folding a criterion into the result (0: skipped).
enum : UInt8 {
    kConnectorAnd = 1,
    kConnectorOr = 2,
    kConnectorAndNot = 3,
};

// One keyword criterion: length-prefixed keyword and value of at most 63
// characters.
struct ValCriteria {
    UInt8 connector = 0;
    UInt8 comparator = 0;
    Str63 keyword = {0};
    Str63 value = {0};
};
static_assert(sizeof(ValCriteria) == 130, "ValCriteria is a 130-byte record");

constexpr SInt16 kMaxCriteria = 20;
// The keyword name that matches a value in any keyword.
extern const char* const kMatchAnyKeywordAttribute;   // "*AnyKeyword*"
// The command of the criteria formula that stands for a keyword's value.
extern const char* const kKeywordCommand;              // "<Keyword "
// First cell of an iteration table that asks for the n-th member.
extern const char* const kText_IterateByNth;           // "*IterateByNth*"
// Sample numbers below this have a membership byte.
constexpr UInt32 kGroupMemberFlagCount = 10000;

// The membership rules of a group.
struct GroupAttributes {
    UInt8 live = 0;
    SStringArray matchPanels;
    SInt16 nCriteria = 0;
    TSArray<ValCriteria> criteria;
    SString criteriaFormula;
    SString refGroupName;
    UInt8 refGroupOnly = 0;
    UInt8 synchronized = 0;
    UInt8 stainMismatch = 1;
};
