// Formula columns of the table window.
#include "Source/Tables/FTableViewer.h"

void FTableViewer::ComputeFormulas(SStringTable&) {}
