/*
 * Editing the attributes of a column leaves the list unchanged, whatever index is passed.
 */
#include "Source/Tables/FTableColumnListBox.h"

void FTableColumnListBox::EditAttributes(long) {}
