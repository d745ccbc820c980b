// The compensation wizard: fluorochromes and detectors of the control
// rows. Finds the parameters all controls share, guesses each control's
// detector from where its events are brightest, assigns detectors to all
// controls at once, recognises unstained controls, fills Comp Names and
// orders detector names by laser and wavelength.
#include "Source/UI/Platforms/Compensation/FCompWizard.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Title of the keyword dialog of "All: Copy from Keyword".
const char* const kCWChooseFluorKeywordTitle = "Choose the keyword containing Fluor name";

// Sets a flag for a scope and puts the earlier value back.
class StCWFluorFlag {
public:
    // The saved value, not false, is put back, so when a method that holds the flag calls another
    // that sets it, the flag stays set until the outer scope ends.
    explicit StCWFluorFlag(bool& flag) : fFlag(flag), fSaved(flag) { fFlag = true; }
    ~StCWFluorFlag() { fFlag = fSaved; }
    StCWFluorFlag(const StCWFluorFlag&) = delete;
    StCWFluorFlag& operator=(const StCWFluorFlag&) = delete;

private:
    bool& fFlag;
    bool fSaved;
};

// Writes a cell of an existing control row only; the window's own
// writer would add rows for any row number.
void CWFluorSetCell(FCompWizard& wizard, UInt32 row, SInt32 col, const SString& text)
{
    // Control rows count from 1, so 0 is refused along with rows past the last control, and the
    // call then does nothing.
    if (row == 0 || row > wizard.ControlCount()) return;
    wizard.SetCellText(row, UInt32(col), text);
}

std::string CWFluorStd(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// Exact (case-sensitive) position of a name; -1 when absent.
SInt32 CWFluorIndexOf(const SStringArray& names, const SString& name)
{
    // Ends at the first match, so with duplicates the lowest position is returned.
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqual(name)) return i;
    return -1;
}

void CWFluorRemember(const SString& name)
{
    std::string text = CWFluorStd(name);
    // Names that are empty or hold only blanks and tabs are not remembered. Since the lookup below
    // is case-sensitive, FITC and fitc are kept as two entries.
    if (text.find_first_not_of(" \t") == std::string::npos) return;
    if (CWFluorIndexOf(gPreviouslyDefinedCompNames, name) < 0)
        gPreviouslyDefinedCompNames.InsertItemAt(gPreviouslyDefinedCompNames.GetCount(), name);
}

// The percentile of every parameter over the population, from 95 down in
// steps of 5 (to 10 at the least) while a value lies off scale; a pass that
// stops early leaves the later parameters their earlier values.
void CWFluorPercentiles(FPopulationNode* population, const std::vector<GParameter*>& parameters, float start,
                        std::vector<double>& values)
{
    // -1000 marks a parameter without a value. GuessParameter tests for exactly this number, so
    // both places must change together.
    values.assign(parameters.size(), -1000.0);
    StEventInterceptor restricted(1);
    // Each pass measures all parameters at one percentile, so that their values can be compared.
    // From 95 the passes run 95, 90 and so on down to 10; from 50 they run 50 down to 10.
    for (float percent = start;; percent -= 5.0f) {
        bool stopped = false;
        for (size_t i = 0; i < parameters.size(); ++i) {
            GParameter* parameter = parameters[i];
            if (parameter == nullptr) {
                values[i] = -1000.0;
                continue;
            }
            SString name;
            parameter->GetName(name);
            bool enough = false;
            values[i] = population->Percentile(name, percent, enough);
            // The limit lies a few channels below the end of the range: for a data range of 1024
            // it is channel 1020, converted to scale units before the comparison.
            const SInt32 top = SInt32(parameter->GetDataRange(false)) - 1 - 3;
            if (values[i] > parameter->ChannelToScale(top, false, true)) {
                stopped = true;
                // Leaves the parameter loop only. The next pass starts again at the first
                // parameter with the lower percentile, so values of a finished pass never mix two
                // percentiles.
                break;
            }
        }
        // Tests the percentile that would come next: at 15 the next is 10 and the loop goes on, at
        // 10 the next would be 5 and the loop ends even if a value is still off scale.
        if (!stopped || percent - 5.0f < 10.0f) break;
    }
}

}  // namespace

// ---- rows ----


void FCompWizard::AssignFluorToRow(UInt32 row, SString name)
{
    // Any name other than kUnstained changes just this cell; the gates are touched only for an
    // unstained control.
    CWFluorSetCell(*this, row, kCWColPrimaryColor, name);
    if (!name.IsEqual(SString(kUnstained))) return;
    const SString positive = CellText(row, kCWColPositive);
    // An unstained control has no positive population, so its gate moves to the Negative column. A
    // gate already there wins, and the positive one is then simply cleared. The statistics are
    // computed last, after both cells have their final text.
    if (!positive.IsEmpty() && CellText(row, kCWColNegative).IsEmpty()) CWFluorSetCell(*this, row, kCWColNegative, positive);
    CWFluorSetCell(*this, row, kCWColPositive, SString());
    ComputeUniversalNegativeStats(row);
}

// ---- common parameters ----

void FCompWizard::MakeListOfAcceptableParms()
{
    fAcceptableParms.Clear();
    for (UInt32 row = 1; row <= ControlCount(); ++row) {
        FSampleNode* node = ControlNode(row);
        FSample* sample = node != nullptr ? node->GetSample() : nullptr;
        if (sample == nullptr) continue;
        // While the list is empty, a control's sample fills it with its uncompensated fluorescence
        // parameters, each name once. Samples met when the list has entries can only remove names.
        if (fAcceptableParms.GetCount() == 0) {
            for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
                GParameter* parameter = sample->GetParmNoLoad(i);
                if (parameter == nullptr || parameter->IsCompensated()) continue;
                SString name;
                parameter->GetName(name);
                if (!GParameter::IsFluorescenceParameter(name, parameter)) continue;
                if (CWFluorIndexOf(fAcceptableParms, name) < 0) fAcceptableParms.InsertItemAt(fAcceptableParms.GetCount(), name);
            }
            continue;
        }
        // Runs backwards because Delete shifts the later entries down; going forwards would skip
        // the name after each deleted one.
        for (SInt32 i = fAcceptableParms.GetCount() - 1; i >= 0; --i) {
            // A copy, since the name is still compared with the rows after its list entry has been
            // deleted.
            const SString name(*fAcceptableParms[i]);
            if (sample->FindParmByName(name, false) != nullptr) continue;
            fAcceptableParms.Delete(i);
            // Rows that used the removed name become unstained, whichever control lacked the
            // parameter. Going through AssignFluorToRow also moves their positive gate to
            // Negative.
            for (UInt32 other = 1; other <= ControlCount(); ++other)
                if (CellText(other, kCWColPrimaryColor).IsEqual(name)) AssignFluorToRow(other, SString(kUnstained));
        }
    }
}

// ---- guessing colours ----

void FCompWizard::GuessParameter(UInt32 row)
{
    FSampleNode* node = ControlNode(row);
    FSample* sample = node != nullptr ? node->GetSample() : nullptr;
    if (sample == nullptr) return;
    StCWFluorFlag busy(fBusy);
    sample->Reload(true);
    if (sample->GetNParms() < 2) return;
    const bool area = UseAreaParameters(sample);
    std::vector<GParameter*> parameters;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* parameter = sample->GetParm(i, true);
        // Unusable parameters stay in the vector as null, so that an index means the same
        // parameter in both vectors.
        parameters.push_back(UseParameter(sample, parameter, area) ? parameter : nullptr);
    }
    std::vector<double> values;
    // Measured on the whole sample, not on a gate, hence the high starting percentile: the stained
    // events may be only a small bright share.
    CWFluorPercentiles(node, parameters, 95.0f, values);
    // The smallest angle to the vector of values is the largest value.
    SInt32 best = -1;
    // The cosine of the angle to a detector's axis is its value divided by the vector's length,
    // and that length is the same for all detectors. Values 300, 900 and 100 have length 954, so
    // the second has cosine 0.94 and wins. On a tie the earlier parameter stays.
    for (size_t i = 0; i < values.size(); ++i)
        if (parameters[i] != nullptr && values[i] != -1000.0 && (best < 0 || values[i] > values[size_t(best)]))
            best = SInt32(i);
    if (best < 0) return;
    SString name;
    parameters[size_t(best)]->GetName(name);
    AssignFluorToRow(row, name);
}

void FCompWizard::AssignFluors()
{
    StCWFluorFlag busy(fBusy);
    SAnimationCursor cursor(0, 0, 0, 0);
    std::vector<UInt32> candidates;
    for (UInt32 row = 1; row <= ControlCount(); ++row)
        if (SampleIncluded(row) && !UserSelectedColor(row)) candidates.push_back(row);
    // The method judges controls against each other, so a single candidate is left as it is.
    if (candidates.size() < 2) return;

    // The names every candidate can use.
    std::vector<SString> common;
    {
        FSampleNode* node = ControlNode(candidates[0]);
        FSample* sample = node != nullptr ? node->GetSample() : nullptr;
        if (sample == nullptr) return;
        const bool area = UseAreaParameters(sample);
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* parameter = sample->GetParm(i, true);
            if (parameter == nullptr || !UseParameter(sample, parameter, area)) continue;
            SString name;
            parameter->GetName(name);
            // Only names in the list built by MakeListOfAcceptableParms pass, so that list has to
            // be filled before this method runs; with an empty list no common name is found.
            if (CWFluorIndexOf(fAcceptableParms, name) < 0) continue;
            bool seen = false;
            for (const SString& s : common) seen = seen || s.IsEqual(name);
            if (!seen) common.push_back(name);
        }
        for (size_t k = 1; k < candidates.size(); ++k) {
            FSampleNode* other = ControlNode(candidates[k]);
            FSample* otherSample = other != nullptr ? other->GetSample() : nullptr;
            // A candidate without a sample removes every name, because nothing can then be common
            // to all.
            std::erase_if(common, [otherSample](const SString& name) {
                return otherSample == nullptr || otherSample->FindParmByName(name, false) == nullptr;
            });
        }
    }
    if (common.empty()) {
        // The flag limits the notice to one as long as it stays set, however often the assignment
        // is run again.
        if (!fNoCommonParmNotified) {
            fNoCommonParmNotified = true;
            Notify(kNoteCompWizardNoCommonParameter, "");
        }
        return;
    }

    // Each candidate's percentile vector over the common names.
    const size_t nc = common.size();
    std::vector<std::vector<double>> values(candidates.size());
    for (size_t k = 0; k < candidates.size(); ++k) {
        const UInt32 row = candidates[k];
        // Reverses what AssignFluorToRow did to an unstained row: the gate returns to Positive and
        // the colour is cleared, so the row is judged afresh. This must come before the Positive
        // cell is read below, or the gate would be missed.
        if (CellText(row, kCWColPositive).IsEmpty() && !CellText(row, kCWColNegative).IsEmpty() &&
            IsUniversalNegative(row)) {
            CWFluorSetCell(*this, row, kCWColPositive, CellText(row, kCWColNegative));
            CWFluorSetCell(*this, row, kCWColNegative, SString());
            CWFluorSetCell(*this, row, kCWColPrimaryColor, SString());
        }
        FSampleNode* node = ControlNode(row);
        FSample* sample = node != nullptr ? node->GetSample() : nullptr;
        const SString path = CellText(row, kCWColPositive);
        // Without a positive gate the whole sample is measured.
        FPopulationNode* population = node;
        if (node != nullptr && !path.IsEmpty()) node->HasPopulation(path, population);
        std::vector<GParameter*> parameters(nc, nullptr);
        for (size_t c = 0; c < nc && sample != nullptr; ++c) parameters[c] = sample->FindParmByName(common[c], true);
        // A row with nothing to measure gets a zero vector. Its angles are all kTaken, so it waits
        // until no candidate with a real angle is left.
        if (population == nullptr) {
            values[k].assign(nc, 0.0);
            continue;
        }
        // Inside a gate the events are already selected, so the median describes them; in a whole
        // sample the stained events have to be sought near the top.
        CWFluorPercentiles(population, parameters, path.IsEmpty() ? 95.0f : 50.0f, values[k]);
    }

    // Rounds: the smallest angle names a detector, which every candidate
    // within 7.5 degrees of it receives.
    constexpr double kTolerance = 0.13089969389583334;
    // Larger than any real angle, since acos gives at most about 3.14, so it loses against every
    // detector still free.
    constexpr double kTaken = 9999.0;
    std::vector<SInt32> assigned(candidates.size(), -1);
    std::vector<bool> taken(nc, false);
    // Angle between the candidate's vector and detector c, with taken detectors left out of the
    // length. For values 800, 600 and 0 the angle to the first is 36.9 degrees; once the first is
    // taken, the length falls to 600 and the angle to the second is 0.
    auto angleOf = [&](size_t k, size_t c) {
        if (taken[c]) return kTaken;
        double norm = 0.0;
        for (size_t j = 0; j < nc; ++j)
            if (!taken[j]) norm += values[k][j] * values[k][j];
        norm = std::sqrt(norm);
        if (!(norm > 0.0)) return kTaken;
        // Rounding can push the quotient slightly past 1, where acos would return NaN.
        return std::acos(std::clamp(values[k][c] / norm, -1.0, 1.0));
    };
    // Each round gives a detector to at least the candidate with the smallest angle, so the loop
    // ends. Once all detectors are taken, every angle is kTaken, the first common name is chosen
    // and all remaining candidates receive it together.
    for (;;) {
        bool anyLeft = false;
        for (SInt32 a : assigned) anyLeft = anyLeft || a < 0;
        if (!anyLeft) break;
        double best = 0.0;
        SInt32 bestParameter = -1;
        // The angles of a round are kept, because marking the winner as taken changes what angleOf
        // returns, and the tolerance test needs the values from before that.
        std::vector<std::vector<double>> angles(candidates.size(), std::vector<double>(nc, kTaken));
        for (size_t k = 0; k < candidates.size(); ++k) {
            if (assigned[k] >= 0) continue;
            for (size_t c = 0; c < nc; ++c) {
                angles[k][c] = angleOf(k, c);
                // Strictly smaller, so on equal angles the earlier candidate and then the earlier
                // name decides.
                if (bestParameter < 0 || angles[k][c] < best) {
                    best = angles[k][c];
                    bestParameter = SInt32(c);
                }
            }
        }
        taken[size_t(bestParameter)] = true;
        for (size_t k = 0; k < candidates.size(); ++k) {
            // The angle is measured to the winning detector only: with a best angle of 10 degrees,
            // other candidates within 17.5 degrees of that detector share it, and the rest go on
            // to the next round.
            if (assigned[k] >= 0 || angles[k][size_t(bestParameter)] > best + kTolerance) continue;
            assigned[k] = bestParameter;
            AssignFluorToRow(candidates[k], common[size_t(bestParameter)]);
        }
    }

    // Universal negatives: dim in their own detector against the others.
    for (size_t k = 0; k < candidates.size(); ++k) {
        const UInt32 row = candidates[k];
        // A row with its own negative gate is not tested and keeps the detector it was just given.
        if (!CellText(row, kCWColNegative).IsEmpty()) continue;
        const size_t c = size_t(assigned[k]);
        std::vector<double> column(candidates.size());
        // Collects what all candidates, this one included, show in this row's detector. It reads
        // the stored vectors, so rows already turned unstained still count with their measured
        // values.
        for (size_t j = 0; j < candidates.size(); ++j) column[j] = values[j][c];
        double mean = 0, sd = 0, median = 0, lo = 0, hi = 0, q1 = 0, q3 = 0;
        DistributionStatistics(column.data(), SInt32(column.size()), mean, sd, median, lo, hi, q1, q3);
        const double x = values[k][c];
        // Less than a fivefold spread means that no candidate stands out in this detector, for
        // example 100 to 400. The test of lo keeps the division away from zero and negative
        // values.
        const bool even = lo > 0.0 && hi / lo < 5.0;
        // The margin above the median is the smaller of two spreads. With median 200, q3 300 and
        // hi 5200 these are 500 and 1000, so values up to 700 count as low.
        const bool low = x <= median + std::min(5.0 * (q3 - median), 0.2 * (hi - median));
        // The lower quartile sets a second bound that must hold as well: with q1 at 100, a value
        // of 600 passes the low test above but exceeds 500 and keeps its detector.
        if ((even || low) && x <= 5.0 * q1) AssignFluorToRow(row, SString(kUnstained));
    }
}

// ---- Comp Names ----

bool FCompWizard::LookForFluorName(SString& text)
{
    std::string s = CWFluorStd(text);
    auto trim = [](std::string& t) {
        const size_t first = t.find_first_not_of(" \t");
        if (first == std::string::npos) {
            t.clear();
            return;
        }
        t = t.substr(first, t.find_last_not_of(" \t") - first + 1);
    };
    // Has to precede the cut at the first space, or a name with a leading blank would be cut to
    // nothing.
    trim(s);
    if (const size_t space = s.find(' '); space != std::string::npos) s.resize(space);
    if (const size_t period = s.find('.'); period != std::string::npos) s.resize(period);
    // The longer word goes first, since removing "comp" from "compensation" would leave
    // "ensation". Matching is case-sensitive and removes one occurrence of each, so "compAPC.fcs"
    // becomes "APC".
    for (const char* word : {"compensation", "comp"})
        if (const size_t at = s.find(word); at != std::string::npos) s.erase(at, std::strlen(word));
    // Tabs survive the cut at the space, and removing a word can expose one at the end: "FITC"
    // followed by a tab and "comp" still ends as "FITC".
    trim(s);
    // The text is replaced even when nothing is left; the result only tells whether a name
    // remains.
    text.Assign(s.c_str(), SInt32(s.size()));
    return !s.empty();
}

void FCompWizard::HandleFluorNameOperation(UInt32 row, UInt32 col, SString& text)
{
    const std::string choice = CWFluorStd(text);
    const bool sampleNames = choice.find("Sample") != std::string::npos;
    const bool stainNames = choice.find("Stain") != std::string::npos;
    const bool keyword = choice.find("Keyword") != std::string::npos;
    const bool paste = choice.find("Paste") != std::string::npos;
    // A text with none of the four words is a plain name for the given cell. The commands ignore
    // row and col and fill the Comp Name of every control that is not a universal negative.
    if (!sampleNames && !stainNames && !keyword && !paste) {
        CWFluorSetCell(*this, row, col, text);
        CWFluorRemember(text);
        return;
    }

    SString keywordName;
    std::vector<std::string> tokens;
    size_t nextToken = 0;
    if (keyword) {
        UInt32 first = 0;
        // The first control with a positive gate supplies the sample for the keyword dialog.
        // Dialog and clipboard are dealt with before any row is written, so leaving early changes
        // no names.
        for (UInt32 r = 1; r <= ControlCount() && first == 0; ++r)
            if (GetPositiveGate(r) != nullptr) first = r;
        if (first == 0) return;
        TSArray<FSample*> samples;
        samples.InsertItem(0, ControlNode(first)->GetSample());
        SStringArray chosen;
        FSamplePickKeywordDialog picker(samples, chosen, SString(kCWChooseFluorKeywordTitle), true);
        picker.DlogLoop();
        if (chosen.GetCount() == 0) return;
        keywordName = *chosen[0];
    } else if (paste) {
        StHandleBlock scrap(Size(0));
        const SInt32 length = UScrap::GetData('TEXT', scrap);
        if (length <= 0) return;
        // Built from the pointer and the reported length, so the clipboard text needs no
        // terminating zero.
        const std::string clip(*scrap.Get(), size_t(length));
        size_t at = 0;
        while (at < clip.size()) {
            const size_t end = clip.find_first_of("\t\r\n", at);
            const std::string token = clip.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // Empty pieces are dropped, so a CR LF pair counts as one break. A blank cell in a
            // copied column therefore takes no place, and the names after it move up.
            if (!token.empty()) tokens.push_back(token);
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }

    for (UInt32 r = 1; r <= ControlCount(); ++r) {
        // Skipped before a token is used, so pasted names go in order to the remaining controls
        // only.
        if (IsUniversalNegative(r)) continue;
        // Starts empty for every row. If the source yields nothing, such as a detector name the
        // sample lacks, the empty name is written and clears the old one.
        SString name;
        if (sampleNames) {
            name = CellText(r, kCWColSampleName);
            LookForFluorName(name);
        } else if (stainNames) {
            FPopulationNode* positive = GetPositiveGate(r);
            FSample* sample = positive != nullptr ? positive->ParentSample() : nullptr;
            if (sample == nullptr) continue;
            if (GParameter* parameter = sample->FindParmByName(CellText(r, kCWColPrimaryColor), false))
                parameter->GetStain(name);
            LookForFluorName(name);
        } else if (keyword) {
            FPopulationNode* positive = GetPositiveGate(r);
            FSample* sample = positive != nullptr ? positive->ParentSample() : nullptr;
            if (sample == nullptr) continue;
            sample->GetKeywordValue(keywordName, name, false);
        } else {
            // With two pasted names and three rows to fill, the third row's Comp Name is cleared.
            if (nextToken < tokens.size()) name.Assign(tokens[nextToken].c_str(), SInt32(tokens[nextToken].size()));
            ++nextToken;
        }
        CWFluorSetCell(*this, r, kCWColCompName, name);
        CWFluorRemember(name);
    }
}

// ---- ordering detector names ----

SInt32 SStringParmComparator::FindLaserID(const SString& name)
{
    // Looks for a laser letter followed by exactly three digits and returns the letter's position,
    // or -1. If sLasers holds V, "x-V450-A" gives 2. Names shorter than four characters never
    // enter the loop, whose bound also keeps the digit test inside the text.
    const char* text = name.Data();
    const SInt32 length = name.Length();
    for (SInt32 i = 0; i < length - 3; ++i) {
        const char letter = char(std::toupper(static_cast<unsigned char>(text[i])));
        // strchr also finds the terminating zero of sLasers, so a zero character in the name must
        // be refused separately.
        if (std::strchr(sLasers, letter) == nullptr || letter == 0) continue;
        // A letter that follows another letter belongs to a word and is not taken as a laser code.
        if (i > 0 && std::isalpha(static_cast<unsigned char>(text[i - 1]))) continue;
        bool digits = true;
        for (SInt32 j = 1; j <= 3; ++j) digits = digits && std::isdigit(static_cast<unsigned char>(text[i + j]));
        if (!digits) continue;
        // A fourth digit means a longer number, not a three-digit wavelength.
        if (i + 4 < length && std::isdigit(static_cast<unsigned char>(text[i + 4]))) continue;
        return i;
    }
    return -1;
}

namespace {

// Names with a laser code first, by wavelength then laser (or laser then
// wavelength); the others as texts with numeric components.
SInt32 CWFluorCompareParms(const SString& a, const SString& b, bool laserFirst)
{
    const long la = SStringParmComparator::FindLaserID(a);
    const long lb = SStringParmComparator::FindLaserID(b);
    if (la >= 0 && lb < 0) return -1;
    if (la < 0 && lb >= 0) return 1;
    // Here both names lack a code, because the two tests above have dealt with the mixed cases.
    if (la < 0) return CompareComponents(a.Data(), a.Length(), b.Data(), b.Length(), false);
    auto wavelength = [](const SString& s, long at) { return std::atoi(std::string(s.Data() + at + 1, 3).c_str()); };
    // The order of the letters in sLasers is the order of the lasers. strchr cannot fail here,
    // since FindLaserID accepted this very letter.
    auto rank = [](const SString& s, long at) {
        return long(std::strchr(sLasers, std::toupper(static_cast<unsigned char>(s.Data()[at]))) -
                    sLasers);
    };
    const long wa = wavelength(a, la), wb = wavelength(b, lb);
    const long ra = rank(a, la), rb = rank(b, lb);
    // By wavelength, V450 comes before B530 because 450 is less than 530; with laserFirst the
    // positions of V and B in sLasers decide, and the wavelength only breaks ties.
    const long first = laserFirst ? ra - rb : wa - wb;
    const long second = laserFirst ? wa - wb : ra - rb;
    if (first != 0) return first < 0 ? -1 : 1;
    // Names with the same code, such as B530-A and B530-H, compare equal whatever else they
    // contain.
    return second < 0 ? -1 : (second > 0 ? 1 : 0);
}

}  // namespace

SInt32 SStringParmComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    // The arguments point to array elements that are themselves pointers to strings, hence the two
    // dereferences.
    return CWFluorCompareParms(**static_cast<SString* const*>(a), **static_cast<SString* const*>(b), laserFirst);
}

void FCompWizard::SortParameterNames(SStringArray& names, bool laserFirst)
{
    std::vector<SString> items;
    for (SInt32 i = 0; i < names.GetCount(); ++i) items.push_back(*names[i]);
    // The stable sort matters because names with the same laser code compare equal: they keep the
    // order in which they were passed in.
    std::stable_sort(items.begin(), items.end(),
                     [laserFirst](const SString& x, const SString& y) { return CWFluorCompareParms(x, y, laserFirst) < 0; });
    names.Clear();
    for (const SString& s : items) names.InsertItemAt(names.GetCount(), s);
}
