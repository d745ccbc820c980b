// Making a table window from a table definition: the table text of QYML
// cells, one row per iteration value, the per-column settings and the
// formulas in dependency order.
#include "Source/UI/Tables/FTableEditor.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Tables/FTableCalculations.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableMaking.h"
#include "Source/UI/Tables/FTableViewer.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FValueList.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <algorithm>
#include <memory>
#include <vector>


namespace {

// Notices of making a table (the notification table).
constexpr SInt16 kNoticeTableBuilding = 136;
// Shown when the list of row values is empty and the lookup reported no such group.
constexpr SInt16 kNoticeIterationGroupGone = 205;
// Shown when the group was found but gave no values and the definition names no group, so the
// current one was used.
constexpr SInt16 kNoticeCurrentGroupEmpty = 206;
// Shown when the definition names a group, that group was found, and it gave no row values.
constexpr SInt16 kNoticeIterationGroupEmpty = 207;
// Title of the progress while the text is built ("Building Table...").
constexpr SInt16 kBuildingTableTitle = 63;
// Usage counters by the kind of iteration.
constexpr SInt32 kUsageTableEveryNth = 64;
// Also counts tables iterated by nth with the default discriminator, and those whose iterator is
// empty or the sample itself.
constexpr SInt32 kUsageTableBySample = 65;
constexpr SInt32 kUsageTableByKeyword = 66;

// Clears the building flag on every way out of MakeTable.
class StTableBuilding {
public:
    // Build one only after testing the flag, as MakeTable does. A nested instance would clear the
    // flag while the outer table is still being made.
    StTableBuilding() { FTableEditor::sTableIsBuilding = true; }
    ~StTableBuilding() { FTableEditor::sTableIsBuilding = false; }
    // Copying is ruled out because the destructor of a copy would clear the flag too early.
    StTableBuilding(const StTableBuilding&) = delete;
    StTableBuilding& operator=(const StTableBuilding&) = delete;
};

// The fallback is used only when GetAttributeValue reports false.
SString AttributeOf(SXMLElement* element, const char* name, const char* fallback = "")
{
    SString value;
    if (!element->GetAttributeValue(name, value))
        value.Assign(fallback);
    return value;
}

bool FlagOf(SXMLElement* element, const char* name, bool fallback)
{
    bool value = fallback;
    element->Get(name, value, fallback);
    return value;
}

// The first row label: "<" doubled, carriage returns and tabs removed.
void AppendRowLabel(SString& out, const SString& value)
{
    // Works on a copy, because the caller still needs the unedited value to match samples.
    SString label(value);
    label.QuoteSelf('<');
    label.StripAnyOf("\r\t");
    out.Append(label);
    out.Append('\t');
}

// Takes the figures from the workspace's preference object when there is one, otherwise from the
// general preference or its factory value.
SInt32 PreferredSigFigs(FWorkspace* workspace)
{
    if (GenericPreferences* prefs = PrefObj(WorkspacePrefsOf(workspace)))
        return prefs->GetSigFigs();
    return PreferenceOrFactory(nullptr, QY_SignificantFigures).QY_SignificantFigures;
}

// One "Specification" as the grid keeps it.
FTableColumnFormatSpecification ReadFormatSpecification(SXMLElement* spec)
{
    FTableColumnFormatSpecification out;
    SString comparator;
    // Stays in force when the comparator attribute is absent or its text matches none of the known
    // names.
    out.comparator = kTableFormatEqual;
    if (spec->GetAttributeValue(XMLAttr_TE_CF_Comparator, comparator)) {
        // The stored number is the position in the name table plus one, so a match at index 2 is
        // kept as 3. The order of the names must therefore agree with the comparator constants.
        for (SInt32 i = 0; i < kTableFormatComparatorCount; ++i)
            if (comparator.IsEqualCaseless(SString(XMLValue_TE_CF_Comparators[i])))
                out.comparator = static_cast<UInt8>(i + 1);
    }
    double first = -1, second = 1;
    spec->Get(XMLAttr_TE_CF_FirstValue, first, -1.0);
    spec->Get(XMLAttr_TE_CF_SecondValue, second, 1.0);
    out.firstValue = static_cast<float>(first);
    out.secondValue = static_cast<float>(second);
    // A missing basis attribute reads as empty text, so the specification then compares plain
    // values, not T scores.
    out.useTScore = AttributeOf(spec, XMLAttr_TE_CF_BasisType).IsEqualCaseless(SString(XMLValue_TE_CF_BasisTScore));
    // Bold and italic are separate bits: bold alone gives 1, italic alone 2, both 3.
    out.style = static_cast<SInt16>((FlagOf(spec, XMLAttr_TE_CF_Bold, false) ? 1 : 0) |
                                    (FlagOf(spec, XMLAttr_TE_CF_Italic, false) ? 2 : 0));
    const RGBColor black = {0, 0, 0};
    out.textColor = black;
    spec->Get(XMLAttr_TE_CF_TextColor, out.textColor, black);
    // Without a cell colour the specification keeps the "no fill" colour, so the cell is not
    // painted black by default.
    out.cellColor = gColorOfNoFill;
    spec->Get(XMLAttr_TE_CF_CellColor, out.cellColor, gColorOfNoFill);
    return out;
}

// A column without "Formatting" has no specifications.
FTableColumnFormatSet ReadColumnFormats(SXMLElement* formatting)
{
    // All slots are marked unused first, since fewer specifications than slots may be read and the
    // rest must not act as rules.
    FTableColumnFormatSet set;
    for (auto& spec : set.spec)
        spec.comparator = kTableFormatNone;
    SInt32 n = 0;
    SXMLElement* cursor = nullptr;
    // Reading stops when the slots are full, so further specifications in the definition are
    // ignored. The null test also covers a column that has no formatting element.
    while (formatting != nullptr && n < kTableMaxFormatSpecifications) {
        SXMLElement* spec = formatting->GetNextElement(XMLElem_TE_CF_Specification, cursor);
        if (spec == nullptr)
            break;
        set.spec[n++] = ReadFormatSpecification(spec);
    }
    return set;
}

// The sample number of a QYML sample text "reserved.batch.sample" (a
// leading batch mark allowed); 0 when there is none.
UInt32 SampleNumberOf(const SString& sampleText)
{
    // For example, "0.3.17" splits into three parts and gives 17, while "3.17" has only two and
    // gives 0.
    SStringArray parts;
    sampleText.GetTokens(parts, ".");
    if (parts.GetCount() < 3 || parts[2]->IsEmpty())
        return 0;
    UInt32 number = 0;
    // A third part that does not convert to a number also gives 0, which FillTextPieceInfo takes
    // as no sample named in the text.
    return parts[2]->CopyTo(number) == 1 ? number : 0;
}

}  // namespace

// ---- rows ------------------------------------------------------------------------------------

FTableRowBuilder::FTableRowBuilder(FTableEditor& editor, SXMLElement* const* columns, SInt32 count,
                                   const SString& group, const SString& discriminator,
                                   const SString& iterator)
    : fEditor(editor), fGroup(group), fDiscriminator(discriminator), fIterator(iterator)
{
    // Each column's settings are read from the XML once here, so that writing a row does not read
    // the attributes again.
    for (SInt32 i = 0; i < count; ++i) {
        SXMLElement* element = columns[i];
        Column c;
        c.valueType = GetTableColumnValueType(element);
        GetTableColumnSampleID(element, c.sample);
        c.control = FlagOf(element, XMLAttr_TE_CO_Control, false);
        c.subset = AttributeOf(element, XMLAttr_TE_CO_Gate);
        c.parameter = AttributeOf(element, XMLAttr_TE_CO_Parameter);
        c.statistic = AttributeOf(element, XMLAttr_TE_CO_Statistic);
        c.matchParameter = c.parameter;
        // A platform's statistic (no statistic kind) takes a model or slice
        // name there, not a parameter the sample must have.
        SInt32 percentile = 0;
        if (c.valueType == kTableColumnStatistic &&
            (TableParmIsNotParameter(c.statistic) || StatNameLookup(c.statistic, percentile) == kStat_None))
            c.matchParameter.Clear();
        c.keyword = AttributeOf(element, XMLAttr_TE_CO_KeywordName);
        c.attribute = AttributeOf(element, XMLAttr_TE_CO_AttributeName);
        // For the ungated name the path stays empty, and the attribute command is then built with
        // no population path.
        if (!c.subset.IsEqual(SString(kText_UngatedName)))
            c.attributePath = c.subset;
        c.expression = AttributeOf(element, XMLAttr_TE_CO_FormulaExpression);
        // When the definition says nothing, a blank input counts as an error. AppendRow passes
        // this on as "Y" in the formula table.
        c.blankIsError = FlagOf(element, XMLAttr_TE_CO_BlankInputIsError, true);
        fColumns.push_back(c);
    }
}

// Compares what decides the choice of sample and leaves out the statistic, keyword and attribute.
// Two columns showing different statistics of one population can thus share a lookup. It uses
// matchParameter, not parameter, because only the former takes part in the search.
bool FTableRowBuilder::SameRowSample(const Column& a, const Column& b) const
{
    return a.sample.sampleID == b.sample.sampleID && a.sample.batchID == b.sample.batchID &&
           a.control == b.control && a.subset.IsEqual(b.subset) && a.matchParameter.IsEqual(b.matchParameter);
}

// Tries three sources in order: an earlier column of this row, the table filled by ResolveRows,
// and last a search of the group. The result may be null, meaning that no sample fits this row.
FSample* FTableRowBuilder::RowSample(size_t column, SString& value, SInt32 row)
{
    // Columns of the same sample, population and parameter take the same
    // sample in a row: look it up once.
    Column& c = fColumns[column];
    // The separate flag is needed because null is a valid answer. Testing the pointer alone would
    // repeat the search for every column that found nothing. Formula columns are never flagged, so
    // they are not matched here.
    for (size_t k = 0; k < column; ++k) {
        if (fRowLookedUp[k] && SameRowSample(fColumns[k], c)) {
            fRowLookedUp[column] = true;
            fRowSamples[column] = fRowSamples[k];
            return fRowSamples[column];
        }
    }
    fRowLookedUp[column] = true;
    // A negative row, or one past the resolved rows, skips the table. Entries lie row by row: with
    // 5 columns, row 2 and column 3 are at 2 * 5 + 3 = 13.
    if (row >= 0 && row < fResolvedRows && fColumnResolved[column]) {
        fRowSamples[column] = fResolved[size_t(row) * fColumns.size() + column];
        return fRowSamples[column];
    }
    // Reached for small tables, for columns whose plan is per row, and after matching on the
    // workers has failed.
    fRowSamples[column] = fEditor.GetIterationSample(c.sample, c.control, c.subset, c.matchParameter, fGroup,
                                                     fDiscriminator, fIterator, value);
    return fRowSamples[column];
}

// Returns false only when stop asks to end. The text may then hold part of a row, so the caller
// must drop it, as BuildTableFromDefinition does by reporting a cancel.
bool FTableRowBuilder::AppendRow(const SString& value, SString& out, SStringTable* formulas,
                                 bool firstRow, const std::function<bool()>& stop, SInt32 row)
{
    // The samples found are valid for one row value only, so both lists start afresh with each
    // row.
    fRowLookedUp.assign(fColumns.size(), false);
    fRowSamples.assign(fColumns.size(), nullptr);
    AppendRowLabel(out, value);
    SString cell;
    // The lookup takes a non-const string, so it gets a copy and the caller's value stays
    // untouched.
    SString rowValue(value);
    for (size_t i = 0; i < fColumns.size(); ++i) {
        // Asked before each cell, because one cell can need a whole search of the group and a wide
        // row would otherwise be slow to cancel.
        if (stop && stop())
            return false;
        Column& c = fColumns[i];
        if (c.valueType == kTableColumnFormula) {
            // The window computes formula cells: they need no sample, and
            // the formula is listed even when the first row has none.
            if (firstRow && formulas != nullptr) {
                // Indexing at the current row count adds a row. Its cells are the column's number
                // counted from 1, the expression, and whether a blank input is an error.
                SStringArray* row = (*formulas)[formulas->GetNRows()];
                (*row)[0]->Assign(static_cast<SInt32>(i + 1));
                (*row)[1]->Assign(c.expression);
                (*row)[2]->Assign(c.blankIsError ? "Y" : "N");
            }
        } else if (FSample* sample = RowSample(i, rowValue, row)) {
            SampleIDT identity = sample->GetSampleID();
            cell.Clear();
            switch (c.valueType) {
            case kTableColumnStatistic: {
                FAnalysisNode* population = nullptr;
                FSampleNode* node = sample->GetNode();
                // If the sample has the population, the text comes from a node in the analysis:
                // the one holding this statistic, or else the population itself. If not, a command
                // is built from the population's name, so the cell still names what was asked for.
                if (node != nullptr && node->HasPopulation(c.subset, population) && population != nullptr) {
                    FAnalysisNode* stat = population->GetNodeWithStatValue(c.statistic, c.parameter);
                    (stat != nullptr ? stat : population)->GetQYMLStatText(c.statistic, c.parameter, cell, true);
                } else {
                    QYML::ConstructStatCommand(cell, c.subset, c.statistic, c.parameter, &identity, false);
                }
                break;
            }
            case kTableColumnAttribute:
                QYML::ConstructPropCommand(cell, c.attributePath, c.attribute, &identity, false);
                break;
            default:
                QYML::ConstructKeyCommand(cell, c.keyword, &identity, true);
                break;
            }
            out.Append(cell);
        } else {
            // A cell with no sample gets the invalid mark in place of a command, and the columns
            // after it keep their places.
            out.Append(kInvalidStatString);
        }
        // Written for formula cells too, whose text is empty here. With three columns a row reads
        // label, tab, cell, tab, cell, tab, cell, return.
        out.Append(i + 1 < fColumns.size() ? '\t' : '\r');
    }
    // The loop ends a row at its last column, so with no columns the return must be added here.
    if (fColumns.empty())
        out.Append('\r');
    return true;
}

// With fewer rows than this, ResolveRows does nothing and each row is searched as it is written.
SInt32 FTableRowBuilder::sPoolRowThreshold = 64;

// Finds the samples for all rows ahead of AppendRow. False means the user cancelled. True does not
// promise that anything was resolved, since RowSample searches for whatever is left open.
bool FTableRowBuilder::ResolveRows(const SStringArray& values, SAnimationCursor* cursor)
{
    // Cleared first so that any early return leaves no answers from an earlier call for RowSample
    // to pick up.
    fResolvedRows = 0;
    fResolvedOnPool = false;
    fColumnResolved.assign(fColumns.size(), false);
    fResolved.clear();
    const SInt32 n = values.GetCount();
    // The lower bound of 1 keeps an empty list out even if the threshold is set to 0 or less.
    if (n < std::max<SInt32>(sPoolRowThreshold, 1))
        return true;
    // The rows are matched the same way with or without the pool: a search
    // of the group per row would grow with the square of the rows.
    MPTaskController* pool = gMPTaskController;
    const SInt32 available = pool != nullptr ? pool->GetAvailableTaskCount() : 0;
    if (available < 1)
        pool = nullptr;
    // Not more slices than rows, so no slice is empty: 8 free tasks and 100 rows give 8 slices.
    // Without a pool a single slice covers all rows.
    const SInt32 slices = pool != nullptr ? std::min(available, n) : 1;

    // One plan per set of columns that take the same sample; plans whose
    // answer needs a search per row stay with AppendRow.
    const size_t columns = fColumns.size();
    // Holds each column's index into plans. -1 marks a column that is left to the search in
    // RowSample, and also each formula column.
    std::vector<SInt32> planOf(columns, -1);
    std::vector<FTableEditor::IterationPlan> plans;
    for (size_t i = 0; i < columns; ++i) {
        Column& c = fColumns[i];
        if (c.valueType == kTableColumnFormula)
            continue;
        // An equal column to the left lends its plan, so the group is searched once for the pair.
        for (size_t k = 0; k < i && planOf[i] < 0; ++k)
            if (planOf[k] >= 0 && SameRowSample(fColumns[k], c))
                planOf[i] = planOf[k];
        if (planOf[i] >= 0)
            continue;
        FTableEditor::IterationPlan plan =
            fEditor.PlanIteration(c.sample, c.control, c.subset, c.matchParameter, fGroup, fDiscriminator, fIterator);
        if (plan.kind == FTableEditor::IterationPlan::kPerRow)
            continue;
        // The index is taken before the push, when the size of the list equals the position of the
        // new plan.
        planOf[i] = static_cast<SInt32>(plans.size());
        plans.push_back(std::move(plan));
    }
    if (plans.empty())
        return true;

    // Flat inputs for the workers: each candidate's keyword value once, the
    // candidates of the searching plans, the rows' values. Shared with the
    // items, so a worker left running after a cancel still reads live data.
    struct MatchWork {
        // The values are joined without separators, and member m runs from memberStarts[m] up to
        // memberStarts[m + 1]. The values "A1" and "B12" become "A1B12" with starts 0, 2, 5.
        std::vector<char> memberValues;
        std::vector<SInt32> memberStarts{0};
        // Tells a sample that lacks the keyword from one whose keyword value is empty, since both
        // have zero length in memberValues.
        std::vector<UInt8> memberHas;
        std::vector<SInt32> planStarts{0};
        // Indexes into the member list, grouped by searching plan and cut up by planStarts. A
        // sample that serves two plans is listed twice here but has its value stored once.
        std::vector<SInt32> candidates;
        std::vector<char> rowValues;
        std::vector<SInt32> rowStarts{0};
        // One member index per row and searching plan, stored row by row. -1 means that no
        // candidate matched.
        std::vector<SInt32> found;
        std::vector<MP_BuildTable> records;
    };
    auto work = std::make_shared<MatchWork>();
    // The samples behind the member indexes. The workers get only indexes and text, and the
    // indexes are turned back into samples on this thread after matching.
    std::vector<FSample*> members;
    std::vector<size_t> searching;   // the plans the workers answer
    for (size_t p = 0; p < plans.size(); ++p) {
        if (plans[p].kind != FTableEditor::IterationPlan::kByValue)
            continue;
        searching.push_back(p);
        for (FSample* sample : plans[p].candidates) {
            auto at = std::find(members.begin(), members.end(), sample);
            if (at == members.end()) {
                SString value;
                // The keyword is read here, before any task starts, so the match records carry
                // plain characters instead of sample objects.
                const bool has = sample->HasAttribute(fIterator, value);
                work->memberValues.insert(work->memberValues.end(), value.Data(), value.Data() + value.Length());
                work->memberStarts.push_back(static_cast<SInt32>(work->memberValues.size()));
                work->memberHas.push_back(has ? 1 : 0);
                members.push_back(sample);
                at = members.end() - 1;
            }
            work->candidates.push_back(static_cast<SInt32>(at - members.begin()));
        }
        // Closes this plan's range. The starts begin with 0, so there is one more start than there
        // are searching plans.
        work->planStarts.push_back(static_cast<SInt32>(work->candidates.size()));
    }
    for (SInt32 r = 0; r < n; ++r) {
        const SString& value = *values[r];
        work->rowValues.insert(work->rowValues.end(), value.Data(), value.Data() + value.Length());
        work->rowStarts.push_back(static_cast<SInt32>(work->rowValues.size()));
    }
    // Keep the data pointers valid when a list is empty.
    work->memberValues.push_back(0);
    // The starts were recorded before this padding, so no value's range includes the extra
    // character.
    work->rowValues.push_back(0);
    work->candidates.push_back(-1);
    work->memberHas.push_back(0);

    const SInt32 planCount = static_cast<SInt32>(searching.size());
    // Sized before its address goes into the records. A later resize could move the storage while
    // workers write to it. The 1 stands in for a plan count of zero, when every plan is fixed.
    work->found.assign(size_t(n) * size_t(std::max<SInt32>(planCount, 1)), -1);
    if (planCount > 0) {
        // Given its full size at once, because each task keeps a pointer to its record and growing
        // the list would move them.
        work->records.resize(static_cast<size_t>(slices));
        MPTaskList list;
        for (SInt32 s = 0; s < slices; ++s) {
            MP_BuildTable& r = work->records[size_t(s)];
            // The product is taken in 64 bits so that many rows times many slices cannot overflow.
            // 100 rows in 3 slices give 0 to 33, 33 to 66 and 66 to 100, where each end is the
            // next slice's start.
            r.firstRow = static_cast<SInt32>(SInt64(n) * s / slices);
            r.endRow = static_cast<SInt32>(SInt64(n) * (s + 1) / slices);
            r.rowValues = work->rowValues.data();
            r.rowStarts = work->rowStarts.data();
            r.planCount = planCount;
            r.planStarts = work->planStarts.data();
            r.candidates = work->candidates.data();
            r.memberValues = work->memberValues.data();
            r.memberStarts = work->memberStarts.data();
            r.memberHasValue = work->memberHas.data();
            // All slices share one result array, and their row ranges do not overlap.
            r.out = work->found.data();
            // Without a pool the same function runs here and finishes before the loop goes on.
            if (pool == nullptr) {
                MPProgress progress;
                MPDoFunctionCall(kMP_ComputeBuildTable, &r, progress, -1);
                continue;
            }
            MPTaskData item;
            item.function = kMP_ComputeBuildTable;
            item.record = &r;
            // The record and all arrays it points to belong to work. Holding it in the item keeps
            // them alive if this function returns on a cancel before the task ends.
            item.keepAlive = work;
            pool->DoTask(item, list, false, true);
        }
        if (pool == nullptr) {
            // The match has already run by now, so a cancel is noticed only after it.
            if (cursor != nullptr && cursor->DoTick(0.0f, 0.0f))
                return false;
        } else if (cursor != nullptr) {
            if (pool->Monitor(*cursor, list, true, 0.0f))
                return false;
        } else {
            // With no cursor there is nothing to cancel with, so this waits for the tasks. The
            // results must not be read before they are done.
            pool->WaitForTasks(list, -1);
        }
        // One failed slice discards all the results. fResolvedRows is still 0 here, so RowSample
        // ignores the table and searches for every column.
        for (const MP_BuildTable& r : work->records)
            if (r.result != 0)
                return true;   // a slice that could not be matched: AppendRow searches instead
    }
    const std::vector<SInt32>& found = work->found;

    fResolved.assign(size_t(n) * columns, nullptr);
    for (size_t i = 0; i < columns; ++i) {
        if (planOf[i] < 0)
            continue;
        const FTableEditor::IterationPlan& plan = plans[size_t(planOf[i])];
        // A fixed plan is not in this list, so slot is then the end position. It is used only in
        // the by-value branch below.
        const auto slot = std::find(searching.begin(), searching.end(), size_t(planOf[i]));
        for (SInt32 r = 0; r < n; ++r) {
            FSample* sample = plan.fixed;
            if (plan.kind == FTableEditor::IterationPlan::kByValue) {
                // With 2 searching plans, row 3 and the second plan are at 3 * 2 + 1 = 7.
                const SInt32 m = found[size_t(r) * size_t(planCount) + size_t(slot - searching.begin())];
                sample = m >= 0 ? members[size_t(m)] : nullptr;
            }
            fResolved[size_t(r) * columns + i] = sample;
        }
        // Marks null entries as answers too, so RowSample does not search again for a row known to
        // have no sample.
        fColumnResolved[i] = true;
    }
    // Set last, because RowSample trusts the table only for rows below this count.
    fResolvedRows = n;
    fResolvedOnPool = planCount > 0 && pool != nullptr;
    return true;
}

// ---- the whole table ------------------------------------------------------------------------

ETableMakeOutcome BuildTableFromDefinition(FTableEditor& editor, SXMLElement* table, FTableMade& out)
{
    FWorkspace* workspace = editor.GetWorkspace();
    TSArray<SXMLElement*> columns;
    // The pointers refer to elements inside the table, so the table must outlive their use here.
    const SInt32 count = FTableEditor::GetPointersToColumns(table, columns);
    if (count == 0)
        return ETableMakeOutcome::kNoColumns;
    out.name = AttributeOf(table, XMLAttr_TE_Name);

    // The summary rows: the table's own, or the default ones.
    out.summary.Clear();
    // A summary element in the definition wins even when it holds no statistics. The preference is
    // asked only when there is no such element.
    if (SXMLElement* summary = table->GetFirstElement(XMLElem_TE_SS_SummaryStatistics)) {
        summary->StreamTo(out.summary);
    } else if (PreferenceOrFactory(WorkspacePrefsOf(workspace), TE_ShowSummaryStatistics).TE_ShowSummaryStatistics) {
        out.summary.Assign(kTableDefaultSummaryText);
    }

    const SInt32 preferredFigures = PreferredSigFigs(workspace);
    SStringArray names;   // titles of the named columns, by position
    out.text.Assign(SString(kText_Sample));
    out.text.Append('\t');
    for (SInt32 i = 0; i < count; ++i) {
        SXMLElement* column = columns[i];
        const SInt16 valueType = GetTableColumnValueType(column);
        out.valueTypes[i] = valueType;
        out.isStatistic[i] = valueType == kTableColumnStatistic;
        SXMLElement* formatting = column->GetFirstElement(XMLElem_TE_CO_Formatting);
        if (formatting == nullptr) {
            // The defaults are added to the definition element itself and then read back, so
            // default and explicit formatting take the same path below.
            FTableEditor::AddDefaultColumnFormatting(column, &editor);
            formatting = column->GetFirstElement(XMLElem_TE_CO_Formatting);
            AssertMsg_(formatting != nullptr, "formatting");
        }
        out.formats[i] = ReadColumnFormats(formatting);
        out.hidden[i] = FlagOf(column, XMLAttr_TE_CO_Hidden, false);
        SInt32 figures = 0;
        column->Get(XMLAttr_TE_CO_SigFigs, figures, 0);
        // Zero, whether written or by default, means that the column follows the preferred number
        // of figures.
        out.significantFigures[i] = figures != 0 ? figures : preferredFigures;

        SString title;
        bool named = false;
        editor.GetColumnName(column, title, named);
        // An unnamed column gets an empty entry, which keeps positions equal to column numbers.
        // The name is stored before tabs and returns are removed, because formulas refer to it as
        // it was given.
        names[i]->Assign(named ? title : SString());
        // A tab or return in a name would shift the header's cells.
        title.StripAnyOf("\r\t");
        out.text.Append(title);
        out.text.Append(i + 1 < count ? '\t' : '\r');
    }

    out.iterator = AttributeOf(table, XMLAttr_TE_Iterator, kText_IterateByNth);
    out.discriminator = AttributeOf(table, XMLAttr_TE_Discriminator, kTableDefaultDiscriminator);
    SString group = AttributeOf(table, XMLAttr_TE_Group);
    const bool currentGroup = group.IsEmpty();
    // An empty group name stands for the current group, whose name is filled in so that the search
    // and the window title use the same one.
    if (FGroup* current = currentGroup && workspace != nullptr ? AnalysisHostOf(workspace)->CurrentGroup() : nullptr)
        current->GetName(group);
    out.groupName = group;

    FValueList values;
    const bool exists = values.AddValueForSampleGroup(workspace, out.iterator, out.discriminator, group);
    // Leaving here also protects the division by the number of rows further down.
    if (values.GetCount() == 0) {
        if (!exists)
            return ETableMakeOutcome::kGroupMissing;
        return currentGroup ? ETableMakeOutcome::kCurrentGroupEmpty : ETableMakeOutcome::kGroupEmpty;
    }

    {
        // The inner block ends the progress before the formulas are put in order.
        SAnimationCursor cursor(321, 16, 10, kBuildingTableTitle, false);
        if (gTaskManager != nullptr)
            gTaskManager->ShowProgressWindow(true);
        FTableRowBuilder rows(editor, columns.GetData(), count, group, out.discriminator, out.iterator);
        // Matching every row to its samples is what a large table costs:
        // the pool does it first, the rows are then written in order.
        if (!rows.ResolveRows(values, &cursor))
            return ETableMakeOutcome::kCancelled;
        const SInt32 n = values.GetCount();
        // The share of the progress taken by one row: with 200 rows it is 0.005, and row 50 starts
        // at 0.25.
        const float step = 1.0f / static_cast<float>(n);
        for (SInt32 j = 0; j < n; ++j) {
            const float fraction = static_cast<float>(j) * step;
            auto stop = [&cursor, fraction, step] { return cursor.DoTick(fraction, step); };
            // The row index j must follow the order of values given to ResolveRows, since it
            // selects the prepared samples. Formulas are listed on the first row only, otherwise
            // each would appear once per row.
            if (stop() || !rows.AppendRow(*values[j], out.text, &out.formulas, j == 0, stop, j))
                return ETableMakeOutcome::kCancelled;
        }
        out.rows = n;
    }

    // Formulas: after what they use, with references as identifiers.
    if (out.formulas.GetNRows() > 0) {
        // Indexed by column, not by formula, with blanks for the other columns, so that it lines
        // up with names.
        std::vector<SString> expressions(static_cast<size_t>(count));
        for (SInt32 f = 0; f < out.formulas.GetNRows(); ++f) {
            SInt32 number = 0;
            out.formulas.GetCell(f, 0)->CopyTo(number);
            // Column numbers count from 1, so number 3 goes to index 2. The test keeps a failed
            // conversion, which leaves 0, from writing outside the list.
            if (number >= 1 && number <= count)
                expressions[static_cast<size_t>(number - 1)] = *out.formulas.GetCell(f, 1);
        }
        SStringTable dependencies;
        for (SInt32 f = 0; f < out.formulas.GetNRows(); ++f) {
            SInt32 number = 0;
            out.formulas.GetCell(f, 0)->CopyTo(number);
            const SString& title = number >= 1 && number <= names.GetCount() ? *names[number - 1] : kBlank;
            // Row f of the dependencies belongs to row f of the formulas. They are worked out
            // while the expressions still refer to columns by name.
            FormulaDependencies(names, expressions, title, *dependencies[f]);
        }
        // Must come before the rewrite below, which replaces the column names in the expressions.
        OrderFormulaRows(out.formulas, dependencies, names);
        for (SInt32 f = 0; f < out.formulas.GetNRows(); ++f)
            RewriteFormulaColumnReferences(*(*out.formulas[f])[1], names);
    }
    return ETableMakeOutcome::kMade;
}

// ---- the editor's operations ----------------------------------------------------------------------

void FTableEditor::MakeTable(SInt32 index)
{
    // Tested before the guard object exists. Returning with a guard in place would clear the flag
    // of the table still being made.
    if (sTableIsBuilding) {
        Notify(kNoticeTableBuilding, "");
        return;
    }
    StTableBuilding building;
    // Ends an edit in progress in the column list before the definition is read.
    if (fListBox != nullptr)
        fListBox->FinishEditing();
    std::unique_ptr<SXMLElement> table(GetRecordAsXML(index, true, true));
    if (table == nullptr)
        return;
    FTableMade made;
    switch (BuildTableFromDefinition(*this, table.get(), made)) {
    case ETableMakeOutcome::kMade:
        break;
    case ETableMakeOutcome::kGroupMissing:
        Notify(kNoticeIterationGroupGone, "");
        return;
    case ETableMakeOutcome::kCurrentGroupEmpty:
        Notify(kNoticeCurrentGroupEmpty, "");
        return;
    case ETableMakeOutcome::kGroupEmpty:
        Notify(kNoticeIterationGroupEmpty, "");
        return;
    // No message for these two: there is nothing to build, or the user stopped it.
    case ETableMakeOutcome::kNoColumns:
    case ETableMakeOutcome::kCancelled:
        return;
    }

    Handle text = nullptr;
    // Copies the text into a new handle, as made goes away at the end of this method while the
    // window still needs the text.
    if (PtrToHand(made.text.Data(), &text, made.text.Length()) != noErr || text == nullptr)
        ThrowMemError();
    // The window owns itself from here on.
    new FTableViewer(text, made.formats, made.hidden, this, made.name, made.groupName, made.formulas,
                     made.isStatistic, made.significantFigures, made.summary, made.valueTypes);

    ITaskApplication& app = TaskApplicationService::Get();
    // Counted only here, so tables that were cancelled or could not be built are left out.
    app.IncrementStatistic("Tables generated", 1);
    SInt32 counter = kUsageTableBySample;
    if (made.iterator.IsEqual(SString(kText_IterateByNth)))
        counter = made.discriminator.IsEqual(SString(kTableDefaultDiscriminator)) ? kUsageTableBySample : kUsageTableEveryNth;
    else if (!made.iterator.IsEmpty() && !made.iterator.IsEqual(kText_Sample))
        counter = kUsageTableByKeyword;
    app.AddUsage(counter, 1);
}

namespace {

// What the search for a row's sample needs besides the row's value; false
// when the answer is settled without a search (in settled).
struct IterationQuery {
    // The sample named by the column, or null when the column names none or it cannot be found.
    FSample* own = nullptr;
    bool ownDeleted = false;
    FGroup* group = nullptr;
    SStringArray keywords;
    SStringArray parameters;
    bool byNth = false;
};

// Shared by the search per row and the plan for all rows, so both follow the same rules. True
// means q is ready for a search. False means settled is the answer, and null there means no
// sample.
bool PrepareIterationQuery(FWorkspace* workspace, SampleIDT id, bool control, const SString& parameter,
                           const SString& group, const SString& discriminator, const SString& iterator,
                           IterationQuery& q, FSample*& settled)
{
    settled = nullptr;
    if (workspace == nullptr)
        return false;
    IAnalysisHost* host = AnalysisHostOf(workspace);
    q.own = id.sampleID != 0 ? host->SampleByID(id) : nullptr;
    q.ownDeleted = q.own != nullptr && q.own->WasDeleted();
    // A control column whose sample still exists shows that sample in every row, whatever the
    // group or the row's value.
    if (control && q.own != nullptr && !q.ownDeleted) {
        settled = q.own;
        return false;
    }
    if (FGroupMgr* groups = host->GroupManager())
        q.group = groups->FindByName(group);
    // A name that matches no group falls back to the current group. Only when that is missing too
    // is there no answer.
    if (q.group == nullptr)
        q.group = host->CurrentGroup();
    if (q.group == nullptr)
        return false;
    // A discriminator such as "Plate+Tube" becomes two keywords. When iterating by nth, the first
    // token is instead read as the step.
    discriminator.GetTokens(q.keywords, "+", 4);
    q.byNth = iterator.IsEqual(SString(kText_IterateByNth));
    // Matched by the deleted sample's own keyword values alone.
    if (control && q.ownDeleted)
        q.keywords.InsertItemAt(q.keywords.GetCount(), iterator);
    // With an empty parameter the list stays empty and the search sets no condition on parameters.
    if (!parameter.IsEmpty())
        q.parameters.InsertItemAt(0, parameter);
    return true;
}

}  // namespace

// Finds the sample for one cell by searching the group with the row's value, and returns the first
// match or null.
FSample* FTableEditor::GetIterationSample(SampleIDT id, bool control, SString& subset, SString& parameter,
                                          SString& group, SString& discriminator, SString& iterator,
                                          SString& value)
{
    IterationQuery q;
    FSample* settled = nullptr;
    if (!PrepareIterationQuery(fWorkspace, id, control, parameter, group, discriminator, iterator, q, settled))
        return settled;
    SStringAVTable match;
    if (q.byNth) {
        // A discriminator that is missing, not a number or below 1 counts as a step of 1, which
        // also keeps the division below from dividing by zero.
        SInt32 n = 1;
        if (q.keywords.GetCount() > 0)
            q.keywords[0]->CopyTo(n);
        if (n < 1)
            n = 1;
        SString position;
        SInt32 at = 0;
        // Only the part of the row's value before the first colon is the position. If it is
        // unreadable or below 1, the first position is used.
        value.GetToken(position, ":", at);
        SInt32 k = 1;
        position.CopyTo(k);
        if (k < 1)
            k = 1;
        const UInt32 b = id.batchID;
        // The column's place within its batch. A batch number of 0, or one of n or more, selects
        // the last place.
        const SInt32 p = b >= 1 && b < static_cast<UInt32>(n) ? static_cast<SInt32>(b) : n;
        SString target;
        // Whole batches before the row's position, plus the place in the batch. With n = 3, k = 4
        // and p = 2 this is 3 * (3 / 3) + 2 = 5, the second sample of the second batch.
        target.Append(n * ((k - 1) / n) + p);
        match.AddItem(iterator, target);
    } else {
        match.AddItem(iterator, value);
    }
    if (control && q.ownDeleted)
        match.Clear();
    TSArray<FSample*> found;
    // The limit of 1 ends with the first match, so the order of the group decides between several.
    if (q.group->GetMatchingSamples(subset, match, q.keywords, q.parameters, true, q.own, found, 1) < 1)
        return nullptr;
    return found[0];
}

// Sorts a column into one of three cases for ResolveRows: one answer for every row, a candidate
// list to match by value, or a search per row. The answers must agree with GetIterationSample,
// which serves the rows that are not prepared.
FTableEditor::IterationPlan FTableEditor::PlanIteration(SampleIDT id, bool control, SString& subset,
                                                        SString& parameter, SString& group,
                                                        SString& discriminator, SString& iterator)
{
    IterationPlan plan;
    IterationQuery q;
    FSample* settled = nullptr;
    // A null sample is a valid fixed answer too: the column then shows the invalid mark in each
    // row.
    if (!PrepareIterationQuery(fWorkspace, id, control, parameter, group, discriminator, iterator, q, settled)) {
        plan.kind = IterationPlan::kFixed;
        plan.fixed = settled;
        return plan;
    }
    if (q.byNth)
        return plan;   // the nth sample of the group, found per row
    // Without the row's value in the search: every sample that meets the
    // rest of it, in the group's order.
    SStringAVTable noValue;
    TSArray<FSample*> found;
    // The row's value drops out for a deleted control, matched by its own keywords, and for a
    // column without a sample of its own when keywords are given.
    const bool rowIndependent = (control && q.ownDeleted) || (q.own == nullptr && q.keywords.GetCount() > 0);
    if (rowIndependent) {
        // The search does not look at the row's value: one answer for all.
        plan.kind = IterationPlan::kFixed;
        if (q.group->GetMatchingSamples(subset, noValue, q.keywords, q.parameters, true, q.own, found, 1) > 0)
            plan.fixed = found[0];
        return plan;
    }
    plan.kind = IterationPlan::kByValue;
    // The same search as for a single row but without the row's value and with a limit of 0, so
    // all matches come back. Their order must be kept, as the first match is the one a single
    // search would return.
    const SInt32 n = q.group->GetMatchingSamples(subset, noValue, q.keywords, q.parameters, true, q.own, found, 0);
    for (SInt32 i = 0; i < n; ++i)
        plan.candidates.push_back(found[i]);
    return plan;
}

// Rewrites the sample IDs in a stored table's columns for batch iteration, then saves the changed
// definition in the same record and shows it again.
void FTableEditor::RecordBatchIDs(SInt32 index)
{
    if (fWorkspace == nullptr)
        return;
    StCurRecordSaver saver(this);
    DataListElement record;
    InitRecordBuffer(record);
    if (!GetNthVisibleElement(index, record))
        return;
    std::unique_ptr<SXMLElement> table(GetRecordAsXML(record, true));
    if (table == nullptr)
        return;
    // Uses the same defaults as the building of a table, so a definition without these attributes
    // is read alike in both places.
    const SString iterator = AttributeOf(table.get(), XMLAttr_TE_Iterator, kText_IterateByNth);
    const SString discriminator = AttributeOf(table.get(), XMLAttr_TE_Discriminator, kTableDefaultDiscriminator);
    const SString groupName = AttributeOf(table.get(), XMLAttr_TE_Group);
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    // Unlike the search for a row's sample, this does not fall back to the current group, so group
    // may be null.
    FGroup* group = host->GroupManager() != nullptr ? host->GroupManager()->FindByName(groupName) : nullptr;
    // The step comes from the discriminator only when iterating by nth. For a keyword the
    // discriminator is a name, and the step stays 1.
    SInt32 n = 1;
    if (iterator.IsEqual(SString(kText_IterateByNth)))
        discriminator.CopyTo(n);

    TSArray<SXMLElement*> columns;
    for (SInt32 i = 0, count = GetPointersToColumns(table.get(), columns); i < count; ++i) {
        SampleIDT id;
        GetTableColumnSampleID(columns[i], id);
        // Columns without a sample, or whose sample cannot be found, keep their ID as it is.
        FSample* sample = id.sampleID != 0 ? host->SampleByID(id) : nullptr;
        if (sample == nullptr)
            continue;
        ModifySampleIDForBatchIteration(*sample, group, n, id);
        SetTableColumnSampleID(columns[i], id);
    }

    Handle payload = nullptr;
    table->StreamTo(payload);
    // The old handles must be freed before the new payload is stored in the record, otherwise the
    // new one would be freed.
    FreeRecordHandles(record);
    record.payload = payload;
    record.payloadLength = static_cast<UInt32>(GetHandleSize(payload));
    ReplaceRecord(index, record);
    // Reads the replaced record back so that the fields written next show the new definition.
    GetRecord(index);
    WriteFields(false);
}

// Gives the column's own name if it has one, otherwise a title put together from its settings.
// named tells the two apart, because formulas can refer only to columns with a name of their own.
void FTableEditor::GetColumnName(SXMLElement* column, SString& title, bool& named)
{
    named = false;
    if (column == nullptr)
        return;
    // Commas inside a piece are doubled, so "a,b" becomes "a,,b" and differs from the single
    // commas that separate pieces.
    auto append = [&title](SString piece) {
        piece.QuoteSelf(',');
        title.Append(piece);
    };
    const SString name = AttributeOf(column, XMLAttr_TE_CO_Name);
    if (!name.IsEmpty()) {
        append(name);
        named = true;
        return;
    }
    switch (GetTableColumnValueType(column)) {
    case kTableColumnStatistic: {
        append(AttributeOf(column, XMLAttr_TE_CO_Gate));
        title.Append(',');
        SString statistic = AttributeOf(column, XMLAttr_TE_CO_Statistic);
        if (PreferenceOrFactory(WorkspacePrefsOf(fWorkspace), TE_UseShortStatNames).TE_UseShortStatNames)
            FTableColumnListBox::ConvertStatName(statistic);
        append(statistic);
        const SString parameter = AttributeOf(column, XMLAttr_TE_CO_Parameter);
        // An empty parameter or stain adds no comma. Population "Live", statistic "Mean" and
        // parameter "P1" give "Live,Mean,P1". An empty population still leaves its leading comma.
        if (!parameter.IsEmpty()) {
            title.Append(',');
            append(parameter);
        }
        const SString stain = AttributeOf(column, XMLAttr_TE_CO_Stain);
        if (!stain.IsEmpty()) {
            title.Append(',');
            append(stain);
        }
        break;
    }
    case kTableColumnAttribute:
        append(AttributeOf(column, XMLAttr_TE_CO_Gate));
        title.Append(',');
        append(AttributeOf(column, XMLAttr_TE_CO_AttributeName));
        break;
    // A formula without a name gets an empty title, so its header cell is blank.
    case kTableColumnFormula:
        break;
    default:
        append(AttributeOf(column, XMLAttr_TE_CO_KeywordName));
        break;
    }
}

// Finds the sample and population behind one piece of a table's text, and lets the viewer listen
// to them. population stays null when the piece is plain text or when either cannot be found.
void FTableEditor::FillTextPieceInfo(QYMLPieceInfo& piece, char*& text, FTableViewer* viewer,
                                     FPopulationNode*& population)
{
    population = nullptr;
    if (piece.type == kQYMLTextPiece)
        return;
    SString parameter, nodePath, sampleText;
    QYML::GetCommandPieces(piece, text, parameter, nodePath, sampleText, nullptr, false, SString());
    // A number in the text replaces the piece's sample. Without one, the sample already set in the
    // piece is used.
    const UInt32 number = SampleNumberOf(sampleText);
    if (number != 0) {
        FSampleMgr* samples = fWorkspace != nullptr ? AnalysisHostOf(fWorkspace)->SampleManager() : nullptr;
        AssertMsg_(samples != nullptr, "sampleMgr");
        if (samples == nullptr)
            return;
        SampleIDT id;
        id.sampleID = number;
        piece.sample = samples->GetSample(id);
    }
    FSample* sample = piece.sample;
    if (sample == nullptr)
        return;
    // The viewer is added once, although many cells can name the same sample. Only keyword pieces
    // listen to the sample; the population is listened to separately below.
    if (piece.type == kQYMLKeywordPiece && viewer != nullptr && !sample->HasListener(viewer))
        sample->AddListener(viewer);
    FAnalysisNode* node = nullptr;
    if (sample->GetNode() == nullptr || !sample->GetNode()->HasPopulation(nodePath, node) || node == nullptr)
        return;
    if (viewer != nullptr && !node->HasListener(viewer))
        node->AddListener(viewer);
    // Climbs from the node itself to the nearest population, so a node that is already one is
    // returned at once. A parent of another kind ends the climb with population still null.
    for (FAnalysisNode* at = node; at != nullptr; at = dynamic_cast<FAnalysisNode*>(at->Parent())) {
        if (auto* found = dynamic_cast<FPopulationNode*>(at)) {
            population = found;
            return;
        }
    }
}

SInt32 FTableFormulaComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const
{
    // With nothing to compare by, the items count as equal.
    if (fDependencies == nullptr || fColumnNames == nullptr || inItemOne == nullptr || inItemTwo == nullptr)
        return 0;
    // The sorter passes the address of each item, and the items are themselves pointers to rows,
    // hence the extra level.
    const SStringArray* a = *static_cast<SStringArray* const*>(inItemOne);
    const SStringArray* b = *static_cast<SStringArray* const*>(inItemTwo);
    if (a == nullptr || b == nullptr)
        return 0;
    return CompareFormulaRows(*a, *b, *fDependencies, *fColumnNames);
}
