// A table definition dropped on a layout becomes a layout statistic table
// that shows the table's columns for one sample.
#include "Source/UI/Tables/FTableEditor.h"

#include "Platform/Framework/LArray.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableLists.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include <memory>

namespace {

// The first sample of a group, null when it has none.
FSample* LayoutFirstSample(FGroup* group)
{
    // The count is tested before Get, so a group without samples gives null just as a null group
    // does.
    FSampleList* list = group != nullptr ? group->GetSampleList() : nullptr;
    return list != nullptr && list->GetCount() > 0 ? list->Get(1) : nullptr;
}

// Titles are several lines in one string, split by carriage returns. The separator goes in front
// of a line, so no title ends in one, and an empty line still takes up its place.
void LayoutAddTitleLine(SString& title, const SString& line, bool first)
{
    if (!first)
        title.Append('\r');
    title.Append(line);
}

}  // namespace

// Works in three steps: pick one sample, append a row holding its ID, then append a sample-name
// column and one column per table column. Both early returns come before the first append, so
// without columns, workspace or sample the three lists stay untouched.
void FTableEditor::GetLayoutText(SInt32 index, LArray& rows, LArray& columns, SStringArray& titles)
{
    // The pointers in elements refer to children of this table, so it has to outlive the loop
    // below.
    std::unique_ptr<SXMLElement> table(GetRecordAsXML(index, true, true));
    TSArray<SXMLElement*> elements;
    if (GetPointersToColumns(table.get(), elements) == 0 || fWorkspace == nullptr)
        return;
    // The current group is preferred; the group of all samples is asked only when the current one
    // yields nothing.
    FSample* sample = LayoutFirstSample(fWorkspace->GetCurrentGroup());
    if (sample == nullptr)
        sample = LayoutFirstSample(fWorkspace->GetAllSamplesGroup());
    if (sample == nullptr)
        return;

    auto* row = new FLEStatTableRow;
    row->sample = sample->GetSampleID();
    AppendStatTableRow(rows, row);

    const SInt32 base = titles.GetCount();
    // One title more than there are columns: with 2 titles already present and 3 columns, the
    // array grows to 6, index 2 heads the sample column and 3 to 5 the others.
    titles.ExpandTo(base + elements.GetCount() + 1);
    SString& first = *titles[base];
    // These four captions line up with the four lines of an unnamed statistic's title built below.
    for (const char* line : {"Ancestry", "Subset", "Value Type", "For"})
        LayoutAddTitleLine(first, SString(line), first.IsEmpty());
    auto* sampleColumn = new FLEStatTableColumn;
    sampleColumn->pieceType = kStatTableProperty;
    sampleColumn->command.Assign(QYMLNodeProperty_SampleName);
    AppendStatTableColumn(columns, sampleColumn);

    const bool shortNames =
        PreferenceOrFactory(fWorkspace->WorkspacePreferences(), TE_UseShortStatNames).TE_UseShortStatNames;
    for (SInt32 c = 0; c < elements.GetCount(); ++c) {
        SXMLElement* element = elements[c];
        SString& title = *titles[base + c + 1];
        SString name;
        element->GetAttributeValue(XMLAttr_TE_CO_Name, name);
        auto column = std::make_unique<FLEStatTableColumn>();
        switch (GetTableColumnValueType(element)) {
        case kTableColumnStatistic: {
            SString subset, statistic, parameter;
            element->GetAttributeValue(XMLAttr_TE_CO_Gate, subset);
            element->GetAttributeValue(XMLAttr_TE_CO_Statistic, statistic);
            element->GetAttributeValue(XMLAttr_TE_CO_Parameter, parameter);
            // Splits at the last slash: "Lymphocytes/CD4" stops at 11, giving parent "Lymphocytes"
            // and leaf "CD4". Without a slash, or with empty text, the scan ends at -1 and the
            // parent stays empty.
            SInt32 slash = subset.Length() - 1;
            while (slash >= 0 && subset.Data()[slash] != '/')
                --slash;
            SString parent, leaf;
            if (slash >= 0) {
                subset.Substring(parent, 0, slash);
                subset.Substring(leaf, slash + 1);
            } else {
                leaf.Assign(subset);
            }
            // Only the path is normalised: the ungated name becomes an empty path and one leading
            // slash is dropped. The title still uses the text as stored.
            if (subset.IsEqual(SStringSt(kText_UngatedName)))
                column->path.Clear();
            else if (subset.Length() > 0 && subset.Data()[0] == '/')
                subset.Substring(column->path, 1);
            else
                column->path.Assign(subset);
            column->pieceType = kStatTableStatistic;
            column->command.Assign(statistic);
            // With a parameter the command reads like "Mean:FSC-A"; without one no colon is added.
            if (!parameter.IsEmpty()) {
                column->command.Append(':');
                column->command.Append(parameter);
            }
            if (!name.IsEmpty()) {
                title.Assign(name);
            } else {
                // Shortening works on a copy, for display only; the command above keeps the stored
                // statistic name.
                SString shown(statistic);
                if (shortNames)
                    FTableColumnListBox::ConvertStatName(shown);
                // An empty parent or parameter still leaves its line, so the rest stay level with
                // the captions.
                title.Assign(parent);
                for (const SString* line : {&leaf, &shown, &parameter})
                    LayoutAddTitleLine(title, *line, false);
            }
            break;
        }
        case kTableColumnAttribute: {
            SString attribute;
            element->GetAttributeValue(XMLAttr_TE_CO_Gate, column->path);
            element->GetAttributeValue(XMLAttr_TE_CO_AttributeName, attribute);
            column->pieceType = kStatTableProperty;
            column->command.Assign(attribute);
            title.Assign(name.IsEmpty() ? attribute : name);
            break;
        }
        case kTableColumnKeyword: {
            SString keyword;
            element->GetAttributeValue(XMLAttr_TE_CO_KeywordName, keyword);
            column->pieceType = kStatTableKeyword;
            column->command.Assign(keyword);
            title.Assign(name.IsEmpty() ? keyword : name);
            break;
        }
        default:
            // A formula has no value for one sample: an empty text column.
            break;
        }
        // Runs for formulas too, which keeps columns and titles in step; release hands the column
        // over to the list.
        AppendStatTableColumn(columns, column.release());
    }
}
