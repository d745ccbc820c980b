/*
 * Turns a tab-separated table of samples into groups, tests how the groups' class fractions
 * differ, and builds the menu and batch-table texts. Parsing fills a BivCharacteristics, and the
 * menu, value and group functions only read it. The sample number joins the table to the event
 * counts, serving directly as index into the count arrays. BivNormaliseWith stands apart: it
 * rewrites a difference grid in place from its densities, so it has to run before those are
 * released.
 */
#include "Source/Analysis/Platforms/Comparison/BivCompMap.h"

#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "SClass/Strings/StringUtilities.h"
#include "Source/Analysis/Platforms/Comparison/BivariateDifference.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>

const SString& BivCharacteristics::Value(SInt32 k, SInt32 j) const
{
    // Static, so that the reference returned for a position outside the table stays valid after
    // the call.
    static const SString sEmpty;
    if (k < 0 || size_t(k) >= values.size() || j < 0 || size_t(j) >= values[size_t(k)].size())
        return sEmpty;
    return values[size_t(k)][size_t(j)];
}

namespace {

// The decimal integer a cell begins with (after blanks); 0 when none.
SInt32 BivCellNumber(const std::string& cell)
{
    size_t start = cell.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    // from_chars takes a minus sign but no plus, so "+12" is read as 12 only because the plus is
    // skipped here.
    if (cell[start] == '+')
        ++start;
    long long v = 0;
    // Text after the digits is ignored, so "12abc" gives 12. A number too long for long long gives
    // 0, while one that only exceeds 32 bits is clamped: 3000000000 becomes 2147483647.
    const auto [end, ec] = std::from_chars(cell.data() + start, cell.data() + cell.size(), v);
    (void)end;
    if (ec != std::errc())
        return 0;
    return SInt32(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void BivParseCharacteristics(const SString& text, BivCharacteristics& out)
{
    out = BivCharacteristics();
    std::string s = StdOfSString(text);
    // A CR LF pair becomes two carriage returns; the empty line this makes between them is dropped
    // in the loop.
    std::replace(s.begin(), s.end(), '\n', '\r');
    std::erase(s, '"');
    bool header = true;
    for (const std::string& line : SplitAt(s, '\r')) {
        if (line.empty())
            continue;
        const std::vector<std::string> cells = SplitAt(line, '\t');
        if (header) {
            for (size_t i = 1; i < cells.size(); ++i) out.names.InsertItemAt(out.names.GetCount(), SStringOfStd(cells[i]));
            out.values.resize(size_t(out.names.GetCount()));
            header = false;
            continue;
        }
        out.sampleNumbers.push_back(BivCellNumber(cells.empty() ? std::string() : cells[0]));
        // Every column gets one entry per data line, which keeps each values[k] as long as
        // sampleNumbers. Cells beyond the last name are ignored.
        for (size_t k = 0; k < out.values.size(); ++k)
            out.values[k].push_back(k + 1 < cells.size() ? SStringOfStd(cells[k + 1]) : SString());
    }
}

bool BivIsBlankText(const SString& text)
{
    const std::string s = StdOfSString(text);
    return s.find_first_not_of(" \t\r") == std::string::npos;
}

// BivChoiceOfMenuItem subtracts this count, so it has to match the items
// BivCharacteristicMenuItems puts before the names.
SInt32 BivFixedCharacteristicItems(const BivCharacteristics& c) { return c.Count() > 1 ? 3 : 1; }

std::vector<SString> BivCharacteristicMenuItems(const BivCharacteristics& c)
{
    std::vector<SString> items{SString("Choose")};
    if (BivFixedCharacteristicItems(c) == 3) {
        items.emplace_back("Batch all characteristics");
        items.emplace_back("-");
    }
    for (SInt32 k = 0; k < c.Count(); ++k) items.push_back(*c.names[k]);
    return items;
}

BivMenuChoice BivChoiceOfMenuItem(SInt32 v, SInt32 f, SInt32& characteristic)
{
    characteristic = -1;
    // Tested first, because item 2 is the batch item only when there are three fixed ones. With f
    // = 3 item 4 is characteristic 0; with f = 1 item 2 is.
    if (v > f) {
        characteristic = v - f - 1;
        return BivMenuChoice::kCharacteristic;
    }
    if (v <= 1)
        return BivMenuChoice::kChoose;
    if (v == 2)
        return BivMenuChoice::kBatch;
    return BivMenuChoice::kSeparator;
}

SStringArray BivCharacteristicValues(const BivCharacteristics& c, SInt32 k)
{
    std::set<std::string> seen;
    SStringArray out;
    const SInt32 first = k < 0 ? 0 : k;
    // A k past the end leaves last below first and so an empty result: k = 5 with 2
    // characteristics gives the range 5 to 1.
    const SInt32 last = k < 0 ? c.Count() - 1 : std::min(k, c.Count() - 1);
    for (SInt32 m = first; m <= last; ++m)
        for (SInt32 j = 0; j < c.Lines(); ++j) {
            const SString& v = c.Value(m, j);
            if (v.Length() == 0)
                continue;
            if (seen.insert(StdOfSString(v)).second)
                out.InsertItemAt(out.GetCount(), v);
        }
    out.SetCaseSensitive(true);
    out.Sort(true);
    return out;
}

TSArray<SInt32> BivSamplesWithValue(const BivCharacteristics& c, SInt32 k, const SString& value)
{
    TSArray<SInt32> out;
    for (SInt32 j = 0; j < c.Lines(); ++j)
        if (c.Value(k, j).IsEqual(value))
            out[out.GetCount()] = c.sampleNumbers[size_t(j)];
    return out;
}

void BivCompareGroups(const BivCharacteristics& c, SInt32 k, const SString& value1, const SString& value2,
                      const TSArray<SInt32>& totals, const TSArray<SInt32>& up, const TSArray<SInt32>& lo,
                      BivGroupTest& out)
{
    out = BivGroupTest();
    const SInt32 n = totals.GetCount();
    if (n <= 0 || k < 0 || k >= c.Count())
        return;
    // One flag per sample number, so a sample on several lines counts once. Lines with different
    // values can still put it in both groups.
    std::vector<UInt8> in1(size_t(n), 0), in2(size_t(n), 0);
    for (SInt32 j = 0; j < c.Lines(); ++j) {
        const SInt32 s = c.sampleNumbers[size_t(j)];
        // Numbers without a slot have no events to compare.
        if (s < 0 || s >= n || totals[s] <= 0)
            continue;
        const SString& v = c.Value(k, j);
        if (v.IsEqual(value1))
            in1[size_t(s)] = 1;
        if (v.IsEqual(value2))
            in2[size_t(s)] = 1;
    }
    const auto countAt = [](const TSArray<SInt32>& a, SInt32 s) { return s < a.GetCount() ? a[s] : 0; };
    for (SInt32 s = 0; s < n; ++s) {
        // With a total of 0 these quotients mean nothing, but then neither flag is set and they
        // are not read.
        const float total = float(totals[s]);
        const double fu = double(float(countAt(up, s)) / total);
        const double fl = double(float(countAt(lo, s)) / total);
        if (in1[size_t(s)] != 0) {
            ++out.samples1;
            out.upper1[out.upper1.GetCount()] = fu;
            out.lower1[out.lower1.GetCount()] = fl;
        }
        if (in2[size_t(s)] != 0) {
            ++out.samples2;
            out.upper2[out.upper2.GetCount()] = fu;
            out.lower2[out.lower2.GetCount()] = fl;
        }
    }
    out.pUpper = StudentsTTest(out.upper1, out.upper2, true, true, 1e-20, true);
    out.pLower = StudentsTTest(out.lower1, out.lower2, true, true, 1e-20, true);
    out.pUpperText = BivPValueText(out.pUpper);
    out.pLowerText = BivPValueText(out.pLower);
}

SString BivPValueText(double p)
{
    SString text;
    // Compared after rounding to float, so 0.99999999 becomes 1 and gives no text; neither does
    // NaN.
    const float single = float(p);
    if (single < 1.0f)
        text.Assign(single, SInt32(0));
    return text;
}

// A largest number of 12 gives 13 slots, 0 to 12. The cap is applied in double, before the
// conversion, so a huge value can't overflow SInt32.
SInt32 BivSampleSlots(double largest)
{
    if (!std::isfinite(largest) || largest < 0.0)
        return 0;
    // Sample numbers past a million have no slot (as the list gates keep them).
    return SInt32(std::min(std::floor(largest + 1.0), double(1 << 20)));
}

void BivNormaliseWith(BivDifference& d, SInt32 nrm1, SInt32 nrm2, double c)
{
    if (!d.HasGrid() || !d.HasDensities())
        return;
    const double pos = nrm1 > 0 ? double(nrm1) : double(d.max);
    const double neg = nrm2 > 0 ? double(nrm2) : -double(d.min);
    for (size_t i = 0; i < d.diff.size(); ++i) {
        // Starts from the densities because diff already carries an earlier divisor and exponent,
        // so repeated calls don't compound. With nrm1 = 200 and c = 0.5 a difference of 50 gives
        // 0.25 to the power 0.5, which is 0.5.
        const double v = double(d.densA[i]) - double(d.densB[i]);
        if (v > 0.0 && pos > 0.0)
            d.diff[i] = float(std::pow(std::min(v / pos, 1.0), c));
        else if (v < 0.0 && neg > 0.0)
            d.diff[i] = float(-std::pow(std::min(-v / neg, 1.0), c));
        else
            d.diff[i] = 0.0f;
    }
}

SString BivBatchHeader(const SString& value1, const SString& value2)
{
    SString text("Category");
    // Ten columns, each title once per value; BivBatchLine must write its cells in this same
    // order.
    for (const char* title : {"# Samples: ", "pVal: ", "Specificity: ", "Sensitivity: ", "# Events: "})
        for (const SString* v : {&value1, &value2}) text.Append('\t').Append(title).Append(*v);
    text.Append('\r');
    return text;
}

namespace {

SString BivWithoutLastCharacter(const SString& s)
{
    return s.Length() > 0 ? SString(s.Data(), s.Length() - 1) : SString();
}

}  // namespace

SString BivBatchLine(const SString& characteristic, const BivMapResults& r)
{
    SString text(characteristic);
    for (const SString* cell : {&r.samples1, &r.samples2, &r.pUpper, &r.pLower}) text.Append('\t').Append(*cell);
    for (const SString* cell : {&r.specA, &r.specB, &r.sensA, &r.sensB})
        text.Append('\t').Append(BivWithoutLastCharacter(*cell));
    text.Append('\t').Append(r.events1).Append('\t').Append(r.events2).Append('\r');
    return text;
}
