#pragma once
// The identity of a sample within a workspace: three unsigned 32-bit numbers
// in the order reserved ID, batch ID, sample ID. Look-ups compare sampleID
// alone; batchID is the position within a batch while layouts and tables
// iterate over batches; reservedID is carried along (0 in every identity the
// system makes). All stored forms keep that field order: the dotted text
// "reserved.batch.sample", XML attributes or an element holding the text,
// and 12 big-endian bytes in binary streams.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"

class LStream;
class SString;
class SXMLElement;

// XML names of the identity forms.
extern const char* const XMLAttr_GR_Sample_WS_ID;        // "sampleID"
extern const char* const XMLAttr_GR_Sample_Batch_ID;     // "batchID"
extern const char* const XMLAttr_GR_Sample_Reserved_ID;  // "reservedID"
extern const char* const XMLAttr_SampleIDT;              // "sampleID" (element form)

struct SampleIDT {
    UInt32 reservedID = 0;
    UInt32 batchID = 0;
    UInt32 sampleID = 0;

    // Clears out and writes "reserved.batch.sample" into it; returns out.
    SString& ConvertToString(SString& out) const;
    // Parses the dotted text. The fields take what was read even when the
    // result is false (exactly three numeric tokens are needed for true).
    bool ConvertFromString(SString& text);

    // One attribute holding the dotted text.
    void StreamToXML(const char* name, SXMLElement* element) const;
    bool StreamFromXML(const char* name, SXMLElement* element);

    // Three attributes: name (or "sampleID" when null) always, "batchID" and
    // "reservedID" only when not 0; signed decimal numbers.
    void StreamToXML(SXMLElement* element, const char* name) const;
    bool StreamFromXML(SXMLElement* element, const char* name);

    // An element "sampleID" whose content is the dotted text; the caller
    // owns the new element.
    SXMLElement* StreamToXMLAsElement() const;
    bool StreamFromXMLAsElement(SXMLElement* element);

    // 12 bytes: reservedID, batchID, sampleID, each 32-bit big-endian. A
    // short read throws the stream's error.
    void PutSelf(LStream* stream) const;
    void GetSelf(LStream* stream);

    // For identities inside records read and written as one block: reverse
    // the bytes of each field (on a little-endian host) in place.
    void SwapSelfBigToHost();
    void SwapSelfHostToBig();

    bool IsEmpty() const { return reservedID == 0 && batchID == 0 && sampleID == 0; }
    void Clear() { reservedID = batchID = sampleID = 0; }
};
static_assert(sizeof(SampleIDT) == 12, "SampleIDT is a 12-byte record");

// Plain typed arrays store their items little-endian field by field.
template <>
struct TSArrayItemOrder<SampleIDT> {
    static void SwapLittleHost(SampleIDT& id)
    {
        QyReverseBytes(&id.reservedID, 4);
        QyReverseBytes(&id.batchID, 4);
        QyReverseBytes(&id.sampleID, 4);
    }
};

class SampleIDTArray : public TSArray<SampleIDT> {
public:
    using TSArray<SampleIDT>::TSArray;
};
