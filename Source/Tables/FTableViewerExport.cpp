// Exports of the table window: text, XML, clipboard, layout, notebook, print.
#include "Source/Tables/FTableViewer.h"

void FTableViewer::ConvertText(SString&, bool, bool) {}
void FTableViewer::Save(bool) {}
void FTableViewer::SaveAsXML() {}
void FTableViewer::Copy(bool, bool) {}
void FTableViewer::CopyToVavArer() {}
void FTableViewer::Print() {}
void FTableViewer::AddLETableToScrap(bool) {}
