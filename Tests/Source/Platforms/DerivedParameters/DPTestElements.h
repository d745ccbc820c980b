#pragma once
// XML elements for the derived-parameter tests, made through the class
// library alone.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"

inline SXMLElement* DPTestNewElement(const char* name) { return new SXMLElement(SString(name), 1); }
inline void DPTestDeleteElement(SXMLElement* element) { delete element; }
// The element written out and read back, as a workspace file brings it.
inline SXMLElement* DPTestReparse(SXMLElement* element)
{
    SString text;
    element->StreamTo(text);
    text.Append("\r");
    auto* reread = new SXMLElement;
    reread->StreamFrom(text);
    return reread;
}
