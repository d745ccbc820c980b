#pragma once
// The workspace's XML names that the foundation consults.

extern const char* const XMLElem_WS;                          // "Workspace"
extern const char* const XMLAttr_WS_IsTemplate;               // "isTemplate"
extern const char* const XMLAttr_WS_CurrentlySelectedGroup;   // "curGroup"

// Attributes that are never reported as unread: (attribute, element) pairs.
struct AttributeToIgnore {
    const char* attributeName;
    const char* elementName;
};
constexpr int kPCSpecificAttributesToIgnoreCount = 2;
extern const AttributeToIgnore gPCSpecificAttributesToIgnore[kPCSpecificAttributesToIgnoreCount];
