/*
 * Defines the fixed spellings of the element and attribute names in the workspace's XML, so that
 * code naming a tag or attribute shares one constant. Two tables follow the plain constants. One
 * lists the names of the column kinds, where position carries the meaning, and the other pairs
 * attributes with the elements they are ignored on. The spellings are part of the saved format: a
 * changed string no longer matches documents already written with the old one.
 */
#include "Source/Documents/Workspace/FWorkspaceXMLNames.h"

// A const at namespace scope has internal linkage by default. These are visible to other sources
// only because the included header declares them extern first, so a new name needs its declaration
// there too.
const char* const XMLElem_WS = "Workspace";
// This text and "curGroup" below are spelled out again as literals in
// gPCSpecificAttributesToIgnore, so a change here must be repeated there.
const char* const XMLAttr_WS_IsTemplate = "isTemplate";
const char* const XMLAttr_WS_CurrentlySelectedGroup = "curGroup";
const char* const XMLElem_WS_Realiases = "FileRealiases";
const char* const XMLElem_WS_SortCriteria = "SampleSortCriteria";
const char* const XMLElem_WS_SC_Criterion = "Criterion";
const char* const XMLAttr_WS_Version = "version";
const char* const XMLAttr_QY_Version = "qyntelVersion";
const char* const XMLAttr_WS_Date = "dateSaved";
const char* const XMLAttr_WS_Time = "timeSaved";
const char* const XMLAttr_WS_VersionList = "versionList";
const char* const XMLAttr_WS_AnySampleAcqComp = "anySampleHasAcqComp";
const char* const XMLAttr_WS_VavArerRect = "VavArerRect";
const char* const XMLAttr_WS_VavArerSize = "VavArerPaneSize";
const char* const XMLAttr_WS_LayoutEditorRect = "layoutEditorWindowRect";
const char* const XMLAttr_WS_TableEditorRect = "layoutTableEditorRect";
const char* const XMLElem_WSPreferences = "Preferences";
const char* const XMLElem_WS_StainList = "StainChannelList";
const char* const XMLElem_WS_ColumnManager = "Columns";
const char* const XMLElem_WS_AutoCompensation = "AutoCompensationScripts";
const char* const XMLElem_WS_LayoutEditor = "LayoutEditor";
const char* const XMLElem_WS_TableEditor = "TableEditor";
const char* const XMLElem_WS_VavArer = "VavArer";
const char* const XMLElem_WS_CalTables = "CalibrationTables";
const char* const XMLAttr_SV_Type = "type";
const char* const XMLAttr_SV_Heading_v2 = "name";
const char* const XMLAttr_SV_Increasing = "increasing";

namespace {
// Named pointers rather than bare literals, because the table below stores their addresses.
const char* const kSVIcon = "Icon";
const char* const kSVName = "Name";
const char* const kSVStatistic = "Statistic";
const char* const kSVCount = "Count";
const char* const kSVFrequency = "Frequency";
const char* const kSVKeyword = "Keyword";
const char* const kSVStainMatch = "StainMatch";
const char* const kSVCompensationMatrix = "CompensationMatrix";
const char* const kSVFilename = "Filename";
const char* const kSVSampleTime = "SampleTime";
const char* const kSVAnnotation = "Annotation";
const char* const kSVGateParameters = "GateParameters";
const char* const kSVGateCoordinates = "GateCoordinates";
const char* const kSVGateOffsetVector = "GateOfffsetVector";
const char* const kSVCompMatrix = "CompMatrix";
const char* const kSVFilePath = "FilePath";
const char* const kSVIndentedName = "IndentedName";
const char* const kSVFCSVersion = "FCSVersion";
const char* const kSVGateInfo = "GateInfo";
const char* const kSVGateQYML = "GateQYML";
}  // namespace

// Position is the kind: "Icon" is 0, "CompensationMatrix" 7, "CompMatrix" 14 and "GateQYML" 19.
// Inserting or reordering entries shifts the names of the kinds after them. The terminator stays
// last, as it marks the end of the list.
XMLNameList XMLValue_SVTypes = {
    &kSVIcon,        &kSVName,           &kSVStatistic,        &kSVCount,           &kSVFrequency,
    &kSVKeyword,     &kSVStainMatch,     &kSVCompensationMatrix, &kSVFilename,      &kSVSampleTime,
    &kSVAnnotation,  &kSVGateParameters, &kSVGateCoordinates,  &kSVGateOffsetVector, &kSVCompMatrix,
    &kSVFilePath,    &kSVIndentedName,   &kSVFCSVersion,       &kSVGateInfo,        &kSVGateQYML,
    &XMLTerminator};

// The reader never reads these two root attributes.
const AttributeToIgnore gPCSpecificAttributesToIgnore[kPCSpecificAttributesToIgnoreCount] = {
    {"isTemplate", "Workspace"},
    {"curGroup", "Workspace"},
};
