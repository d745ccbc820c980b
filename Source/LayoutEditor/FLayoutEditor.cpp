/*
 * Both notifications do nothing here, whatever node or sample they are given.
 */
#include "Source/LayoutEditor/FLayoutEditor.h"

void FLayoutEditor::StatisticChanged(FAnalysisNode*) {}

void FLayoutEditor::CompensationChanged(FSample*) {}
