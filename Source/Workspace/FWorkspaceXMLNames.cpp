#include "Source/Workspace/FWorkspaceXMLNames.h"

const char* const XMLElem_WS = "Workspace";
const char* const XMLAttr_WS_IsTemplate = "isTemplate";
const char* const XMLAttr_WS_CurrentlySelectedGroup = "curGroup";

// The reader never reads these two root attributes.
const AttributeToIgnore gPCSpecificAttributesToIgnore[kPCSpecificAttributesToIgnoreCount] = {
    {"isTemplate", "Workspace"},
    {"curGroup", "Workspace"},
};
