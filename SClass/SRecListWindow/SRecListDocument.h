#pragma once
// The record-list document as far as the foundation needs it: the saved
// placement of its two windows. The document and its windows come with the
// user-interface toolkit.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <string>
#include <vector>

class SCommonStreamIO;
class SXMLElement;

// An XML element kept exactly as read by an owner that does not interpret
// it yet: its text, the element and everything in it (content included)
// marked read; and a new element (the caller's) parsed back from the text,
// null when the text does not parse.
void KeepXMLElement(SXMLElement* element, SString& text);
SXMLElement* RestoreXMLElement(const SString& text);

// Placement of the list window and the editor window (20 bytes; host order
// in memory, big-endian in files).
struct SRecListPersistanceRec {
    Rect listWindow;     // content rectangle, global coordinates
    Rect editorWindow;
    UInt32 flags;        // kListWindowVisible, kEditorWindowVisible, kEditStateSet
};
static_assert(sizeof(SRecListPersistanceRec) == 20);

class SRecListDocument {
public:
    enum : UInt32 {
        kListWindowVisible = 1,
        kEditorWindowVisible = 2,
        kEditStateSet = 16
    };

    SRecListDocument() = default;
    virtual ~SRecListDocument() = default;

    virtual void GetSRecListPersistanceRec(SRecListPersistanceRec& rec) { rec = fPlacement; }
    virtual void SetSRecListPersistanceRec(const SRecListPersistanceRec& rec, bool)
    {
        fPlacement = rec;
    }

    // Swap the eight coordinates and the flags word in place.
    static void SwapPersistanceRecBigToHost(SRecListPersistanceRec& rec);
    static void SwapPersistanceRecHostToBig(SRecListPersistanceRec& rec)
    {
        SwapPersistanceRecBigToHost(rec);
    }

    // ---- records kept as stored (until the editors interpret them) ----
    // The record-list handle: a u32 of its size minus 4, then the packed
    // records. GetData: a new handle the caller owns (an empty list when
    // none was set). SetData copies (null: no records).
    virtual Handle GetData();
    virtual void SetData(Handle data);
    // True when the handle's first field is its size minus 4.
    static bool IsRecordListHandle(Handle data);
    // The editor window's title (its window comes with the editor).
    const SString& GetWindowTitle() const { return fWindowTitle; }

protected:
    // Binary form: the milestone, then the handle as one block. Reading
    // throws on a block cut short; the handle is returned unkept (caller
    // owns it, null for none).
    void WriteRecordData(SCommonStreamIO& stream, const char* milestone);
    static Handle ReadRecordBlock(SCommonStreamIO& stream);
    // XML form: an element named name holding "WindowPosition" (the editor
    // window's placement), then the record elements kept, each written back
    // exactly as it was read. Reading takes "WindowPosition" into the
    // placement and keeps every unread child named recordName (marked read).
    SXMLElement* RecordsToXML(const char* name);
    bool RecordsFromXML(SXMLElement* element, const char* recordName);
    SInt32 GetKeptRecordCount() const { return static_cast<SInt32>(fRecordElements.size()); }
    // The title becomes name + suffix.
    void SetWindowTitle(const SString& name, const char* suffix)
    {
        fWindowTitle.Assign(name);
        fWindowTitle.Append(suffix);
    }

    SRecListPersistanceRec fPlacement{};
    std::string fRecordData;               // empty: none set
    std::vector<SString> fRecordElements;  // the record elements' text
    SString fWindowTitle;
};
