/*
 * Inserting a formula leaves the column list unchanged, whatever position is passed.
 */
#include "Source/Tables/FTableColumnListBox.h"

void FTableColumnListBox::InsertFormula(long) {}
