#pragma once
// Name/value stores: the attribute table of XML elements (with accessed
// flags), a compact set of C-string pairs in one handle, and a string that
// collects XML attribute text.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringTable.h"

#include <vector>

class SStringArray;
class SXMLElement;

// Attributes the application's readers never read on purpose, so they are
// never listed as unread. The application installs its list; headless every
// attribute counts.
class IIgnoredAttributes {
public:
    virtual ~IIgnoredAttributes() = default;
    virtual bool IsIgnored(const SString& attributeName, const SString& elementName) = 0;
};
using IgnoredAttributes = ServiceSlot<IIgnoredAttributes>;

// Rows are (name, value); names match without regard to ASCII case. One
// accessed flag per row lets the system list attributes no reader asked for.
class SStringAVTable : public SStringTable {
public:
    SStringAVTable();
    SStringAVTable(const SStringAVTable& other);
    SStringAVTable& operator=(const SStringAVTable& other);
    ~SStringAVTable() override;

    // A row with the name (caseless) takes the new spelling and value;
    // otherwise a row is appended.
    void AddItem(const SString& name, const SString& value);
    // Sets the row's accessed flag when found.
    bool GetValue(const SString& name, SString& out) const;
    void DeleteItem(const SString& name);
    // Row of the name, -1 when absent.
    SInt32 FindName(const SString& name) const;

    void SetAccessed(SInt32 row);
    void UnSetAccessed(SInt32 row);
    bool IsAccessed(SInt32 row) const;
    void GetUnaccessedAttributes(SStringArray& names, SString* elementName);

    // The pair of a row (no flag is touched); false outside the table.
    bool GetPair(SInt32 row, SString& name, SString& value) const;

    // The table's own forms of these: they leave compact rows as they are.
    SInt32 GetNRows() const;
    const SString* GetCell(SInt32 row, SInt32 column) const;
    SInt32 GetSize() const override;

    void Clear() override;
    void DeleteRow(UInt32 row) override;
    void InsertRow(UInt32 row) override;
    void MoveRow(SInt32 from, SInt32 to) override;
    void CopyArray(const SStringTable& other) override;
    SXMLElement* StreamToXML() override;    // "Attributes", the rows as attributes
    bool StreamFromXML(SXMLElement* element) override;

protected:
    // Until the generic row interface of the table is used, the pairs are
    // kept compactly here (fDeferred): an element's attributes then cost no
    // string array per row, which is most of what reading a document costs.
    struct Pair {
        SString32 name;
        SString32 value;
    };
    void MaterializeDeferred() override;
    SInt32 FindPair(const SString& name) const;

    std::vector<Pair> fPairs;
    // One byte per row; flags past the end count as not accessed.
    mutable TSArray<UInt8> fAccessed;
};

// Name, NUL, value, NUL ... in the order added, in one handle.
class SAttribValueSet {
public:
    SAttribValueSet();
    ~SAttribValueSet();
    SAttribValueSet(const SAttribValueSet&) = delete;
    SAttribValueSet& operator=(const SAttribValueSet&) = delete;

    void AddAttribute(const char* name, const char* value);
    // The value of the first pair whose name matches caselessly (a-z only),
    // inside the handle; valid until the set changes. Null when absent.
    char* FindAttribute(const char* name);
    // Appends the pairs of "a=1 b='two words' c="3"".
    void SetAttributeList(const SString& text);

    Handle GetData() const { return fData; }

private:
    friend class SAttribValueSetIterator;
    Handle fData;
};

class SAttribValueSetIterator {
public:
    explicit SAttribValueSetIterator(SAttribValueSet* set) : fOffset(0), fSet(set) {}
    // The next pair; false at the end.
    bool Next(SString& name, SString& value);

private:
    UInt32 fOffset;
    SAttribValueSet* fSet;
};

// Attribute text for code that builds XML directly: name="value" pairs
// separated by one space; an empty name adds nothing.
class XMLAttributeList : public SString {
public:
    XMLAttributeList() = default;

    virtual void AddAttribute(const char* name, const SString& value);
    virtual void AddAttribute(const char* name, const char* value);
    virtual void AddAttribute(const char* name, const unsigned char* value);
    virtual void AddAttribute(const char* name, SInt32 value);
    virtual void AddAttribute(const char* name, bool value);
    virtual void AddAttribute(const char* name, float value);

private:
    void AppendPair(const char* name, const char* value, SInt32 n, bool quoteSelf);
};
