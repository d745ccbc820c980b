/*
 * Carries the manager's XML through loading and saving: StreamFromXML keeps the element in
 * fXMLText, and StreamToXML restores it from there or makes a new one.
 */
#include "Source/Platforms/Compensation/FCalcDimMgr.h"

#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Workspace/FWorkspaceXMLNames.h"

SXMLElement* FCalcDimMgr::StreamToXML()
{
    SXMLElement* element = fXMLText.IsEmpty() ? nullptr : RestoreXMLElement(fXMLText);
    return element != nullptr ? element : new SXMLElement(SStringSt(XMLElem_WS_CalcDimManager), 0);
}

bool FCalcDimMgr::StreamFromXML(SXMLElement* element)
{
    // A null element leaves the text kept earlier as it was.
    if (element == nullptr)
        return false;
    KeepXMLElement(element, fXMLText);
    return true;
}
