#pragma once
// XML forms of the application's value types that the foundation element
// does not know: string lists and tables, four-character codes, memory
// blocks and pictures, layout records, colour arrays, embedded XML, typed
// handle lists and workspace column records.
//
// A value lives in a child element (or, for a code, an attribute) of the
// given name; readers find it without regard to case, return false when it
// is absent and then change the destination only when clear is set.
#include "Platform/QuickDraw/QDPicture.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"

class SHandleArray;
class SStringArray;
class SStringTable;

// Names of the forms.
extern const char* const XMLAttr_QY_Size;       // "Size"
extern const char* const XMLElem_QY_Data;       // "Data"
extern const char* const XMLAttr_QY_Type;       // "Type"
extern const char* const XMLElem_QY_Element;    // "Element_" followed by the index

// The forms, on any element.
namespace QYXML {
void Add(SXMLElement& e, const char* name, SStringArray& list);
void Add(SXMLElement& e, const char* name, SStringTable& table);
void AddOSType(SXMLElement& e, const char* name, const UInt32& code);
void Add(SXMLElement& e, const char* name, Handle block);
void Add(SXMLElement& e, const char* name, PicHandle picture);
void Add(SXMLElement& e, const char* name, const LayoutInfoRec& info);
void Add(SXMLElement& e, const char* name, const RGBColor* colours, SInt32 n);
void AddXMLString(SXMLElement& e, const char* name, const SString& xml);
void Add(SXMLElement& e, const char* name, SHandleArray& list);
void Add(SXMLElement& e, const char* name, const SVColumn& column);
// One item per 70-byte record of the handle; with 0 <= n < records, the first n.
void AddColumns(SXMLElement& e, const char* name, Handle columns, SInt32 n);
void Add(SXMLElement& e, const char* name, const TSArray<SVColumn>& columns);

bool Get(SXMLElement& e, const char* name, SStringArray& list, bool clear);
bool Get(SXMLElement& e, const char* name, SStringTable& table, bool clear);
bool GetOSType(SXMLElement& e, const char* name, UInt32& code, bool clear);
// Takes a block of exactly "Size" bytes; the old block is disposed when
// replaced. Without "Size" the block stays (null when cleared).
bool Get(SXMLElement& e, const char* name, Handle& block, bool clear);
bool Get(SXMLElement& e, const char* name, PicHandle& picture, bool clear);
bool Get(SXMLElement& e, const char* name, LayoutInfoRec& info, bool clear);
// Colours from item 0 until the first missing one or n; the rest unchanged.
bool Get(SXMLElement& e, const char* name, RGBColor* colours, SInt32 n);
bool GetXMLString(SXMLElement& e, const char* name, SString& xml, bool clear);
bool Get(SXMLElement& e, const char* name, SHandleArray& list, bool clear);
bool Get(SXMLElement& e, const char* name, SVColumn& column, bool clear);
// A new handle of count x 70 bytes when at least one column was read.
bool GetColumns(SXMLElement& e, const char* name, Handle& columns, bool clear);
bool Get(SXMLElement& e, const char* name, TSArray<SVColumn>& columns, bool clear);
}  // namespace QYXML

// The element that carries these forms as members.
class QYXMLElement : public SXMLElement {
public:
    using SXMLElement::SXMLElement;
    using SXMLElement::Add;
    using SXMLElement::Get;
    ~QYXMLElement() override;

    void Add(const char* n, SStringArray& v) { QYXML::Add(*this, n, v); }
    void Add(const char* n, SStringTable& v) { QYXML::Add(*this, n, v); }
    void AddOSType(const char* n, const UInt32& v) { QYXML::AddOSType(*this, n, v); }
    void Add(const char* n, Handle v) { QYXML::Add(*this, n, v); }
    void Add(const char* n, PicHandle v) { QYXML::Add(*this, n, v); }
    void Add(const char* n, const LayoutInfoRec& v) { QYXML::Add(*this, n, v); }
    void Add(const char* n, const RGBColor* v, SInt32 count) { QYXML::Add(*this, n, v, count); }
    void AddXMLString(const char* n, const SString& v) { QYXML::AddXMLString(*this, n, v); }
    void Add(const char* n, SHandleArray& v) { QYXML::Add(*this, n, v); }
    void Add(const char* n, const SVColumn& v) { QYXML::Add(*this, n, v); }
    void AddColumns(const char* n, Handle v, SInt32 count) { QYXML::AddColumns(*this, n, v, count); }
    void Add(const char* n, const TSArray<SVColumn>& v) { QYXML::Add(*this, n, v); }

    bool Get(const char* n, SStringArray& v, bool clear) { return QYXML::Get(*this, n, v, clear); }
    bool Get(const char* n, SStringTable& v, bool clear) { return QYXML::Get(*this, n, v, clear); }
    bool GetOSType(const char* n, UInt32& v, bool clear) { return QYXML::GetOSType(*this, n, v, clear); }
    bool Get(const char* n, Handle& v, bool clear) { return QYXML::Get(*this, n, v, clear); }
    bool Get(const char* n, PicHandle& v, bool clear) { return QYXML::Get(*this, n, v, clear); }
    bool Get(const char* n, LayoutInfoRec& v, bool clear) { return QYXML::Get(*this, n, v, clear); }
    bool Get(const char* n, RGBColor* v, SInt32 count) { return QYXML::Get(*this, n, v, count); }
    bool GetXMLString(const char* n, SString& v, bool clear) { return QYXML::GetXMLString(*this, n, v, clear); }
    bool Get(const char* n, SHandleArray& v, bool clear) { return QYXML::Get(*this, n, v, clear); }
    bool Get(const char* n, SVColumn& v, bool clear) { return QYXML::Get(*this, n, v, clear); }
    bool GetColumns(const char* n, Handle& v, bool clear) { return QYXML::GetColumns(*this, n, v, clear); }
    bool Get(const char* n, TSArray<SVColumn>& v, bool clear) { return QYXML::Get(*this, n, v, clear); }
};

// The layout record as attributes of an element, and back (fields not
// carried keep their values; the tag becomes 'Info').
void LayoutInfoToXML(const LayoutInfoRec& info, SXMLElement& element);
void LayoutInfoFromXML(SXMLElement& element, LayoutInfoRec& info);
