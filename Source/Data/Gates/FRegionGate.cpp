/*
 * Holds a region gate's cells as one heap block of (x, y) byte pairs and carries them between
 * gates, the binary record and XML. Whatever the source, the cells enter through CopyFrom, which
 * replaces block and count together, so the block holds two bytes for each counted cell. Both
 * readers limit the count before they allocate, then hand a temporary buffer to CopyFrom.
 * WriteSelf and the stream constructor must keep the same order: count first, then the raw pairs.
 */
#include "Source/Data/Gates/FRegionGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

FRegionGate::FRegionGate() : FGate(kGateTypeRegion) { Init(); }

FRegionGate::FRegionGate(FRegionGate& source, SInt16 gateBit, FPopulationNode* population)
    : FGate(source, gateBit, population)
{
    CopyFrom(source.fNCoordinates, source.fCoordinates);
}

FRegionGate::FRegionGate(UInt32 type, SCommonStreamIO& stream, FSample*) : FGate(type)
{
    stream.LogMilestone(SString("Region gate specifics."), SString());
    SInt32 n = 0;
    stream >> n;
    const SInt64 room = static_cast<SInt64>(stream.GetLength()) - stream.GetMarker();
    // The check comes before the allocation, so a damaged count cannot ask for a huge block. A
    // count of 100 needs 200 bytes left in the stream; the 64-bit product keeps a large count from
    // overflowing first.
    if (n < 0 || n > kMaxRegionCells || 2 * static_cast<SInt64>(n) > room)
        Throw_(err_BadStreamData);
    std::unique_ptr<UInt8[]> cells(new UInt8[static_cast<size_t>(2 * n) + 1]);
    if (n > 0)
        stream.ReadBlock(cells.get(), 2 * n);
    CopyFrom(n, cells.get());
    fStainNames.Clear();
}

FRegionGate::~FRegionGate() { delete[] fCoordinates; }

void FRegionGate::Init()
{
    fGateType = kGateTypeRegion;
    delete[] fCoordinates;
    fCoordinates = nullptr;
    fNCoordinates = 0;
}

void FRegionGate::CopyFrom(SInt32 count, const UInt8* cells)
{
    count = std::max<SInt32>(count, 0);
    // The new block is filled before the old one is deleted, so cells may point into this gate's
    // own block, and a failed allocation leaves the gate unchanged.
    UInt8* block = new UInt8[static_cast<size_t>(2 * count) + 1];
    if (count > 0 && cells)
        std::memcpy(block, cells, static_cast<size_t>(2 * count));
    delete[] fCoordinates;
    fCoordinates = block;
    fNCoordinates = count;
}

// The pointer handed out is good only until the next CopyFrom or Init, or until the gate is
// destroyed; the caller must not delete it.
void FRegionGate::GetRegion(SInt32& count, UInt8*& cells)
{
    count = fNCoordinates;
    cells = fCoordinates;
}

void FRegionGate::WriteSelf(SCommonStreamIO& stream)
{
    FGate::WriteSelf(stream);
    stream.LogMilestone(SString("Region gate specifics."), SString());
    stream << fNCoordinates;
    if (fNCoordinates > 0)
        stream.WriteBlock(fCoordinates, 2 * fNCoordinates);
}

void FRegionGate::StreamSelfToXML(SXMLElement* element)
{
    FGate::StreamSelfToXML(element);
    element->Add("nCoordinates", fNCoordinates);
    SString text;
    for (SInt32 i = 0; i < 2 * fNCoordinates; ++i) {
        if (i > 0)
            text.Append(',');
        text.Append(SInt32(fCoordinates[i]));
    }
    element->AddAsElement("coordinates", text);
}

void FRegionGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    FGate::StreamSelfFromXML(element, context);
    SInt32 n = 0;
    GetWholeNumber(element, "nCoordinates", n, 0);
    SString text;
    element->GetAsElement("coordinates", text);
    // The count is capped by the grid and by the values present.
    const SInt32 values = text.IsBlank() ? 0 : text.CountOccurrences(',') + 1;
    // Rounding up keeps a last x that has no y: "1,2,3" has 3 values, so at most 2 cells, and the
    // fourth byte stays 0 from the zeroed buffer.
    n = std::clamp<SInt32>(n, 0, std::min<SInt32>(kMaxRegionCells, (values + 1) / 2));
    std::unique_ptr<UInt8[]> cells(new UInt8[static_cast<size_t>(2 * n) + 1]());
    const std::string s(text.Data(), static_cast<size_t>(text.Length()));
    size_t at = 0;
    for (SInt32 i = 0; i < 2 * n && at <= s.size(); ++i) {
        size_t comma = s.find(',', at);
        if (comma == std::string::npos)
            comma = s.size();
        const long v = std::strtol(s.substr(at, comma - at).c_str(), nullptr, 10);
        // Out-of-range values are ignored (left 0).
        cells[static_cast<size_t>(i)] = (v >= 0 && v <= 255) ? static_cast<UInt8>(v) : 0;
        at = comma + 1;
    }
    CopyFrom(n, cells.get());
}

bool FRegionGate::IsGateEquivalent(FGate* other)
{
    if (!FGate::IsGateEquivalent(other))
        return false;
    auto* o = dynamic_cast<FRegionGate*>(other);
    AssertMsg_(o, "comparator");
    // The pairs are compared in stored order, and an empty gate never reaches memcmp, since its
    // block may be null.
    return fNCoordinates == o->fNCoordinates &&
           (fNCoordinates == 0 ||
            std::memcmp(fCoordinates, o->fCoordinates, static_cast<size_t>(2 * fNCoordinates)) == 0);
}

// The gate gets its names and cells before its population is added, so it is complete by then. The
// cells are copied, and the caller keeps its array.
FRegionGate* FRegionGate::CreateRegionGate(FAnalysisNode* parent, SString& name, UInt8* cells,
                                           SInt32 count, SStringArray& parameterNames)
{
    FGateMgr* mgr = nullptr;
    GateSampleOf(parent, mgr);
    FRegionGate* gate = mgr ? mgr->MakeRegionGate() : nullptr;
    if (!gate)
        return nullptr;
    gate->SetParmNameArray(parameterNames);
    gate->CopyFrom(count, cells);
    AddGatePopulation(gate, parent, name);
    return gate;
}
