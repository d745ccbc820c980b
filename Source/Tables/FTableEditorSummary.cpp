// The summary statistics dialog of a table definition.
#include "Source/Tables/FTableEditor.h"

void FTableEditor::SummaryStatDialog() {}

bool FTableEditor::DefineSubgroup(SInt32, SInt32, SString&, SString&)
{
    return false;
}

void FTableEditor::ConvertGroupInfoToString(SXMLElement*, SString&, SString&) {}

void FTableEditor::ConvertGroupInfoToXML(SString&, SXMLElement*) {}
