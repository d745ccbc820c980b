// The sample's element in workspace XML.
#include "Source/Data/Sample/FSampleXMLNames.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SXMLDamage.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cstring>
#include <memory>

// StreamToXML and StreamFromXML share these constants, so a changed string alters what is written
// and at the same time stops the reader from finding that item in workspaces already saved.
const char* const XMLElem_SM_Sample = "Sample";
const char* const XMLAttr_SA_Cells = "eventCount";
const char* const XMLAttr_SA_SampleNum = "sampleNumber";
const char* const XMLAttr_SA_CompensationID = "compensationID";
const char* const XMLAttr_SA_TimeConsistencyChecked = "timeVariabilityChecked";
const char* const XMLAttr_SA_TrendsConsistencyChecked = "trendVariabilityChecked";
const char* const XMLAttr_SA_RateConsistencyChecked = "rateVariabilityChecked";
const char* const XMLElem_SA_LocationInfo_v2 = "DataSet";
const char* const XMLValue_SA_LI_MacAlias = "MacAlias";
const char* const XMLAttr_SA_LI_Type = "locationType";
const char* const XMLAttr_SA_LI_AliasSize = "aliasSize";
const char* const XMLAttr_SA_LI_URI = "uri";
const char* const XMLAttr_SA_LI_URL = "url";
const char* const XMLElem_SA_Parameter = "Parameter";
const char* const XMLValue_SA_ParmType = "type";
const char* const XMLAttr_SA_ParmName = "name";
const char* const XMLAttr_SA_ParmLabel = "label";
const char* const XMLAttr_SA_ParmBits = "bits";
const char* const XMLAttr_SA_ParmRange = "range";
const char* const XMLAttr_SA_ParmLog = "log";
const char* const XMLAttr_SA_ParmLowValue = "lowValue";
const char* const XMLAttr_SA_ParmHighValue = "highValue";
const char* const XMLAttr_SA_ParmDecades = "decades";
const char* const XMLAttr_SA_ParmGain = "gain";
const char* const XMLAttr_SA_ParmCalibrationIndex = "calibrationIndex";
const char* const XMLAttr_SA_Blob = "ParameterBlob";
const char* const XMLAttr_SA_Blob_Size = "blobSize";

namespace {

const char* const kLocNone = "None";
const char* const kLocMacAlias = "MacAlias";
const char* const kLocElectricDesk = "ElectricDesk";
const char* const kLocURL = "URL";
const char* const kLocFilePath = "FilePath";
const char* const* const kLocationTypes[] = {&kLocNone, &kLocMacAlias, &kLocElectricDesk, &kLocURL, &kLocFilePath,
                                             nullptr};

const char* const kParmCollected = "Collected";
const char* const kParmCompensated = "Compensated";
const char* const kParmDerived = "Derived";
const char* const kXMLParmEventNumber = "EventNumber";
const char* const kParmTSNE = "tSNE";
// Indexed by parameter kind in the same two-way manner: the position matched on reading is handed
// to AddStoredParameter as the kind. Reordering would turn stored parameters into another kind.
const char* const* const kParmTypes[] = {&kParmCollected, &kParmCompensated, &kParmDerived, &kXMLParmEventNumber,
                                         &kParmTSNE, nullptr};

// Both counts leave out the closing null. They bound the index before a list is read, so a name
// added to a list must be counted here too.
constexpr SInt32 kLocationTypeCount = 5;
constexpr SInt32 kParmTypeCount = 5;

// The text form of a block: its encoding as content, its size beside it.
void PutBlock(SXMLElement* element, const char* sizeName, Handle block)
{
    // A null block counts as size 0. It is then written like an empty one, with empty content and
    // a size of 0, which GetBlock turns into a handle of length 0 and not into null.
    const SInt32 size = block != nullptr ? static_cast<SInt32>(GetHandleSize(block)) : 0;
    SString text;
    if (size > 0) {
        // EncodeBinary receives the bare pointer inside the handle, so the block must not move
        // while the text grows.
        StHandleLocker lock(block);
        if (!text.EncodeBinary(*block, size))
            Throw_(memFullErr);
    }
    element->SetContent(text);
    element->Add(sizeName, size);
}

// A new handle of the memory manager holding the decoded content, or null
// when the stated size is not what the content holds (the encoding is
// never shorter than its bytes, which bounds the allocation).
Handle GetBlock(SXMLElement* element, const char* sizeName)
{
    SInt32 size = 0;
    element->Get(sizeName, size, 0);
    SString text;
    element->GetContent(text);
    // Refuses a stated size before anything is allocated: 10 bytes claimed for a text of 4
    // characters gives null. A size equal to the text's length still passes here and is left to
    // the count check after decoding.
    if (size < 0 || size > text.Length())
        return nullptr;
    Handle h = SMemoryManager::MyNewHandle(size);
    if (h == nullptr)
        Throw_(memFullErr);
    // Starts out equal to size, so an empty block skips the decoding and still passes the
    // comparison below.
    SInt32 count = size;
    bool ok = true;
    if (size > 0) {
        StHandleLocker lock(h);
        ok = text.DecodeBinary(*h, count);
    }
    // A decode that fails or ends with another count gives up the whole block. The handle is
    // disposed of here because the caller sees only null; on success the caller receives the
    // handle.
    if (!ok || count != size) {
        SMemoryManager::MyDisposeHandle(h);
        return nullptr;
    }
    return h;
}

// What the alias records: its folders joined by "/", then "/" and its name.
SString AliasPathText(Handle alias)
{
    SString text;
    SStringArray components;
    if (alias != nullptr)
        GetFullPath(alias, components, false);
    // Stops before the last component, whose place is taken by the alias's own name below.
    // Components "Disk", "Data" and "a.fcs" give "Disk/Data", then "/" and the name. With no alias
    // the result is just "/".
    for (SInt32 i = 0; i + 1 < components.GetCount(); ++i) {
        if (i > 0)
            text.Append("/");
        text.Append(*components[i]);
    }
    text.Append("/");
    SString name;
    if (alias != nullptr)
        SafeGetAliasName(alias, name);
    text.Append(name);
    return text;
}

}  // namespace

bool IsStoredSampleParameter(GParameter* parameter)
{
    // Null counts as not stored, so callers can pass the result of GetParmNoLoad unchecked. The
    // name test admits a tSNE parameter whatever its kind.
    return parameter != nullptr && (parameter->GetKind() == kParmMeasured || parameter->Name().StartsWith("tSNE"));
}

const XMLNameListPtr XMLValue_SA_LI_Types = kLocationTypes;
const XMLNameListPtr XMLValue_SA_ParmTypes = kParmTypes;

SXMLElement* FSample::StreamToXML()
{
    // The count must use the same test as the loop that writes the parameters below, as the
    // element is constructed with a number based on it.
    SInt32 stored = 0;
    for (SInt16 i = 0; i < GetNParms(); ++i)
        if (IsStoredSampleParameter(GetParmNoLoad(i)))
            ++stored;

    // Held by a unique_ptr until the return, so that an exception on the way, such as the
    // memFullErr of PutBlock, frees the partly built tree.
    auto element = std::make_unique<SXMLElement>(SString(XMLElem_SM_Sample), stored + 5);
    StreamGOToXML(element.get());

    element->Add(XMLAttr_SA_Cells, fSampleInfo.eventCount);
    element->AddAttribute(XMLAttr_SA_SampleNum, fSampleInfo.sampleNumber);
    fSampleInfo.sampleID.StreamToXML(element.get(), nullptr);
    // The last argument here and in the three lines below equals the fallback StreamFromXML gives
    // to Get for the same name. Change both sides together.
    element->Add(XMLAttr_SA_CompensationID, fSampleInfo.compensationID, 0);
    element->Add(XMLAttr_SA_TimeConsistencyChecked, fTimeChecked, Pending);
    element->Add(XMLAttr_SA_TrendsConsistencyChecked, fTrendChecked, Pending);
    element->Add(XMLAttr_SA_RateConsistencyChecked, fRateChecked, Pending);

    if (fFCSHeader != nullptr)
        element->AddElement(fFCSHeader->StreamToXML());

    auto location = std::make_unique<SXMLElement>(SString(XMLElem_SA_LocationInfo_v2), 0);
    // Written for every location kind as readable text only; StreamFromXML does not use it and
    // restores the alias from the encoded block.
    location->AddAttribute(XMLValue_SA_LI_MacAlias, AliasPathText(GetAliasHandle()));
    const UInt8 kind = fSampleInfo.locationKind;
    // The test keeps an unknown kind from indexing past the list. Such a location is written
    // without a type, for which the reader passes 0, "None", as its fallback.
    if (kind < kLocationTypeCount)
        location->AddAttribute(XMLAttr_SA_LI_Type, SString(*kLocationTypes[kind]));
    // An empty alias (as a sample read from XML without one has) is not a block.
    if (kind == kFileLocMacAlias && GetAliasHandle() != nullptr && GetHandleSize(GetAliasHandle()) > 0)
        PutBlock(location.get(), XMLAttr_SA_LI_AliasSize, GetAliasHandle());
    if (kind == kFileLocURL)
        location->AddAttribute(XMLAttr_SA_LI_URI, fSampleInfo.url);
    element->AddElement(location.release());

    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (!IsStoredSampleParameter(p))
            continue;
        ParameterInfo info;
        p->GetParmInfo(info);
        auto parm = std::make_unique<SXMLElement>(SString(XMLElem_SA_Parameter), 1);
        // A stored parameter may have a kind beyond the list, since the name alone can admit it;
        // it is then written under the measured kind instead of reading past the end.
        const UInt8 type = p->GetKind() < kParmTypeCount ? p->GetKind() : static_cast<UInt8>(kParmMeasured);
        parm->AddAttribute(XMLValue_SA_ParmType, SString(*kParmTypes[type]));
        parm->AddAttribute(XMLAttr_SA_ParmName, p->Name());
        parm->AddAttribute(XMLAttr_SA_ParmLabel, info.stain);
        parm->Add(XMLAttr_SA_ParmBits, info.bits);
        parm->Add(XMLAttr_SA_ParmRange, info.range);
        // Any non-zero value is written as 1, so only 0 or 1 comes back. The two attributes after
        // it, lowValue and highValue, carry logOffset and topValue.
        parm->Add(XMLAttr_SA_ParmLog, static_cast<SInt32>(info.log != 0 ? 1 : 0));
        parm->Add(XMLAttr_SA_ParmLowValue, static_cast<double>(info.logOffset));
        parm->Add(XMLAttr_SA_ParmHighValue, static_cast<double>(info.topValue));
        parm->Add(XMLAttr_SA_ParmDecades, static_cast<double>(info.decades));
        parm->Add(XMLAttr_SA_ParmGain, static_cast<double>(info.gain));
        parm->Add(XMLAttr_SA_ParmCalibrationIndex, static_cast<SInt32>(p->GetCalibrationTable()), 0);
        auto blob = std::make_unique<SXMLElement>(SString(XMLAttr_SA_Blob), 0);
        // The blob element is written even when the parameter has no blob, with size 0 in that
        // case.
        PutBlock(blob.get(), XMLAttr_SA_Blob_Size, p->GetBlobHandle());
        parm->AddElement(blob.release());
        element->AddElement(parm.release());
    }

    // Derived parameters follow the stored ones, and StreamFromXML takes them up in the same
    // order, once the stored ones have been added.
    StreamDerivedParametersToXML(element.get());
    return element.release();
}

bool FSample::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr)
        return false;
    StreamGOFromXML(element);

    // Must be cleared before the parameter loop below, whose limit is tested against this count.
    fSampleInfo.parameterCount = 0;
    // The file's own count is the truth once it is read; until then the
    // stored one is shown, and one that is no count is told then.
    SInt32 events = 0;
    bool readable = false;
    // A damaged count must not stop the sample from loading. The exception for bad data is
    // absorbed and leaves readable false, as a negative count such as -5 does; any other error is
    // passed on.
    try {
        readable = GetWholeNumber(element, XMLAttr_SA_Cells, events, 0) && events >= 0;
    } catch (const LException& e) {
        if (e.GetErrorCode() != err_BadStreamData)
            throw;
    }
    TakeStoredEventCount(events, readable);
    element->GetAttributeValue(XMLAttr_SA_SampleNum, fSampleInfo.sampleNumber);
    SampleIDT id;
    id.StreamFromXML(element, nullptr);
    SetSampleID(id);
    element->Get(XMLAttr_SA_CompensationID, fSampleInfo.compensationID, 0);
    element->Get(XMLAttr_SA_TimeConsistencyChecked, fTimeChecked, Pending);
    element->Get(XMLAttr_SA_TrendsConsistencyChecked, fTrendChecked, Pending);
    element->Get(XMLAttr_SA_RateConsistencyChecked, fRateChecked, Pending);

    if (SXMLElement* location = element->GetFirstElement(XMLElem_SA_LocationInfo_v2)) {
        const SInt32 kind = location->MatchAttributeValueFromList(XMLAttr_SA_LI_Type, XMLValue_SA_LI_Types, 0);
        SetFileLocator(static_cast<EFileLocationT>(kind));
        // Null from GetBlock leaves the sample's alias as it was. When the writer left out an
        // empty alias, size and content are both empty, so a handle of length 0 is set.
        if (kind == kFileLocMacAlias) {
            if (Handle alias = GetBlock(location, XMLAttr_SA_LI_AliasSize))
                SetAliasHandle(alias);
        } else if (kind == kFileLocURL) {
            location->GetAttributeValue(XMLAttr_SA_LI_URI, fSampleInfo.url);
            // Older workspaces hold the address under "url", which is consulted only when "uri"
            // gave nothing.
            if (fSampleInfo.url.IsEmpty())
                location->GetAttributeValue(XMLAttr_SA_LI_URL, fSampleInfo.url);
        }
    }

    SXMLElement* keywords = nullptr;
    if (element->GetNextUnreadElement(XMLElem_FH_Header_v2, keywords) != nullptr) {
        auto header = std::make_unique<FFCSHeader>();
        header->StreamFromXML(keywords);
        SetFCSHeader(header.release());
    }

    SXMLElement* parm = nullptr;
    // Limits the stored parameters to 32767, the largest SInt16, which is the index type
    // StreamToXML walks them with. Further elements are left unread.
    while (fSampleInfo.parameterCount < 0x7FFF && element->GetNextUnreadElement(XMLElem_SA_Parameter, parm) != nullptr) {
        const SInt32 kind = parm->MatchAttributeValueFromList(XMLValue_SA_ParmType, XMLValue_SA_ParmTypes, 0);
        ParameterInfo info;
        double low = 0.0, high = 0.0, decades = 0.0, gain = 0.0;
        parm->Get(XMLAttr_SA_ParmBits, info.bits, 0);
        parm->Get(XMLAttr_SA_ParmRange, info.range, 0);
        parm->Get(XMLAttr_SA_ParmLog, info.log, 0);
        parm->Get(XMLAttr_SA_ParmLowValue, low, 0.0);
        parm->Get(XMLAttr_SA_ParmHighValue, high, 0.0);
        parm->Get(XMLAttr_SA_ParmDecades, decades, 0.0);
        // Without a stored gain it is derived from range and highValue, which must therefore be
        // read first: range 1024 and high 256 give 4. A high of 0 would divide by zero and gives 1
        // instead.
        if (!parm->Get(XMLAttr_SA_ParmGain, gain))
            gain = high != 0.0 ? info.range / high : 1.0;
        info.logOffset = static_cast<float>(low);
        info.topValue = static_cast<float>(high);
        info.decades = static_cast<float>(decades);
        info.gain = static_cast<float>(gain);
        SString name;
        parm->GetAttributeValue(XMLAttr_SA_ParmName, name);
        parm->GetAttributeValue(XMLAttr_SA_ParmLabel, info.stain);
        SInt32 calibration = 0;
        parm->Get(XMLAttr_SA_ParmCalibrationIndex, calibration, 0);
        if (calibration < 0 || calibration > 0x7FFF)
            calibration = 0;   // the parameter keeps a 16-bit table number

        Handle blob = nullptr;
        if (SXMLElement* b = parm->GetFirstElement(XMLAttr_SA_Blob))
            blob = GetBlock(b, XMLAttr_SA_Blob_Size);
        // A missing or damaged blob is replaced by an empty handle, so AddStoredParameter receives
        // a real handle in every case.
        if (blob == nullptr) {
            blob = SMemoryManager::MyNewHandle(0);
            if (blob == nullptr)
                Throw_(memFullErr);
        }
        AddStoredParameter(info, name, static_cast<UInt8>(kind), calibration, blob);
    }

    StreamDerivedParametersFromXML(element);
    // The event number parameter is not among the stored ones, so it is made anew here, after all
    // those read from the element.
    AddEventNumParm(false);
    return true;
}
