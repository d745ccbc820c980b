#pragma once
// The model behind the sample-group comparison map: a characteristics file
// (sample number and characteristic values per line), the groups of samples
// two values of one characteristic select, the per-sample class fractions
// and their p-values, the fixed colour scale of the normalisers, and the
// lines of the batch table.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <vector>

class BivDifference;

// A characteristics file as read.
struct BivCharacteristics {
    SStringArray names;                       // header cells after the first, in file order
    std::vector<SInt32> sampleNumbers;        // one per data line
    std::vector<std::vector<SString>> values;  // values[k][j]: characteristic k on data line j

    SInt32 Count() const { return names.GetCount(); }
    SInt32 Lines() const { return SInt32(sampleNumbers.size()); }
    // The value of characteristic k on line j; empty outside the file.
    const SString& Value(SInt32 k, SInt32 j) const;
};

// Line feeds become carriage returns, double quotes go; line 1 names the
// characteristics, every further non-empty line gives a sample number (0
// when its first cell is no number) and one value per characteristic
// (empty where the line is short).
void BivParseCharacteristics(const SString& text, BivCharacteristics& out);

// Only spaces, tabs or carriage returns.
bool BivIsBlankText(const SString& text);

// The fixed items at the top of the characteristic menu: "Choose", and with
// more than one characteristic "Batch all characteristics" and "-".
SInt32 BivFixedCharacteristicItems(const BivCharacteristics& c);
// The menu's items in order: the fixed ones, then the names.
std::vector<SString> BivCharacteristicMenuItems(const BivCharacteristics& c);

// What choosing item v of the characteristic menu means, f fixed items.
enum class BivMenuChoice { kCharacteristic, kChoose, kBatch, kSeparator };
BivMenuChoice BivChoiceOfMenuItem(SInt32 v, SInt32 f, SInt32& characteristic);

// The distinct non-empty values of characteristic k (of all when k < 0),
// sorted case-sensitively.
SStringArray BivCharacteristicValues(const BivCharacteristics& c, SInt32 k);

// The sample numbers of the lines whose characteristic k equals value
// exactly, in line order.
TSArray<SInt32> BivSamplesWithValue(const BivCharacteristics& c, SInt32 k, const SString& value);

// The samples' class fractions of two groups and their p-values.
struct BivGroupTest {
    SInt32 samples1 = 0;
    SInt32 samples2 = 0;
    TSArray<double> upper1, lower1, upper2, lower2;
    double pUpper = 1.0;
    double pLower = 1.0;
    SString pUpperText;  // empty unless p < 1
    SString pLowerText;
};

// n = totals' length (events per sample number). A line's sample s joins a
// group when its characteristic k has the group's value and 0 <= s < n with
// totals[s] > 0; its fractions are up[s] / totals[s] and lo[s] / totals[s]
// (up and lo may be shorter or longer than totals: a missing count is 0).
// Samples are visited once each, in increasing number.
void BivCompareGroups(const BivCharacteristics& c, SInt32 k, const SString& value1, const SString& value2,
                      const TSArray<SInt32>& totals, const TSArray<SInt32>& up, const TSArray<SInt32>& lo,
                      BivGroupTest& out);

// A p-value as the captions show it: empty for 1 or more.
SString BivPValueText(double p);

// The length of the per-sample totals: the integer part of the largest
// sample number + 1; 0 for a largest value that is negative or not finite.
SInt32 BivSampleSlots(double largest);

// Normalises the difference of the densities again with fixed divisors:
// positive differences by nrm1 when above 0 (else the largest), negative
// ones by nrm2 when above 0 (else the smallest's size), each capped at 1
// before the exponent c. Needs the densities.
void BivNormaliseWith(BivDifference& d, SInt32 nrm1, SInt32 nrm2, double c);

// The results of one comparison, as the batch table and frames show them.
struct BivMapResults {
    SString value1, value2;
    SString samples1, samples2;
    SString pUpper, pLower;
    SString specA, specB, sensA, sensB;
    SString events1, events2;
};

// The batch table's header line, ended by a carriage return.
SString BivBatchHeader(const SString& value1, const SString& value2);
// One line of the batch table: the four percentages lose their last
// character (the "%").
SString BivBatchLine(const SString& characteristic, const BivMapResults& r);
