#pragma once
// Working with derived-parameter definition records: making them, their
// text fields, the formula text of a definition and the "DerivedParameters"
// element of workspace XML.
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Parameters/DerivedParameterArray.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"

class SString;
class SXMLElement;

// XML names.
extern const char* const XMLElem_DerivedParameters;   // "DerivedParameters"
extern const char* const XMLElem_DPTime;              // "Time"
extern const char* const XMLElem_DPConvertToLog;      // "ConvertToLog"
extern const char* const XMLElem_DPConvertToLinear;   // "ConvertToLinear"
extern const char* const XMLElem_DPCalibrated;        // "Calibrated"
extern const char* const XMLElem_DPAlgebraic;         // "Algebraic"
extern const char* const XMLElem_DPSampleQC;          // "SampleQC"
extern const char* const XMLElem_DPPCA;               // "PCA"
extern const char* const XMLElem_DPIgnoreParameters;  // "IgnoreParameters"

// A zero-filled record block of size bytes from the memory manager; the
// caller frees it with DisposeDPRecord. Its size is GetPtrSize.
char* NewDPRecord(UInt32 size);
void DisposeDPRecord(char*& record);
UInt32 DPRecordBlockSize(const char* record);

// Counted-string fields: text is cut to capacity characters (31, 63, 255).
void DPSetText(unsigned char* field, UInt32 capacity, const SString& text);
void DPGetText(const unsigned char* field, SString& text);

// The formula text of a record (size bytes) with the given gain: appends it
// and answers true for kinds 2, 3, 4, 6 and 7; kind 8 replaces text by its
// formula; false, leaving text alone, for the other kinds.
bool DPAlgebraicSpecification(const char* record, UInt32 size, SString& text, float gain);

// The "DerivedParameters" element of a sample's XML: written under parent
// (nothing when the array is empty); each definition whose formula text
// exists is written as "Algebraic" with the record's own gain.
void DPStreamToXML(DerivedParameterArray& array, SXMLElement* parent);
// Appends the records of parent's first "DerivedParameters" child.
void DPStreamFromXML(DerivedParameterArray& array, SXMLElement* parent);
