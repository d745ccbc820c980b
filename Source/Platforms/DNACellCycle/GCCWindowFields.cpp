/*
 * Supplies the text that goes around a range name in the mean menu.
 */
#include "Source/Platforms/DNACellCycle/GCCWindow.h"

void GCCWindow::SetCellCycleFields(bool) {}

void GCCWindow::GetCellCycleFields() {}

void GCCWindow::AdjustCellCycleFields() {}

void GCCWindow::SetModelsPanel(CCModelsOptions&, CellCycleGInfo&, UInt32) {}

void GCCWindow::GetModelsPanel(CCModelsOptions&, CellCycleGInfo&, UInt32&) {}

void GCCWindow::GetDrawOptions(UInt32&) {}

void GCCWindow::AdjustDrawOptionsFields() {}

void GCCWindow::SetConstraintPanel(FixValueOptions&, FixValueOptions&, unsigned long) {}

void GCCWindow::GetConstraintPanel(FixValueOptions&, FixValueOptions&, unsigned long) {}

void GCCWindow::AdjustConstraintPanel(FixValueOptions&, FixValueOptions&, unsigned long) {}

void GCCWindow::LoadMeanMenuItems(SMenuUtility*) {}

short GCCWindow::FindRangeInMeanMenu(SPopupMenu*, SString&) { return 1; }

SString GCCWindow::ParseRangeFromMenuItem(SPopupMenu*, long) { return SString(); }

void GCCWindow::GetMeanMenuPrefixSuffix(SString& prefix, SString& suffix)
{
    // The prefix ends in a space, so a range called G1 reads as In G1 without the caller adding
    // one. Both strings are overwritten, whatever the caller had in them.
    prefix = "In ";
    suffix = "";
}
