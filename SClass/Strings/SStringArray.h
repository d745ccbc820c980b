#pragma once
// Ordered list of texts: menus, keyword and parameter lists, tokens of a
// line, rows of tables, file lines. The array owns one SString per item and
// keeps the pointers in the framework's array; indexes here are 0-based.
// One comparator is always installed; it decides searches, unique insertion
// and sorting.
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LComparator.h"
#include "Platform/Toolbox/MacTypes.h"

class LStream;
class SString;
class SXMLElement;

// Element of the XML form of a whole array ("StringArray").
extern const char* const XMLElem_StringArray;

// Bound on the items that one access may add by implication.
constexpr SInt32 kMaxStringsToAddByImplication = 25000;

// Text order: exact bytes when case-sensitive, else ASCII-caseless.
class SStringComparator : public LComparator {
public:
    constexpr SStringComparator(bool ascending, bool caseSensitive)
        : fAscending(ascending), fCaseSensitive(caseSensitive) {}
    SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;

    bool fAscending;
    bool fCaseSensitive;
};

// The float values of the texts (0 for a text without a number).
class SStringNumComparator : public LComparator {
public:
    constexpr explicit SStringNumComparator(bool ascending) : fAscending(ascending) {}
    SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;

    bool fAscending;
};

class SStringLengthComparator : public LComparator {
public:
    constexpr explicit SStringLengthComparator(bool ascending) : fAscending(ascending) {}
    SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;

    bool fAscending;
};

// Natural order (runs of digits compare as numbers).
class SStringComponentComparator : public LComparator {
public:
    constexpr SStringComponentComparator(bool ascending, bool caseSensitive)
        : fAscending(ascending), fCaseSensitive(caseSensitive) {}
    SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;

    bool fAscending;
    bool fCaseSensitive;
};

class SStringArray {
public:
    enum { NextNewElement = -9876 };

    explicit SStringArray(SInt32 n = 0);
    SStringArray(const SStringArray& other);
    // One item per piece of the handle's text ended by delimiter.
    SStringArray(char** handle, char delimiter);
    SStringArray& operator=(const SStringArray& other);
    virtual ~SStringArray();

    void Initialize(SInt32 n);
    void CopyArray(const SStringArray& other);

    // Access; an index at or past the end appends empty items up to it, and
    // NextNewElement appends one. A negative index is a failed check.
    SString* operator[](SInt32 index);
    // Read access to an existing item (an index outside is a failed check).
    const SString* operator[](SInt32 index) const;
    SInt32 GetCount() const;

    void ExpandTo(SInt32 n);
    SInt32 InsertItemAt(SInt32 index, const SString& s);
    void MoveItem(SInt32 from, SInt32 to);
    void Swap(SInt32 a, SInt32 b);
    void Delete(SInt32 index);
    void Delete(const SString& s);
    void Clear();
    void RemoveItemsAfter(SInt32 index);
    void RemoveBlankStrings(bool trailingOnly);
    void RemoveEmptyStrings();
    void RemoveStrings(bool removeBlank, char commentChar);
    void ReverseOrder(SInt32 first = -1, SInt32 last = -1);
    void Append(const SStringArray& other);

    // Queries under the installed comparator.
    SInt32 FindIndexOf(const SString& s, bool sortFirst = false);
    bool AddUnique(const SString& s, bool sortFirst = false);
    void AddUnique(const SStringArray& other, bool sortFirst = false);
    SInt32 FirstItemStartingWith(const SString& s) const;
    SInt32 MembershipCount(const SString& s) const;
    bool operator==(const SStringArray& other) const;
    bool IsBlank() const;
    SInt32 GetSize() const;
    void Concatenate(SString& out, const SString& separator) const;
    // Reads and clears the items' changed flags; true when any was set or the
    // count changed since the last call.
    bool ContentChanged();

    // Comparators and sorting.
    void SetCaseSensitive(bool caseSensitive);
    bool IsCaseSensitive() const { return fCaseSensitive; }
    void SetComparator(LComparator* comparator, bool owned);
    void Sort(bool ascending = true);
    void SortComponents(bool ascending = true);
    void SortLength(bool increasing = true);
    void SortAsNumbers(bool ascending = true);

    // Binary stream form: big-endian count, then each item's string record.
    bool StreamTo(LStream& stream) const;
    bool StreamFrom(LStream& stream);

    // XML forms.
    virtual bool StreamFromXML(SXMLElement* element);
    virtual bool StreamFromXML(SXMLElement* element, const char* elementName,
                               const char* attributeName);
    virtual SXMLElement* StreamToXML();
    virtual SXMLElement* StreamToXML(SXMLElement* parent, const char* elementName,
                                     const char* attributeName);

    // The shared comparators, built at start-up and never deleted.
    static SStringComparator* const CompareAscendingCI;
    static SStringComparator* const CompareDescendingCI;
    static SStringComparator* const CompareAscendingCS;
    static SStringComparator* const CompareDescendingCS;
    static SStringNumComparator* const CompareAscendingAsNumeric;
    static SStringNumComparator* const CompareDescendingAsNumeric;
    static SStringLengthComparator* const CompareIncreasingLength;
    static SStringLengthComparator* const CompareDecreasingLength;
    static SStringComponentComparator* const CompareCompAscendingCI;
    static SStringComponentComparator* const CompareCompDescendingCI;
    static SStringComponentComparator* const CompareCompAscendingCS;
    static SStringComponentComparator* const CompareCompDescendingCS;

protected:
    SString* ItemAt(SInt32 index) const;  // 0-based, in range
    void InstallComparator(LComparator* comparator, bool owned);

    LArray fArray;
    bool fCaseSensitive = true;
    bool fHasCustomComparator = false;
    SInt32 fLastCount = -1;
};
