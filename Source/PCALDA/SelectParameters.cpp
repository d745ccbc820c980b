/*
 * Keeps a reduction menu and its list of selected names in step when a series is removed, and
 * words the select-all item for each tool.
 */
#include "Source/PCALDA/SelectParameters.h"

#include "SClass/MenuRelated/SMenuUtility.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"

bool SelectParameters(SStringArray& names, SStringArray& stains, SStringArray& compensated,
                      SStringArray& preselected, SStringArray& chosen)
{
    (void)names; (void)stains; (void)compensated; (void)preselected;
    // Emptied before the answer, so a caller reusing an old list finds no stale names beside the
    // false result.
    chosen.Clear();
    return false;
}

// Construction only stores its arguments; filling the menu is left to a separate call of Build.
ReductionParameterMenu::ReductionParameterMenu(SMenuUtility& menu, FSample* sample, SStringArray& selection,
                                               EParmMenuTool tool)
    : fMenu(menu), fSample(sample), fSelection(selection), fTool(tool)
{
}

const char* ReductionParameterMenu::CompensatedItemText(EParmMenuTool tool)
{
    // Every tool other than kPCA gets the shorter wording. Both texts are literals, so the caller
    // must not free them.
    return tool == EParmMenuTool::kPCA ? "Select all compensated parameters" : "Select all compensated";
}

void ReductionParameterMenu::Build() {}
bool ReductionParameterMenu::Act(SInt32) { return false; }
bool ReductionParameterMenu::ActOnChoice() { return Act(fMenu.GetValue()); }
void ReductionParameterMenu::Restore(const SStringArray&) {}
void ReductionParameterMenu::AppendParameter(GParameter*) {}
void ReductionParameterMenu::RemoveSeries(EReductionKind kind, const SString& base)
{
    // Menu and selection are purged with the same kind and base; dropping either call would leave
    // names in one that the other lacks.
    RemoveReductionSeriesFromMenu(fMenu, kind, base);
    RemoveReductionSeriesFromList(fSelection, kind, base);
}
SInt32 ReductionParameterMenu::ItemOfName(const SString&) const { return 0; }
bool ReductionParameterMenu::NameOfItem(SInt32, SString&) const { return false; }
void ReductionParameterMenu::SyncMarks() {}
void ReductionParameterMenu::ShowTable() {}
void ReductionParameterMenu::SelectAll(bool) {}
void ReductionParameterMenu::Toggle(SInt32) {}
void ReductionParameterMenu::ClearMarks() {}

bool IsCompensatedReductionParameter(FSample&, GParameter*) { return false; }
bool IsUncompensatedTwin(FSample&, GParameter*) { return false; }
