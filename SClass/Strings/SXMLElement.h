#pragma once
// SXMLElement: the XML element of the whole system. An element has a name,
// attributes, and either text content or child elements (owned). Readers
// find children by name and leave read marks, so that what nobody used can
// be listed afterwards. The document reader is a small byte scanner that
// never stops at a fault: each fault becomes a row of the caller's error
// table (context, message, line, byte position).
//
// Documents are written byte for byte (Mac Roman text under an ISO-8859-1
// declaration), CR line ends, one space of indentation per level.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringAVTable.h"

#include <memory>

class LStream;
class SAnimationCursor;
class SStringTable;
struct TextTraitsRecord;

// ---- constants of the unit ---------------------------------------------------------
extern const char* const XMLKey_Prologue;          // <?xml version="1.0" encoding="ISO-8859-1"?>
extern const char* const XMLKey_DocType;           // "!DOCTYPE"
extern const char* const XMLKeyValue_DocType;      // "Workspace"
extern const char* const XMLKeyValue_TabDocType;   // "Qyntel_Table"
extern const char* const XML_Boolean_True;         // "1"
extern const char* const XML_Boolean_False;        // "0"
extern const char* const XML_DefaultValue_Blank;   // ""
extern const char* const XML_DefaultValue_Unused;  // " "
extern const char* const XMLTerminator;            // "": ends every list of names
extern const char* const SXML_ContentKey;          // "Content"
extern const char* const kXMLv0100Value;           // "1.0"
extern const char* const kXMLv0200Value;           // "2.0"
extern const char* const kXMLv0300Value;           // "3.0"
extern const char* const kXMLCurrentValue;         // "3.0"

// When on, the forms with a default write their attribute even when it
// equals the default.
extern bool kStreamDefaultValues;

// A list of names: pointers to name constants, ended by &XMLTerminator.
typedef const char* const* const XMLNameList[];
typedef const char* const* const* XMLNameListPtr;

// Messages of the reader's error rows.
extern const char* const XMLError_BadAmpersand;      // "Bad quoted character."
extern const char* const XMLError_NotXML;            // "Not an XML document."
extern const char* const XMLError_ExtraTextAtEnd;    // "Extra data after last tag."
extern const char* const XMLError_BadElements;       // "Badly-formatted elements."
extern const char* const XMLError_BadContent;        // "Badly-formatted content."
extern const char* const XMLError_BadValue;          // "Badly-formatted value."
extern const char* const XMLError_BadAttribute;      // "Badly-formatted attribute."
extern const char* const XMLError_BadName;           // "Badly-formatted name."
extern const char* const XMLError_ExtraCharacters;   // "Extra characters before tag start."
extern const char* const XMLError_EndOfStream;       // "Unexpected end of data."

// Deepest nesting the reader follows; deeper input ends the read with a
// "Badly-formatted elements." row instead of exhausting the stack.
constexpr SInt32 kXMLMaxNestingDepth = 256;

// ---- typed attribute values ---------------------------------------------------------------
enum EJustificationT : UInt8 { kJustifyLeft = 0, kJustifyCenter = 1, kJustifyRight = 2 };
enum ValidityFlag : UInt8 { Valid = 0, Invalid = 1, Pending = 2, InvalidInternal = 3 };

// Colour names, starting at XMLValue_CO_Magenta in the order they are tested.
extern const char* const XMLValue_CO_Transparent;
extern const char* const XMLValue_CO_White;
extern const char* const XMLValue_CO_Black;
extern const char* const XMLValue_CO_Red;
extern const char* const XMLValue_CO_Green;
extern const char* const XMLValue_CO_Blue;
extern const char* const XMLValue_CO_Yellow;
extern const char* const XMLValue_CO_Cyan;
extern const char* const XMLValue_CO_Magenta;
extern XMLNameList XMLValue_Validity_Flags;      // Valid, Invalid, Pending, InvalidInternal
extern XMLNameList XMLValue_TE_Justifications;   // indexed by justification + 2
extern XMLNameList XMLValue_Justifications;      // Left, Center, Right

// Text-style attribute names.
extern const char* const XMLAttr_TE_Size;          // "size"
extern const char* const XMLAttr_TE_Justification; // "justification"
extern const char* const XMLAttr_TE_Bold;          // "bold"
extern const char* const XMLAttr_TE_Italic;        // "italic"
extern const char* const XMLAttr_TE_Underline;     // "underline"
extern const char* const XMLAttr_TE_Shadow;        // "shadow"
extern const char* const XMLAttr_TE_Condense;      // "condense"
extern const char* const XMLAttr_TE_Extend;        // "extend"
extern const char* const XMLAttr_TE_Mode;          // "mode"
extern const char* const XMLAttr_TE_Color;         // "color"
extern const char* const XMLAttr_TE_FontNumber;    // "macFontNumber"
extern const char* const XMLAttr_TE_FontName;      // "macFontName"

// 3 for "3.0", 2 for "2.0", 1 for "1.0", 4 for anything else.
UInt8 GetXMLVersionType(SString version);
// The version type of the form written today.
constexpr UInt8 kXMLCurrentVersionType = 3;

// What the reader of a stored element knows besides the element: the version
// type of the document it came from, whose older forms name some elements
// and attributes differently. Made by the reader of the document and handed
// down to the readers below it; a fragment written today (a copy, a paste)
// is read with the default.
struct SXMLReadContext {
    UInt8 version = kXMLCurrentVersionType;
};

// The number of a text that is, spaces around it aside, an optional minus
// and one to nine digits: what strtoll gives for it (and strtod, but for the
// sign of "-0"), read in place. False for any other text, which the caller
// reads the long way.
bool XMLShortWholeNumber(const char* p, SInt32 n, SInt32& out);

class SXMLElement {
public:
    SXMLElement();
    SXMLElement(const SString& name, SInt32 capacity);
    SXMLElement(const SString& name, const char* attributeName, const SString& value);
    // Reads a whole document from the stream's current position.
    SXMLElement(LStream& stream, SStringTable& errors, const char* docType,
                const char* wrongKindMessage);
    virtual ~SXMLElement();

    SXMLElement(const SXMLElement&) = delete;
    SXMLElement& operator=(const SXMLElement&) = delete;

    // Elements come from large pooled blocks: a document makes hundreds of
    // thousands of them, and taking fresh memory a page at a time is most
    // of what reading one costs.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    // ---- tree ---------------------------------------------------------------------------
    void Initialize();
    void PreAllocate(SInt32 n);
    // Takes ownership; a null child is ignored and gives 0. Returns the new
    // descendant count.
    SInt32 AddElement(SXMLElement* child);
    void ReplaceElement(SXMLElement* child);
    // Removes the child without deleting it; the caller owns it again.
    void DeleteElement(SXMLElement* child);
    void AddAsElement(const char* name, const SString& text);
    // A new element (caller owns) whose only child is this one.
    SXMLElement* Wrap(const char* name);
    static SXMLElement* Unwrap(SXMLElement* element, const char* name);
    void SetContent(const SString& content);
    bool GetContent(SString& out);

    const SString& GetName() const { return *fName; }
    void SetName(const SString& name);
    void SetName(const char* name, SInt32 length);
    const SString& PeekContent() const { return fContent ? *fContent : kBlank; }   // no read mark
    SInt32 GetElementCount() const { return fElements.GetCount(); }
    SXMLElement* GetElementAt(SInt32 index) const;            // no read mark
    SInt32 GetDescendantCount() const { return fDescendantCount; }
    bool IsRead() const { return fRead; }
    bool IsContentRead() const { return fContentRead; }
    bool IsQuiet() const { return fQuiet; }
    void SetQuiet(bool quiet) { fQuiet = quiet; }
    // The attribute table (made on first use).
    SStringAVTable& GetAttributes() { return Attributes(); }
    const SString& GetAttributeText() const { return fAttributeText ? *fAttributeText : kBlank; }

    // ---- finders (each element handed out is marked read) -----------------------------------
    SXMLElement* GetFirstElement(const char* name);
    SXMLElement* GetFirstElement(XMLNameListPtr names);
    SXMLElement* GetNextElement(SXMLElement*& cursor, bool& wasRead, SInt32& index);
    SXMLElement* GetNextElement(SXMLElement*& cursor, bool* wasRead = nullptr);
    SXMLElement* GetNextElement(const char* name, SXMLElement*& cursor);
    SXMLElement* GetNextUnreadElement(SXMLElement*& cursor);
    SXMLElement* GetNextUnreadElement(const char* name, SXMLElement*& out);
    SXMLElement* GetNextUnreadElement(XMLNameListPtr names, SXMLElement*& out);
    static SInt32 ScanElementsForOneName(const char* name, SInt32 from, SInt32 to,
                                         TSArray<SXMLElement*>& children);
    SInt32 CountElements(const char* name) const;
    bool GetAsElement(const char* name, SString& out);

    // ---- read marks ----------------------------------------------------------------------------
    void SetAllRead();
    void SetAllUnRead(SInt32 depth = 0, bool recursive = true, bool attributesToo = true);
    void RecordUnreadElements(SStringTable& table, SString* parentName = nullptr,
                              SString* grandparentName = nullptr);

    // ---- untyped attributes ----------------------------------------------------------------------
    void AddAttribute(const char* name, const SString& value);
    void AddAttribute(const char* name, const SString& value, const char* defaultText);
    bool GetAttributeValue(const char* name, SString& out);
    bool GetAttributeValue(const char* name, SString& out, const char* defaultText);
    bool GetAttributeValue(SInt32 index, SString& name, SString& value);
    SInt32 MatchAttributeValueFromList(const char* name, XMLNameListPtr names,
                                       SInt32 defaultIndex);
    // For an element read from a document: finds the attribute in the read
    // block (marking it read, as GetAttributeValue does) and gives its bytes
    // in place, unterminated; value is null when there is none. False when
    // the element keeps no read block (then GetAttributeValue must be asked).
    bool FindReadAttribute(const char* name, const char*& value, SInt32& length);
    void ConvertAttributes();
    static void AddError(SStringTable& errors, const SString& context, const SString& message,
                         const SInt32& position, const SInt32& line);

    // ---- typed attributes (a form with a default leaves out a value equal
    // to it) ---------------------------------------------------------------------------------------------
    void Add(const char* name, const bool& value);
    void Add(const char* name, const bool& value, bool defaultValue);
    void Add(const char* name, const SInt32& value);
    void Add(const char* name, const SInt32& value, SInt32 defaultValue);
    void Add(const char* name, const double& value);
    void Add(const char* name, const double& value, double defaultValue);
    void Add(const char* name, const Rect& value);
    void Add(const char* name, const Rect& value, Rect defaultValue);
    void Add(const char* name, const Point& value);
    void Add(const char* name, const Point& value, Point defaultValue);
    void Add(const char* name, const RGBColor& value);
    void Add(const char* name, const RGBColor& value, RGBColor defaultValue);
    void Add(const char* name, const EJustificationT& value);
    void Add(const char* name, const ValidityFlag& value);
    void Add(const char* name, const ValidityFlag& value, ValidityFlag defaultValue);
    void Add(const char* key, const TextTraitsRecord& traits);

    bool Get(const char* name, bool& value);
    bool Get(const char* name, bool& value, bool defaultValue);
    bool Get(const char* name, SInt32& value);
    bool Get(const char* name, SInt32& value, SInt32 defaultValue);
    bool Get(const char* name, double& value);
    bool Get(const char* name, double& value, double defaultValue);
    bool Get(const char* name, Rect& value);
    bool Get(const char* name, Rect& value, Rect defaultValue);
    bool Get(const char* name, Point& value);
    bool Get(const char* name, Point& value, Point defaultValue);
    bool Get(const char* name, RGBColor& value);
    bool Get(const char* name, RGBColor& value, RGBColor defaultValue);
    bool Get(const char* name, EJustificationT& value);
    bool Get(const char* name, ValidityFlag& value);
    bool Get(const char* name, ValidityFlag& value, ValidityFlag defaultValue);
    bool Get(const char* key, TextTraitsRecord& traits);
    bool Get(const char* key, TextTraitsRecord& traits, const TextTraitsRecord& defaultTraits);

    // ---- reader ------------------------------------------------------------------------------------
    void CreateXMLTreeFromDocument(LStream& stream, SStringTable& errors, const char* docType,
                                   const char* wrongKindMessage);
    void CreateXMLTreeFromStream(LStream& stream, SStringTable& errors);
    // One element from the stream's marker; parentName is the element whose
    // children are being read (empty for a root or a fragment).
    void StreamFrom(LStream& stream, SStringTable& errors, const SString& parentName);
    // One element from the whole text / handle; true when no fault was found.
    bool StreamFrom(SString& text);
    bool StreamFrom(Handle data);

    // ---- writer ------------------------------------------------------------------------------------
    void StreamTo(LStream& stream, SInt32 depth);
    void CreateDocumentFromXMLTree(LStream& stream, const char* prologue, const char* docType);
    void StreamTo(SString& out);
    // A new memory-manager handle; the caller owns it.
    void StreamTo(Handle& out);

    // The progress reporter of the document being read, or null.
    static SAnimationCursor* streamingWatch;
    // CRs read so far in the current document: the 0-based line of errors.
    static SInt32 fCurrentLineNumber;

    // The reader's byte scanner and the writer's output (defined in the
    // .cpp files only).
    class Scanner;
    class Sink;

protected:

    void ReadElement(Scanner& in, SStringTable& errors, const SString& parentName, SInt32 depth);
    void ReadDocument(Scanner& in, SStringTable& errors);
    void ReadRoot(Scanner& in, SStringTable& errors);
    void WriteTo(Sink& out, SInt32 depth) const;
    bool ReadFragment(const char* data, SInt32 length);
    SInt32 FindChild(const SXMLElement* child) const;
    void DeleteChildren();
    bool HasContent() const { return fContent && !fContent->IsEmpty(); }
    SString& Content();

    SStringAVTable& Attributes();
    SInt32 AttributeRows() const
    {
        if (fAttributes)
            return fAttributes->GetNRows();
        return fReadAttributes ? static_cast<SInt32>(fReadAttributes[0]) : 0;
    }
    void RemoveAttribute(const char* name);
    // Keeps the attributes of a read element in one block: texts holds the
    // name and value of each attribute in turn, lengths their lengths.
    void SetReadAttributes(const char* const* texts, const SInt32* lengths, SInt32 count);

    // Both attribute stores are made on first use: most elements of a large
    // document need at most one of them, and memory is what reading costs.
    std::unique_ptr<SStringSt> fAttributeText;
    std::unique_ptr<SStringAVTable> fAttributes;
    // The attributes of a read element until the table is asked for (then
    // made into fAttributes): a table per element costs many times the text.
    // The block comes from the slab pools by its size, which it holds.
    struct ReadAttributesFree {
        void operator()(UInt32* words) const noexcept;
    };
    std::unique_ptr<UInt32[], ReadAttributesFree> fReadAttributes;
    TSArray<SXMLElement*> fElements;
    // Made when there is content: most elements of a document have none.
    std::unique_ptr<SString> fContent;
    // Names repeat throughout a document: each element points to one shared
    // copy of its name (see SetName), or to its own when the shared names
    // are too many.
    const SString* fName;
    std::unique_ptr<SString> fOwnName;
    SInt32 fDescendantCount;
    SInt32 fUnreadCursor;
    SInt32 fStepHint;   // index of the child GetNextElement handed out last
    // The flags last, together: a document holds hundreds of thousands of
    // elements, and padding after each flag made every one 16 bytes larger.
    bool fRead;
    bool fContentRead;
    bool fQuiet;
};

// Escapes text for an attribute value (& < " > ') or for content (& < >).
void XMLEscapeAttributeValue(const SString& in, SString& out);
void XMLEscapeContent(const SString& in, SString& out);
