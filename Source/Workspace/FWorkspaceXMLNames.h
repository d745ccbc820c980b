#pragma once
// The workspace's XML names that the foundation consults.
#include "SClass/Strings/SXMLElement.h"

extern const char* const XMLElem_WS;                          // "Workspace"
extern const char* const XMLAttr_WS_IsTemplate;               // "isTemplate"
extern const char* const XMLAttr_WS_CurrentlySelectedGroup;   // "curGroup"
extern const char* const XMLElem_WS_Realiases;                // "FileRealiases"
extern const char* const XMLElem_WS_SortCriteria;             // "SampleSortCriteria"
extern const char* const XMLElem_WS_SC_Criterion;             // "Criterion"
extern const char* const XMLAttr_SV_Type;                     // "type"
extern const char* const XMLAttr_SV_Heading_v2;               // "name"
extern const char* const XMLAttr_SV_Increasing;               // "increasing"

// The names of the column kinds, by kind ("Icon", "Name" ... "GateQYML").
extern XMLNameList XMLValue_SVTypes;

// Attributes that are never reported as unread: (attribute, element) pairs.
struct AttributeToIgnore {
    const char* attributeName;
    const char* elementName;
};
constexpr int kPCSpecificAttributesToIgnoreCount = 2;
extern const AttributeToIgnore gPCSpecificAttributesToIgnore[kPCSpecificAttributesToIgnoreCount];
