#pragma once
// The names of all keywords met in the samples of a workspace, each with a
// flag telling whether every value seen for it was numeric (or blank),
// sorted so that the keywords a user cares about come first. It fills
// keyword menus and lists and is stored with the workspace.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SStringArray.h"

#include <memory>

class FFCSHeader;
class LStream;
class SPopupMenu;
class SString;
class SXMLElement;

// XML names of the list's form.
extern const char* const XMLElem_WS_Keywords_v3;   // "KeywordInfo"
extern const char* const XMLElem_WS_Keywords_v2;   // "Keywords" (older workspaces)
extern const char* const XMLElem_FK_Keyword;       // "Keyword"
extern const char* const XMLAttr_FK_KeyName;       // "name"
extern const char* const XMLAttr_FK_Numeric;       // "numeric"

class FKeywordList {
public:
    FKeywordList();
    // The binary form written by StreamTo.
    explicit FKeywordList(LStream& stream);
    // The older packed form: the items and offsets handles of a framework
    // variable array (count + 1 host-order offsets); each item is a flag
    // byte (bit 0 numeric) and a length-prefixed name. The caller keeps both
    // handles.
    FKeywordList(char** items, UInt32** offsets);
    virtual ~FKeywordList();
    FKeywordList(const FKeywordList&) = delete;
    FKeywordList& operator=(const FKeywordList&) = delete;

    virtual void AddHeader(FFCSHeader* header);
    virtual void AddKeyword(const SString& name, const SString& value);
    virtual bool IsNumeric(SString name);
    virtual bool KeywordExists(SString& name);
    virtual SInt32 GetCount();
    // index 0 .. count - 1; false (name empty) outside.
    virtual bool GetKeyword(SInt32 index, SString& name, unsigned char& numeric,
                            unsigned char* interesting);
    // Sorts; replaces the menu's items by the leading texts and the
    // interesting names; returns the number of names added.
    virtual SInt32 FillPopup(SPopupMenu* menu, SStringArray& leading);
    // Sorts; appends the interesting names / every name.
    virtual void FillArray(SStringArray& out);
    virtual void FillArrayAll(SStringArray& out);
    virtual bool KeyWordIsInteresting(SString& name);
    virtual bool StreamFromXML(SXMLElement* element);
    // A new element "KeywordInfo"; the caller owns it.
    virtual SXMLElement* StreamToXML();
    // The names in the string-array stream form, then one flag byte each.
    virtual void StreamTo(LStream& stream);
    virtual void Sort();
    // Walks the names in their current order; false past the end.
    virtual bool NextKeyword(SString& name);
    virtual void ResetIteration();
    virtual void RemoveBadKeywords();

    // Lower sorts first: 0 the keywords users care about most, 100 "#"/"@".
    static SInt32 KeywordPriority(SString& name);
    // True when b goes before a.
    static bool KeywordSwap(SString& a, SString& b);

    bool IsSorted() const { return fSorted != 0; }

private:
    struct NameIndex;
    void InitMembers();
    // Index of the name (caseless), or -1.
    SInt32 FindName(const SString& name);
    // AddHeader's keywords from the 0-based entry first on, whose names are
    // looked up one by one; they become the last header's memory.
    void AddHeaderFrom(FFCSHeader& header, UInt32 first, bool plain);
    // Clears the name's numeric flag unless the value (bytes below 32 left
    // out) is numeric or blank; callers have found it no plain number.
    // plain: the value holds no byte below 32 (known from its header).
    void UpdateNumeric(SInt32 position, const char* value, SInt32 length, bool plain);
    void BuildIndexIfNeeded();
    void InvalidateIndex();

    UInt8 fShowNames = 1;
    SInt32 fIterationPosition = -1;
    SStringArray fNames;
    TSArray<unsigned char> fNumeric;
    UInt8 fSorted = 0;
    // Caseless name -> index, rebuilt after the order changed: workspaces
    // gather thousands of names over many samples.
    std::unique_ptr<NameIndex> fIndex;
};
