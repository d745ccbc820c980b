#pragma once
// Element, attribute and value names of a sample in workspace XML.
#include "SClass/Strings/SXMLElement.h"

class GParameter;

// The parameters a workspace stores with its sample: the measured ones and
// those whose names begin with "tSNE"; the others are rebuilt on reading.
bool IsStoredSampleParameter(GParameter* parameter);

extern const char* const XMLElem_SM_Sample;                     // "Sample"
extern const char* const XMLAttr_SA_Cells;                      // "eventCount"
extern const char* const XMLAttr_SA_SampleNum;                  // "sampleNumber"
extern const char* const XMLAttr_SA_CompensationID;             // "compensationID"
extern const char* const XMLAttr_SA_TimeConsistencyChecked;     // "timeVariabilityChecked"
extern const char* const XMLAttr_SA_TrendsConsistencyChecked;   // "trendVariabilityChecked"
extern const char* const XMLAttr_SA_RateConsistencyChecked;     // "rateVariabilityChecked"
extern const char* const XMLElem_SA_LocationInfo_v2;            // "DataSet"
extern const char* const XMLValue_SA_LI_MacAlias;               // "MacAlias" (attribute)
extern const char* const XMLAttr_SA_LI_Type;                    // "locationType"
extern const char* const XMLAttr_SA_LI_AliasSize;               // "aliasSize"
extern const char* const XMLAttr_SA_LI_URI;                     // "uri"
extern const char* const XMLAttr_SA_LI_URL;                     // "url" (older workspaces)
// "None", "MacAlias", "ElectricDesk", "URL", "FilePath" by location kind.
extern const XMLNameListPtr XMLValue_SA_LI_Types;
extern const char* const XMLElem_SA_Parameter;                  // "Parameter"
extern const char* const XMLValue_SA_ParmType;                  // "type" (attribute)
// "Collected", "Compensated", "Derived", "EventNumber", "tSNE" by kind.
extern const XMLNameListPtr XMLValue_SA_ParmTypes;
extern const char* const XMLAttr_SA_ParmName;                   // "name"
extern const char* const XMLAttr_SA_ParmLabel;                  // "label"
extern const char* const XMLAttr_SA_ParmBits;                   // "bits"
extern const char* const XMLAttr_SA_ParmRange;                  // "range"
extern const char* const XMLAttr_SA_ParmLog;                    // "log"
extern const char* const XMLAttr_SA_ParmLowValue;               // "lowValue"
extern const char* const XMLAttr_SA_ParmHighValue;              // "highValue"
extern const char* const XMLAttr_SA_ParmDecades;                // "decades"
extern const char* const XMLAttr_SA_ParmGain;                   // "gain"
extern const char* const XMLAttr_SA_ParmCalibrationIndex;       // "calibrationIndex"
extern const char* const XMLAttr_SA_Blob;                       // "ParameterBlob" (element)
extern const char* const XMLAttr_SA_Blob_Size;                  // "blobSize"
