/*
 * Converts a sample identity to and from its stored forms. Both forms that hold dotted text, one
 * attribute or one element, go through ConvertToString and ConvertFromString, while the
 * three-attribute form moves the numbers directly. The reading methods clear the identity before
 * they store anything, so a field that is not reached stays 0. PutSelf and GetSelf must keep the
 * same field order, as the bytes carry no tags.
 */
#include "Source/Data/Parameters/SampleIDT.h"

#include "Platform/Framework/LStream.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"

#include <bit>

const char* const XMLAttr_GR_Sample_WS_ID = "sampleID";
const char* const XMLAttr_GR_Sample_Batch_ID = "batchID";
const char* const XMLAttr_GR_Sample_Reserved_ID = "reservedID";
const char* const XMLAttr_SampleIDT = "sampleID";

namespace {

// Shifts pick the bytes by value, not by memory layout, so the result is the same on every host:
// 0x01020304 goes out as 01 02 03 04.
void PutBigEndian32(LStream* stream, UInt32 value)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24),
                              static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value)};
    stream->WriteBlock(bytes, 4);
}

UInt32 GetBigEndian32(LStream* stream)
{
    unsigned char bytes[4];
    stream->ReadBlock(bytes, 4);
    // Each byte is widened to UInt32 before its shift; otherwise it would promote to int, and 0x80
    // shifted left by 24 does not fit a signed 32-bit int.
    return (static_cast<UInt32>(bytes[0]) << 24) | (static_cast<UInt32>(bytes[1]) << 16) |
           (static_cast<UInt32>(bytes[2]) << 8) | static_cast<UInt32>(bytes[3]);
}

void SwapBigAndHost(UInt32& value)
{
    if constexpr (std::endian::native == std::endian::little)
        QyReverseBytes(&value, 4);
}

}  // namespace

SString& SampleIDT::ConvertToString(SString& out) const
{
    out.Clear();
    out.Append(reservedID);
    out.Append('.');
    out.Append(batchID);
    out.Append('.');
    out.Append(sampleID);
    return out;
}

// "1.2.3" gives reserved 1, batch 2, sample 3. "1.2" fills the first two, leaves sampleID 0 and
// returns false; a fourth token is not stored but also makes the result false.
bool SampleIDT::ConvertFromString(SString& text)
{
    SStringArray tokens;
    SInt32 count = text.GetTokens(tokens, ".");
    Clear();
    const SStringArray& found = tokens;
    bool numeric = true;
    UInt32* fields[3] = {&reservedID, &batchID, &sampleID};
    for (SInt32 i = 0; i < 3; ++i) {
        if (i >= count) {
            // A missing token reads as an empty string: blank counts as numeric.
            continue;
        }
        const SString& token = *found[i];
        if (!token.IsNumericString(true))
            numeric = false;
        token.CopyTo(*fields[i]);
    }
    return count == 3 && numeric;
}

void SampleIDT::StreamToXML(const char* name, SXMLElement* element) const
{
    if (!element)
        return;
    SStringSt text;
    ConvertToString(text);
    element->AddAttribute(name, text);
}

bool SampleIDT::StreamFromXML(const char* name, SXMLElement* element)
{
    Clear();
    if (!element)
        return false;
    SStringSt text;
    if (!element->GetAttributeValue(name, text))
        return false;
    return ConvertFromString(text);
}

void SampleIDT::StreamToXML(SXMLElement* element, const char* name) const
{
    if (!element)
        return;
    // The numbers are written signed, so 4294967295 appears as -1; the cast back in StreamFromXML
    // restores the same 32 bits.
    SInt32 sample = static_cast<SInt32>(sampleID);
    SInt32 batch = static_cast<SInt32>(batchID);
    SInt32 reserved = static_cast<SInt32>(reservedID);
    element->Add(name ? name : XMLAttr_GR_Sample_WS_ID, sample);
    element->Add(XMLAttr_GR_Sample_Batch_ID, batch, 0);
    element->Add(XMLAttr_GR_Sample_Reserved_ID, reserved, 0);
}

bool SampleIDT::StreamFromXML(SXMLElement* element, const char* name)
{
    Clear();
    if (!element)
        return false;
    SInt32 sample = 0, batch = 0, reserved = 0;
    // The sample number alone decides the result: the other two are not written when 0, so their
    // absence is normal.
    bool found = element->Get(name ? name : XMLAttr_GR_Sample_WS_ID, sample);
    element->Get(XMLAttr_GR_Sample_Batch_ID, batch);
    element->Get(XMLAttr_GR_Sample_Reserved_ID, reserved);
    sampleID = static_cast<UInt32>(sample);
    batchID = static_cast<UInt32>(batch);
    reservedID = static_cast<UInt32>(reserved);
    return found;
}

SXMLElement* SampleIDT::StreamToXMLAsElement() const
{
    SXMLElement* element = new SXMLElement(SStringSt(XMLAttr_SampleIDT), 0);
    SStringSt text;
    ConvertToString(text);
    element->SetContent(text);
    return element;
}

bool SampleIDT::StreamFromXMLAsElement(SXMLElement* element)
{
    Clear();
    if (!element)
        return false;
    SStringSt text;
    element->GetContent(text);
    return ConvertFromString(text);
}

void SampleIDT::PutSelf(LStream* stream) const
{
    PutBigEndian32(stream, reservedID);
    PutBigEndian32(stream, batchID);
    PutBigEndian32(stream, sampleID);
}

void SampleIDT::GetSelf(LStream* stream)
{
    // If a read throws midway, the fields not yet reached hold 0 and not parts of the old
    // identity.
    Clear();
    reservedID = GetBigEndian32(stream);
    batchID = GetBigEndian32(stream);
    sampleID = GetBigEndian32(stream);
}

void SampleIDT::SwapSelfBigToHost()
{
    SwapBigAndHost(reservedID);
    SwapBigAndHost(batchID);
    SwapBigAndHost(sampleID);
}

void SampleIDT::SwapSelfHostToBig()
{
    // Reversing four bytes undoes itself, so one routine serves both directions.
    SwapSelfBigToHost();
}
