// The order of the samples pane: the workspace's sort criteria, their XML
// form, and sorting the sample rows by them.
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Documents/Workspace/FSampleNodeListComparator.h"
#include "Source/Documents/Workspace/FWorkspaceXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Keeps the list of sort columns and the order of the sample rows in step. A sort request either
// opens the editor or edits the criteria, marks each column as number or text, and then sorts the
// rows through the comparator and relinks them under their parent. Two SVColumn fields carry sort
// state: tabPosition holds the direction and columnWidth the text flag. The XML form stores type,
// heading and direction but not the flag, which is worked out again at each sort.
constexpr SInt16 kIncreasing = 0;
constexpr SInt16 kDecreasing = 1;
constexpr UInt8 kSortColumnTypeName = 1;
constexpr SInt32 kSortColumnTypeCount = 20;

// Headings are length-prefixed, so byte 0 is compared before that many bytes of text. Direction
// and text flag are left out, so a column matches itself whichever way it is sorted.
bool SameColumn(const SVColumn& a, const SVColumn& b)
{
    return a.columnType == b.columnType && a.heading[0] == b.heading[0] &&
           std::memcmp(a.heading + 1, b.heading + 1, a.heading[0]) == 0;
}

}  // namespace

// ---- the comparator -----------------------------------------------------------------------

FSampleNodeListComparator::~FSampleNodeListComparator() = default;

// The arguments point to list elements that are themselves node pointers, hence the double
// indirection. The first criterion that tells the rows apart decides; later ones only break ties.
SInt32 FSampleNodeListComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const
{
    if (fCriteria == nullptr) return 0;
    FSampleNode* a = *static_cast<FSampleNode* const*>(inItemOne);
    FSampleNode* b = *static_cast<FSampleNode* const*>(inItemTwo);
    for (SInt32 i = 0; i < fCriteria->GetCount(); ++i) {
        // The sign is returned as it comes; tabPosition is not applied here.
        const SInt16 result = a->CompareDisplayValues(b, (*fCriteria)[i]);
        if (result != 0) return result;
    }
    return 0;
}

LComparator* FSampleNodeListComparator::Clone() { return new FSampleNodeListComparator(fCriteria); }

// ---- criteria -----------------------------------------------------------------------------

void FWorkspace::GetSampleComparisonCriteria(TSArray<SVColumn>*& out, bool useDefaults)
{
    // Defaults are stored in the workspace's own list, so this call can change what a later save
    // writes.
    if (useDefaults && fSortCriteria.GetCount() == 0)
        if (GenericPreferences* prefs = PrefObj(nullptr))
            fSortCriteria = prefs->GetPreferenceSource(WS_SortCriteria)->WS_SortCriteria;
    // Callers get the live list, not a copy, and it may still be empty.
    out = &fSortCriteria;
}

SXMLElement* FWorkspace::SaveSampleSortCriteriaToXML() const
{
    // No criteria means no element, so callers must accept null.
    if (fSortCriteria.GetCount() == 0) return nullptr;
    auto* element = new SXMLElement(SString(XMLElem_WS_SortCriteria), fSortCriteria.GetCount());
    for (SInt32 i = 0; i < fSortCriteria.GetCount(); ++i) {
        const SVColumn& criterion = fSortCriteria[i];
        auto* child = new SXMLElement(SString(XMLElem_WS_SC_Criterion), 0);
        // The bound keeps a type outside the name table from indexing past it.
        const char* type = criterion.columnType < kSortColumnTypeCount ? *XMLValue_SVTypes[criterion.columnType] : "";
        child->AddAttribute(XMLAttr_SV_Type, SString(type));
        child->AddAttribute(XMLAttr_SV_Heading_v2, SString().Assign(criterion.heading));
        const bool increasing = criterion.tabPosition != kDecreasing;
        child->Add(XMLAttr_SV_Increasing, increasing, true);
        element->AddElement(child);
    }
    return element;
}

void FWorkspace::ReadSampleSortCriteriaFromXML(SXMLElement* element)
{
    if (element == nullptr) return;
    SXMLElement* child = nullptr;
    for (SInt32 i = 0; element->GetNextUnreadElement(XMLElem_WS_SC_Criterion, child) != nullptr; ++i) {
        SVColumn criterion{};
        bool increasing = true;
        child->Get(XMLAttr_SV_Increasing, increasing, true);
        criterion.tabPosition = increasing ? kIncreasing : kDecreasing;
        criterion.columnType =
            static_cast<UInt8>(child->MatchAttributeValueFromList(XMLAttr_SV_Type, XMLValue_SVTypes, kSortColumnTypeName));
        SString heading;
        child->GetAttributeValue(XMLAttr_SV_Heading_v2, heading);
        // The length byte and the copy use the same capped count: a 70-byte heading is stored as
        // 63 followed by its first 63 bytes.
        const SInt32 length = std::min<SInt32>(heading.Length(), 63);
        criterion.heading[0] = static_cast<unsigned char>(length);
        std::memcpy(criterion.heading + 1, heading.Data(), static_cast<size_t>(length));
        fSortCriteria[i] = criterion;   // extends the list as needed
    }
}

// ---- sorting ------------------------------------------------------------------------------

void FWorkspace::SortSamples(bool showDialog, SVColumn* column)
{
    // The editor takes over here; column is ignored and no rows are moved by this call.
    if (showDialog) {
        fViews->RunSortEditor();
        return;
    }
    if (column != nullptr) {
        // An empty list takes the column alone.
        if (fSortCriteria.GetCount() > 0 && SameColumn(*column, fSortCriteria[0])) {
            // Asking again for the leading column only flips its direction: 0 becomes 1, then 0
            // again.
            SInt16& direction = fSortCriteria[0].tabPosition;
            direction = direction == kDecreasing ? kIncreasing : kDecreasing;
        } else {
            SVColumn first = *column;
            first.tabPosition = kIncreasing;
            fSortCriteria.InsertItem(0, first);
            // Removes the column's older entry, running backwards so that deletions do not shift
            // entries still to be checked. It stops at 1 to spare the new leader: choosing C with
            // A, B, C gives C, A, B, C, then C, A, B.
            for (SInt32 i = fSortCriteria.GetCount() - 1; i >= 1; --i)
                if (SameColumn(fSortCriteria[i], first)) fSortCriteria.DeleteItem(i);
        }
    }

    FAnalysisNode* head = fViews->SampleRows();
    if (head == nullptr) return;
    std::vector<FSampleNode*> rows;
    for (TwistListNode* row = head->Child(short(0)); row != nullptr; row = row->Next(short(0))) {
        auto* node = dynamic_cast<FSampleNode*>(row);
        // Only sample rows are sorted; anything else leaves the pane as it is.
        if (node == nullptr) return;
        rows.push_back(node);
    }
    if (rows.size() < 2) return;

    // A column in which any sample shows a non-number compares as text.
    for (SInt32 i = 0; i < fSortCriteria.GetCount(); ++i) {
        SVColumn& criterion = fSortCriteria[i];
        // Must be settled before sorting, since the comparator reads these same criteria. Values
        // 9, 10 and n/a set the flag to 1.
        criterion.columnWidth = 0;
        for (FSampleNode* node : rows) {
            SString text;
            node->GetDisplayColumn(criterion, text, -1, false, nullptr);
            if (!text.IsNumericString()) {
                criterion.columnWidth = 1;
                break;
            }
        }
    }
    // Rows that tie on every criterion keep their order.
    const FSampleNodeListComparator comparator(&fSortCriteria);
    // Testing for less than zero makes tied rows compare false both ways, as the strict ordering
    // requires.
    std::stable_sort(rows.begin(), rows.end(), [&comparator](FSampleNode* a, FSampleNode* b) {
        return comparator.Compare(&a, &b, sizeof a, sizeof b) < 0;
    });
    // Old links go first. If A, B, C becomes C, A, B, the last row B would otherwise still point
    // to C and close a loop.
    for (FSampleNode* node : rows) node->SetNextAndPrevious(nullptr, nullptr);
    head->SetChild(rows.front());
    for (size_t i = 1; i < rows.size(); ++i) rows[i - 1]->SetNext(rows[i]);

    // Told only after the chain is complete, so the new order can be read from it.
    if (fGroupMgr != nullptr) fGroupMgr->SamplesSorted();
    fViews->LayoutGroupChanged();
    SetModified(true);
    Refresh();
}

void RegisterWorkspaceSortCommands(WorkspaceCommandTable& table)
{
    // The command goes through the editor and is enabled only while there is a target.
    table.Add('Sort', [](WorkspaceCommandStatus& c) { return c.Enable(c.HasTarget()); },
              [](WorkspaceCommandCall& c) {
                  c.workspace.SortSamples(true, nullptr);
                  return true;
              });
}
