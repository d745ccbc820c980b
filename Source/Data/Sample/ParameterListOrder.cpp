// Parameter lists as the person prefers them: hidden names left out, only
// the area form of fluorescence families, and the preferred order.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SParameter.h"

#include <cstring>
#include <string>

namespace {

// A row shorter than the column asked for reads as empty. The empty string is static because the
// result is a reference that must outlive the call.
const SString& ParmListCell(SStringArray* row, SInt32 column)
{
    static const SString sEmpty;
    return column < row->GetCount() ? *(*row)[column] : sEmpty;
}

// A case-sensitive search. An empty part matches every name, so an empty hide string hides all
// names that no keep string matches.
bool ParmNameContains(const SString& name, const SString& part)
{
    if (part.Length() == 0) return true;
    const std::string n(name.Data(), static_cast<size_t>(name.Length()));
    return n.find(std::string(part.Data(), static_cast<size_t>(part.Length()))) != std::string::npos;
}

bool ParmIsCompensated(const SString& name) { return name.Length() > 0 && name.Data()[0] == '<'; }

bool ParmCellIsBlank(const SString& s)
{
    for (SInt32 i = 0; i < s.Length(); ++i)
        if (s.Data()[i] != ' ' && s.Data()[i] != '\t') return false;
    return true;
}

SInt32 ParmNaturalOrder(const SString& a, const SString& b)
{
    return CompareComponents(a.Data(), a.Length(), b.Data(), b.Length(), false);
}

// The measured parameter's name inside a compensated one's enclosing pair.
SString ParmMeasuredName(const SString& name)
{
    if (!ParmIsCompensated(name) || name.Length() < 2) return name;
    // Drops the first and last characters: "<AB-A>" has length 6 and yields the 4 characters
    // "AB-A". A lone "<" is returned whole by the test above.
    return SString(name.Data() + 1, name.Length() - 2);
}

bool ParmIsQC(const SString& name) { return name.IsEqual(SString(QyntelAppPreferences::sQCParmName)); }

}  // namespace

// Orders two rows by rules of falling priority, the first that tells them apart deciding. Column 0
// holds the name, column 1 the stain and column 2 the row number that ModifyParameterList writes
// before sorting.
SInt32 QYPrefParmComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    // The arguments point to the table's row pointers, not to the rows, hence the extra
    // dereference.
    SStringArray* ra = *static_cast<SStringArray* const*>(a);
    SStringArray* rb = *static_cast<SStringArray* const*>(b);
    const SString& na = ParmListCell(ra, 0);
    const SString& nb = ParmListCell(rb, 0);
    const SString& pa = ParmListCell(ra, 2);
    const SString& pb = ParmListCell(rb, 2);
    const bool cA = ParmIsCompensated(na), cB = ParmIsCompensated(nb);

    // Without list sorting, the row number decides, except between a compensated and an
    // uncompensated fluorescence name, where the compensated one goes first.
    if (!fSortList) {
        if (cA != cB && GParameter::IsFluorescenceParameter(na, nullptr) &&
            GParameter::IsFluorescenceParameter(nb, nullptr))
            return cA ? -1 : 1;
        return ParmNaturalOrder(pa, pb);
    }

    // The fallback for rows that later rules leave equal: by full name, then by row number, so
    // duplicate names keep their earlier order.
    SInt32 r = ParmNaturalOrder(na, nb);
    if (r == 0) r = ParmNaturalOrder(pa, pb);

    const bool sA = GParameter::IsScatterParameter(na, nullptr), sB = GParameter::IsScatterParameter(nb, nullptr);
    if (sA != sB) return sA ? -1 : 1;
    // Among forward scatter the area form leads. Other scatter pairs go on to the rules below.
    if (GParameter::IsForwardScatter(na) && GParameter::IsForwardScatter(nb)) {
        const bool areaA = GParameter::IsPulseArea(na), areaB = GParameter::IsPulseArea(nb);
        if (areaA == areaB) return r;
        return areaA ? -1 : 1;
    }

    // Last come the time, the event number and the quality-control parameter.
    using Test = bool (*)(const SString&);
    // The kind tested first ends up last: time is followed by the event number, and that by the
    // quality-control parameter.
    const Test lastOnes[] = {ParmIsQC, SParameter::IsEventNumber, SParameter::IsTime};
    for (Test isLast : lastOnes) {
        const bool lA = isLast(na), lB = isLast(nb);
        if (lA) return lB ? r : 1;
        if (lB) return -1;
    }

    const bool interleave =
        fPrefs != nullptr && fPrefs->GetPreferenceSource(QY_ParmList_InterleaveComps)->QY_ParmList_InterleaveComps;
    if (!interleave && cA != cB) return cA ? -1 : 1;

    if (fByStain) {
        const bool blankA = ParmCellIsBlank(ParmListCell(ra, 1)), blankB = ParmCellIsBlank(ParmListCell(rb, 1));
        if (!(blankA && blankB)) {
            // A row without a stain precedes one with a stain; two blank stains leave the decision
            // to the names.
            if (blankA) return -1;
            if (blankB) return 1;
            const SInt32 c = ParmNaturalOrder(ParmListCell(ra, 1), ParmListCell(rb, 1));
            if (c != 0) return c;
        }
    }

    // Comparing the inner names puts "<AB-A>" next to "AB-A" when the two kinds are interleaved;
    // the compensated one then comes first.
    const SInt32 c = ParmNaturalOrder(ParmMeasuredName(na), ParmMeasuredName(nb));
    if (c != 0) return c;
    if (cA == cB) return r;
    return cA ? -1 : 1;
}

// Edits the table in place: removes rows unless keepAll, renumbers what remains, then sorts unless
// keepOrder.
void QyntelAppPreferences::ModifyParameterList(SStringTable& list, bool keepAll, bool keepOrder)
{
    if (!keepAll) {
        const SStringArray hide = GetPreferenceSource(QY_ParmList_HideStrings)->QY_ParmList_HideStrings;
        const SStringArray keep = GetPreferenceSource(QY_ParmList_KeepStrings)->QY_ParmList_KeepStrings;
        for (SInt32 h = 0; h < hide.GetCount(); ++h) {
            // Walking from the bottom means a deletion shifts only rows already visited.
            for (SInt32 row = list.GetNRows() - 1; row >= 0; --row) {
                const SString& name = ParmListCell(list.GetRow(row), 0);
                if (!ParmNameContains(name, *hide[h])) continue;
                bool kept = false;
                // One matching keep string is enough to save a row from every hide string.
                for (SInt32 k = 0; k < keep.GetCount() && !kept; ++k) kept = ParmNameContains(name, *keep[k]);
                if (!kept) list.DeleteRow(static_cast<UInt32>(row));
            }
        }
        if (GetPreferenceSource(QY_ParmList_OnlyFluorArea)->QY_ParmList_OnlyFluorArea) {
            for (SInt32 f = list.GetNRows() - 1; f >= 0; --f) {
                if (f >= list.GetNRows()) continue;
                // A copy, not a reference, because rows are deleted while this name is still being
                // compared.
                const SString area = ParmListCell(list.GetRow(f), 0);
                if (!GParameter::IsFluorescenceParameter(area, nullptr) || !GParameter::IsPulseArea(area)) continue;
                for (SInt32 i = list.GetNRows() - 1; i >= 0; --i) {
                    const SString& other = ParmListCell(list.GetRow(i), 0);
                    if (!GParameter::IsFluorescenceParameter(other, nullptr) || GParameter::IsPulseArea(other) ||
                        !GParameter::IsSameFamily(other, area))
                        continue;
                    list.DeleteRow(static_cast<UInt32>(i));
                    // Deleting a row above the area row moves it up by one, so f follows: with f
                    // at 5, deleting row 2 puts it at 4.
                    if (i < f) --f;
                }
            }
        }
    }

    bool anyStain = false;
    for (SInt32 row = 0; row < list.GetNRows(); ++row) {
        // The row number goes straight into the third cell, so every row must have at least three.
        // Numbering follows the removals and precedes the sort, which uses it to break ties.
        SStringArray* cells = list.GetRow(row);
        *(*cells)[2] = SString(std::to_string(row).c_str());
        if (!ParmCellIsBlank(ParmListCell(cells, 1))) anyStain = true;
    }
    if (keepOrder) return;

    // Sorting by stain takes effect only when some row has a stain that is not blank.
    QYPrefParmComparator comparator(
        anyStain && GetPreferenceSource(QY_ParmList_SortStain)->QY_ParmList_SortStain,
        GetPreferenceSource(QY_ParmList_SortList)->QY_ParmList_SortList, this);
    list.SetComparator(&comparator, false);
    list.Sort(0, true, false, false);
    // The table must not keep a comparator that ends with this call.
    static SStringTableComparator sPlainOrder;
    // The plain comparator is static, so its address stays good after this call, unlike that of
    // the local one it replaces.
    list.SetComparator(&sPlainOrder, false);
    list.SetComparator(nullptr, false);
}
