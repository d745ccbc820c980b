#pragma once
// The list model behind the toolkit's named-row lists: fixed-size rows with a
// name, a kind, selection and menu flags and two owned handles. Rows count
// from 0 here; the framework array underneath counts from 1.
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LComparator.h"
#include "Platform/Toolbox/MacTypes.h"

class SString;

// One row, kept in host order and never written to files as it lies.
struct DataListElement {
    SInt16 kind;           // record content type, or the list box's icon ID (0 none)
    Str63 name;            // at most 63 characters, the key of every search
    UInt16 flags;          // kListSelected, kListInMenus
    UInt32 payloadLength;  // kept by the payload's owner
    Handle payload;        // owned by the row
    Handle milestones;     // owned by the row
};

enum : UInt16 {
    kListSelected = 1,
    kListInMenus = 2
};

class SListData : public LArray {
public:
    SListData();
    // Frees every row's handles.
    ~SListData() override;
    SListData(const SListData&) = delete;
    SListData& operator=(const SListData&) = delete;

    // Kind 0, empty name, no flags, no payload.
    static void InitRecordBuffer(DataListElement& e);
    SInt32 CountVisibleElements() const { return static_cast<SInt32>(GetCount()); }

    // ---- rows ----
    virtual bool GetNthVisibleElement(SInt32 row, DataListElement& e) const;
    virtual void SetNthVisibleElement(SInt32 row, const DataListElement& e);
    // Kind, name, flags and length copied; `to` gets its own copies of both
    // handles.
    virtual void DupElement(SInt32 from, SInt32 to);
    virtual bool GetNthName(SInt32 row, unsigned char* name) const;
    virtual SString GetNthName(SInt32 row) const;
    virtual void SetNthName(SInt32 row, const SString& name);
    // Renames the first selected row; see the .cpp for what it returns.
    virtual SInt32 SetSelectedName(const SString& name);

    // ---- selection ----
    virtual void ClearSelected(SInt32 row);
    virtual void SetSelected(SInt32 row);
    virtual void InvertSelected(SInt32 row);
    virtual bool TestSelected(SInt32 row) const;
    virtual void SelectAll();
    virtual void SelectNone();
    virtual void SelectRange(SInt32 from, SInt32 to, bool select);
    virtual bool AnySelected() const;

    // ---- removal ----
    // Frees the row's handles and removes it.
    virtual void DeleteRecord(SInt32 row);
    // Removes row 0 through DeleteRecord until the list is empty.
    virtual void Clear();

    // ---- walking the selection (-1 when none) ----
    virtual SInt32 GetFirstSelection(DataListElement& e) const;
    virtual SInt32 FirstSelectedRow() const;
    virtual SInt32 GetNextSelection(SInt32 row, DataListElement& e) const;
    virtual SInt32 NextSelectedRow(SInt32 row) const;
    virtual SInt32 PreviousSelectedRow(SInt32 row) const;
    virtual SInt32 LastSelectedRow() const;
    // Selected rows ascending, at most max of them; how many were written.
    virtual SInt32 SelectedRows(SInt32 rows[], SInt16 max) const;
    // 32-bit: a list may hold more rows than 16 bits count.
    virtual SInt32 NSelected() const;

    // ---- names ----
    // 0 when the name is present and duplicates are refused; else the row
    // after the inserted one.
    virtual SInt32 InsertAlphabetically(const SString& name, bool allowDuplicate);
    virtual SInt32 InsertAlphabetically(const unsigned char* name, bool allowDuplicate);
    virtual SInt32 InsertAlphabetically(const DataListElement& e, bool allowDuplicate);
    virtual void Append(const SString& name);
    virtual SInt32 Insert(const SString& name, SInt32 row);
    // The row found or where the name belongs; binary search while sorted.
    virtual SInt32 Find(const unsigned char* name, bool& found) const;
    virtual SInt32 Find(const SString& name, bool& found) const;
    // Both upper-case the key in place.
    virtual SInt32 BinaryStringSearch(unsigned char* key, bool& found) const;
    virtual SInt32 LinearStringSearch(unsigned char* key, bool& found) const;
    virtual SInt32 CountEntries(const unsigned char* name) const;

    // Direct read of a row without a copy (null for a missing row); valid
    // until the list changes.
    const DataListElement* RowAt(SInt32 row) const;

protected:
    // Writes a row without touching its handles' ownership.
    void WriteRow(SInt32 row, const DataListElement& e);
};

// Orders rows by name without case, runs of digits by value: the order the
// name searches expect of a sorted list.
class SListNameComparator : public LComparator {
public:
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    Boolean IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                      UInt32 inSizeTwo) const override;
    LComparator* Clone() override { return new SListNameComparator; }
};

// The first 63 characters of text as the row name.
void SetListElementName(DataListElement& e, const SString& text);
