/*
 * Builds the variable-size definition records of derived parameters, reads their counted-string
 * fields, renders a record's formula as text and carries arrays of records to and from workspace
 * XML. The block size decides how much of a record may be read, so the readers compare it with
 * DPRecordSize before they touch a kind's own part. Writing asks DPAlgebraicSpecification first: a
 * complete ratio, log, linear, gain/offset or sum record leaves as a formula and comes back as
 * kind 8. Reading makes one zero-filled record per element, fills the kind's part, then the common
 * part, and adds it to the array.
 */
#include "Source/Data/Parameters/DerivedParameterRecords.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <bit>
#include <cstring>
#include <memory>

// The kinds' own numbers are stored as they lie in memory, which the stored
// files have little-endian.
static_assert(std::endian::native == std::endian::little);

const char* const XMLElem_DerivedParameters = "DerivedParameters";
const char* const XMLElem_DPTime = "Time";
const char* const XMLElem_DPConvertToLog = "ConvertToLog";
const char* const XMLElem_DPConvertToLinear = "ConvertToLinear";
const char* const XMLElem_DPCalibrated = "Calibrated";
const char* const XMLElem_DPAlgebraic = "Algebraic";
const char* const XMLElem_DPSampleQC = "SampleQC";
const char* const XMLElem_DPPCA = "PCA";
const char* const XMLElem_DPIgnoreParameters = "IgnoreParameters";

namespace {

const char* const kDPAttrName = "name";
const char* const kAttrLabel = "label";
const char* const kAttrRange = "range";
const char* const kAttrLog = "log";
const char* const kAttrOffset = "offset";
const char* const kAttrDecades = "decades";
const char* const kAttrGain = "gain";
const char* const kAttrFormula = "formula";
const char* const kAttrSource = "sourceParameter";
const char* const kAttrCalibration = "calibration";
const char* const kAttrQCFlags = "QCFlags";
const char* const kAttrSpecification = "specification";

// The element names DPStreamFromXML looks for, closed by XMLTerminator. Its chain of name tests
// ends in an else that builds a formula record, so a name added here also needs a branch there.
XMLNameList kDPKindElementNames = {&XMLElem_DPTime,     &XMLElem_DPConvertToLog, &XMLElem_DPConvertToLinear,
                                 &XMLElem_DPCalibrated, &XMLElem_DPAlgebraic,  &XMLElem_DPSampleQC,
                                 &XMLElem_DPPCA,      &XMLTerminator};

// The element name of a kind before its formula text is asked for.
const char* DPElementNameOfKind(UInt8 kind)
{
    // Kinds 3 and 4 have names of their own, but DPStreamToXML renames the element to "Algebraic"
    // as soon as the record yields formula text. Their names stay only on a record too short to
    // hold its source field.
    switch (kind) {
    case kDPKindTime: return XMLElem_DPTime;
    case kDPKindLog: return XMLElem_DPConvertToLog;
    case kDPKindLinear: return XMLElem_DPConvertToLinear;
    case kDPKindCalibrated: return XMLElem_DPCalibrated;
    case kDPKindSampleQC: return XMLElem_DPSampleQC;
    case kDPKindPCA: return XMLElem_DPPCA;
    default: return XMLElem_DPAlgebraic;   // ratio, gain/offset, sum and formula
    }
}

SString DPRecordText(const unsigned char* field)
{
    SString s;
    DPGetText(field, s);
    return s;
}

}  // namespace

// The length counts for PCA alone, and a negative one is taken as 0: kind 2 gives 120 + 65 = 185,
// kind 10 with 10 characters gives 120 + 7 + 10 = 137. The 0 of an unknown kind passes every "size
// < DPRecordSize(kind)" test, so a caller must check the kind first.
UInt32 DPRecordSize(UInt8 kind, SInt32 pcaLength)
{
    switch (kind) {
    case kDPKindTime: return DPCommonSize + TPInfoSize;
    case kDPKindRatio: return DPCommonSize + RPInfoSize;
    case kDPKindLog:
    case kDPKindLinear: return DPCommonSize + ConversionInfoSize;
    case kDPKindCalibrated: return DPCommonSize + ConvertCalibInfoSize;
    case kDPKindGainOffset: return DPCommonSize + OffsetGainInfoSize;
    case kDPKindSum: return DPCommonSize + SumInfoSize;
    case kDPKindAlgebraic: return DPCommonSize + AlgebraicInfoSize;
    case kDPKindSampleQC: return DPCommonSize + SampleQCInfoSize;
    case kDPKindPCA: return DPCommonSize + PCAInfoHeaderSize + static_cast<UInt32>(pcaLength < 0 ? 0 : pcaLength);
    default: return 0;
    }
}

// The block is cleared so that text fields left unset read as empty strings and unused bytes are
// written as zeros. A failed allocation throws, so callers need no null check.
char* NewDPRecord(UInt32 size)
{
    Ptr p = SMemoryManager::MyNewPtrClear(static_cast<SInt32>(size));
    ThrowIfNil_(p);
    return p;
}

// Takes the pointer by reference and leaves it null, so a second call with the same variable does
// nothing.
void DisposeDPRecord(char*& record)
{
    if (record != nullptr)
        SMemoryManager::MyDisposePtr(record);
    record = nullptr;
}

// Asks the memory manager for the size, so record must be the start of a block it handed out, such
// as one from NewDPRecord. Null gives 0.
UInt32 DPRecordBlockSize(const char* record)
{
    return record ? static_cast<UInt32>(GetPtrSize(const_cast<char*>(record))) : 0;
}

// The first byte holds the length, so the field needs capacity + 1 bytes and capacity may be at
// most 255. A 40-character name with capacity 31 stores length 31 and its first 31 characters;
// bytes behind a shorter text keep what they held.
void DPSetText(unsigned char* field, UInt32 capacity, const SString& text)
{
    const UInt32 n = static_cast<UInt32>(text.Length()) < capacity ? static_cast<UInt32>(text.Length()) : capacity;
    field[0] = static_cast<unsigned char>(n);
    std::memcpy(field + 1, text.Data(), n);
}

void DPGetText(const unsigned char* field, SString& text)
{
    text.Assign(reinterpret_cast<const char*>(field + 1), field[0]);
}

bool DPAlgebraicSpecification(const char* record, UInt32 size, SString& text, float gain)
{
    if (record == nullptr || size < DPCommonSize)
        return false;
    // Kinds 1, 5, 9 and 10 and unknown kinds are turned away here, together with short records, so
    // the cases below may read their fixed fields without testing the size again.
    const UInt8 kind = reinterpret_cast<const DerivedParameterCommon*>(record)->kind;
    // A record too short for its kind has no text rather than a garbage one.
    if (kind < kDPKindRatio || kind > kDPKindAlgebraic || kind == kDPKindCalibrated ||
        size < DPRecordSize(kind))
        return false;
    switch (kind) {
    case kDPKindRatio: {
        const auto* r = reinterpret_cast<const RatioParameterInfo*>(record);
        const SString a = DPRecordText(r->numerator), b = DPRecordText(r->denominator);
        text.Append(a);
        // With numerator "A" and denominator "B" the text is "A / (A + B)" when the flag is set
        // and "A / B" otherwise.
        if (r->addNumerator) {
            text.Append(" / (");
            text.Append(a);
            text.Append(" + ");
            text.Append(b);
            text.Append(")");
        } else {
            text.Append(" / ");
            text.Append(b);
        }
        return true;
    }
    case kDPKindLog:
    case kDPKindLinear:
        // The source name alone is the formula: the new scale lies in the common part, which
        // DPStreamToXML writes as attributes.
        text.Append(DPRecordText(reinterpret_cast<const ConversionParameterInfo*>(record)->source));
        return true;
    case kDPKindGainOffset: {
        const auto* r = reinterpret_cast<const GainOffsetParameterInfo*>(record);
        float offset;
        // Copied byte by byte because the record comes in as a plain char pointer, which promises
        // no alignment for a float.
        std::memcpy(&offset, record + offsetof(GainOffsetParameterInfo, offset), sizeof offset);
        text.Append(DPRecordText(r->source));
        text.Append(" * ");
        text.Append(gain, 0);
        text.Append(" + ");
        text.Append(offset, 0);
        return true;
    }
    case kDPKindSum: {
        const auto* r = reinterpret_cast<const SumParameterInfo*>(record);
        text.Append(DPRecordText(r->first));
        text.Append(" + ");
        text.Append(DPRecordText(r->second));
        return true;
    }
    case kDPKindAlgebraic:
        DPGetText(reinterpret_cast<const AlgebraicParameterInfo*>(record)->formula, text);
        return true;
    default:
        return false;
    }
}

// The tree is held by unique_ptr until it is complete and joins parent in the last step, so an
// exception on the way leaves parent as it was. Records without a full common part are skipped; if
// all are, an empty "DerivedParameters" element is still written.
void DPStreamToXML(DerivedParameterArray& array, SXMLElement* parent)
{
    if (parent == nullptr || array.GetCount() == 0)
        return;
    auto all = std::make_unique<SXMLElement>(SString(XMLElem_DerivedParameters), static_cast<SInt32>(array.GetCount()));
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(array.GetCount()); ++i) {
        const UInt32 size = array.GetItemSize(i);
        const char* record = static_cast<const char*>(array.GetItemPtr(i));
        if (record == nullptr || size < DPCommonSize)
            continue;
        const auto* common = reinterpret_cast<const DerivedParameterCommon*>(record);
        const UInt8 kind = common->kind;
        // If the check returns, the record is still written, with the common attributes only and
        // the name "Algebraic" from the default case.
        if (kind < kDPKindTime || kind > kDPKindPCA)
            AssertionFailed("false", __FILE__, __LINE__);

        auto element = std::make_unique<SXMLElement>(SString(DPElementNameOfKind(kind)), 4);
        element->AddAttribute(kDPAttrName, DPRecordText(common->name));
        element->AddAttribute(kAttrLabel, DPRecordText(common->label));
        element->Add(kAttrRange, static_cast<SInt32>(common->range));
        // Written as a truth value: any nonzero log in the record reads back as 1.
        element->Add(kAttrLog, common->log != 0);
        element->Add(kAttrOffset, common->offset);
        element->Add(kAttrDecades, static_cast<double>(common->decades));
        element->Add(kAttrGain, static_cast<double>(common->gain));

        SString formula;
        // Formula text has precedence over the kind's own attributes. A record too short for its
        // kind matches none of the branches and keeps just the common attributes.
        if (DPAlgebraicSpecification(record, size, formula, common->gain)) {
            element->SetName(SString(XMLElem_DPAlgebraic));
            element->AddAttribute(kAttrFormula, formula);
        } else if (kind == kDPKindSampleQC && size >= DPRecordSize(kind)) {
            const auto* qc = reinterpret_cast<const SampleQCParameterInfo*>(record);
            SInt32 flags;
            std::memcpy(&flags, record + offsetof(SampleQCParameterInfo, qcFlags), sizeof flags);
            element->Add(kAttrQCFlags, flags);
            SStringArray names;
            // The record keeps the names in one tab-separated text; the XML holds them as a string
            // array inside "IgnoreParameters". DPStreamFromXML joins them with tabs again.
            DPRecordText(qc->ignore).GetTokens(names, "\t");
            element->AddElement(names.StreamToXML()->Wrap(XMLElem_DPIgnoreParameters));
        } else if (kind == kDPKindCalibrated && size >= DPRecordSize(kind)) {
            const auto* c = reinterpret_cast<const CalibratedParameterInfo*>(record);
            element->AddAttribute(kAttrSource, DPRecordText(c->source));
            element->AddAttribute(kAttrCalibration, DPRecordText(c->calibration));
        } else if (kind == kDPKindPCA && size >= DPRecordSize(kind)) {
            SInt32 n;
            std::memcpy(&n, record + offsetof(PCAParameterInfo, length), sizeof n);
            // DPRecordSize without a length gives the 127 bytes before the text, so a 140-byte
            // item has room for 13 characters. A stored length of 20, or a negative one, becomes
            // 13.
            const UInt32 room = size - DPRecordSize(kind);
            if (n < 0 || static_cast<UInt32>(n) > room)
                n = static_cast<SInt32>(room);   // never read past the record
            element->AddAttribute(kAttrSpecification,
                                  SString(record + offsetof(PCAParameterInfo, text), n));
        }
        all->AddElement(element.release());
    }
    parent->AddElement(all.release());
}

void DPStreamFromXML(DerivedParameterArray& array, SXMLElement* parent)
{
    if (parent == nullptr)
        return;
    SXMLElement* all = parent->GetFirstElement(XMLElem_DerivedParameters);
    if (all == nullptr)
        return;
    SXMLElement* element = nullptr;
    while (all->GetNextUnreadElement(kDPKindElementNames, element) && element != nullptr) {
        const SString& name = element->GetName();
        char* record = nullptr;
        // A time definition has no part of its own: its record is the 120 common bytes, and the
        // kind is all there is to set here.
        if (name.IsEqual(SString(XMLElem_DPTime))) {
            record = NewDPRecord(DPRecordSize(kDPKindTime));
            record[offsetof(DerivedParameterCommon, kind)] = kDPKindTime;
        } else if (name.IsEqual(SString(XMLElem_DPPCA))) {
            SString spec;
            element->GetAttributeValue(kAttrSpecification, spec);
            // The text decides the record size, so it must be read before the block is made. An
            // empty specification gives a 127-byte record with length 0.
            const SInt32 n = spec.Length();
            record = NewDPRecord(DPRecordSize(kDPKindPCA, n));
            record[offsetof(DerivedParameterCommon, kind)] = kDPKindPCA;
            std::memcpy(record + offsetof(PCAParameterInfo, length), &n, sizeof n);
            std::memcpy(record + offsetof(PCAParameterInfo, text), spec.Data(), static_cast<size_t>(n));
        } else if (name.IsEqual(SString(XMLElem_DPSampleQC))) {
            record = NewDPRecord(DPRecordSize(kDPKindSampleQC));
            auto* qc = reinterpret_cast<SampleQCParameterInfo*>(record);
            qc->common.kind = kDPKindSampleQC;
            SInt32 flags = 0;
            element->Get(kAttrQCFlags, flags);
            std::memcpy(record + offsetof(SampleQCParameterInfo, qcFlags), &flags, sizeof flags);
            SXMLElement* wrapper = nullptr;
            SXMLElement* ignore = element->GetNextUnreadElement(XMLElem_DPIgnoreParameters, wrapper);
            if (ignore != nullptr) {
                SStringArray names;
                names.StreamFromXML(SXMLElement::Unwrap(ignore, XMLElem_StringArray));
                SString joined;
                names.Concatenate(joined, SString("\t"));
                // All names share one field, so the joined list is cut at 255 characters.
                DPSetText(qc->ignore, 255, joined);
            }
        } else if (name.IsEqual(SString(XMLElem_DPCalibrated))) {
            record = NewDPRecord(DPRecordSize(kDPKindCalibrated));
            auto* c = reinterpret_cast<CalibratedParameterInfo*>(record);
            c->common.kind = kDPKindCalibrated;
            SString text;
            element->GetAttributeValue(kAttrSource, text);
            DPSetText(c->source, 31, text);
            // Cleared so that the source name cannot remain as the calibration if the lookup
            // leaves text alone; the same is done between name and label below.
            text.Clear();
            element->GetAttributeValue(kAttrCalibration, text);
            DPSetText(c->calibration, 63, text);
        } else if (name.IsEqual(SString(XMLElem_DPConvertToLog)) || name.IsEqual(SString(XMLElem_DPConvertToLinear))) {
            // The writer turns complete records of these kinds into "Algebraic", but elements
            // under the two conversion names still read back as kinds 3 and 4.
            const UInt8 kind = name.IsEqual(SString(XMLElem_DPConvertToLog)) ? kDPKindLog : kDPKindLinear;
            record = NewDPRecord(DPRecordSize(kind));
            auto* c = reinterpret_cast<ConversionParameterInfo*>(record);
            c->common.kind = kind;
            SString text;
            element->GetAttributeValue(kAttrSource, text);
            DPSetText(c->source, 31, text);
        } else {   // "Algebraic"
            record = NewDPRecord(DPRecordSize(kDPKindAlgebraic));
            auto* a = reinterpret_cast<AlgebraicParameterInfo*>(record);
            a->common.kind = kDPKindAlgebraic;
            SString text;
            element->GetAttributeValue(kAttrFormula, text);
            DPSetText(a->formula, 255, text);
        }

        // Every branch above has made a block that starts with the common part and has set its
        // kind, so one cast serves all kinds.
        auto* common = reinterpret_cast<DerivedParameterCommon*>(record);
        SString text;
        element->GetAttributeValue(kDPAttrName, text);
        DPSetText(common->name, 31, text);
        text.Clear();
        element->GetAttributeValue(kAttrLabel, text);
        DPSetText(common->label, 63, text);
        SInt32 range = 0;
        element->Get(kAttrRange, range);
        common->range = static_cast<SInt16>(range);
        bool log = false;
        element->Get(kAttrLog, log);
        common->log = log ? 1 : 0;
        double offset = 0.0, decades = 0.0, gain = 0.0;
        element->Get(kAttrOffset, offset);
        element->Get(kAttrDecades, decades);
        element->Get(kAttrGain, gain);
        common->offset = offset;
        common->decades = static_cast<float>(decades);
        common->gain = static_cast<float>(gain);

        // The size is taken from the block since PCA records differ in length. The block is given
        // back right after, so record must not be used past this point.
        array.AddItem(record, DPRecordBlockSize(record));
        DisposeDPRecord(record);
    }
}
