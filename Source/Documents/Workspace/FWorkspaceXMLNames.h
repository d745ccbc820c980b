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

// The document's root and its children (the names of children owned by
// other subsystems are declared with them).
extern const char* const XMLAttr_WS_Version;                  // "version"
extern const char* const XMLAttr_QY_Version;                  // "qyntelVersion"
extern const char* const XMLAttr_WS_Date;                     // "dateSaved"
extern const char* const XMLAttr_WS_Time;                     // "timeSaved"
extern const char* const XMLAttr_WS_VersionList;              // "versionList"
extern const char* const XMLAttr_WS_AnySampleAcqComp;         // "anySampleHasAcqComp"
extern const char* const XMLAttr_WS_VavArerRect;              // "VavArerRect"
extern const char* const XMLAttr_WS_VavArerSize;              // "VavArerPaneSize"
extern const char* const XMLAttr_WS_LayoutEditorRect;         // "layoutEditorWindowRect" (version 1)
extern const char* const XMLAttr_WS_TableEditorRect;          // "layoutTableEditorRect" (version 1)
extern const char* const XMLElem_WSPreferences;               // "Preferences"
extern const char* const XMLElem_WS_StainList;                // "StainChannelList"
extern const char* const XMLElem_WS_ColumnManager;            // "Columns"
extern const char* const XMLElem_WS_AutoCompensation;         // "AutoCompensationScripts"
extern const char* const XMLElem_WS_LayoutEditor;             // "LayoutEditor"
extern const char* const XMLElem_WS_TableEditor;              // "TableEditor"
extern const char* const XMLElem_WS_VavArer;                  // "VavArer"
extern const char* const XMLElem_WS_CalTables;                // "CalibrationTables"

// The names of the column kinds, by kind ("Icon", "Name" ... "GateQYML").
extern XMLNameList XMLValue_SVTypes;

// Attributes that are never reported as unread: (attribute, element) pairs.
struct AttributeToIgnore {
    const char* attributeName;
    const char* elementName;
};
constexpr int kPCSpecificAttributesToIgnoreCount = 2;
extern const AttributeToIgnore gPCSpecificAttributesToIgnore[kPCSpecificAttributesToIgnoreCount];
