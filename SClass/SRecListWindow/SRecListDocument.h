#pragma once
// The record-list document as far as the foundation needs it: the saved
// placement of its two windows. The document and its windows come with the
// user-interface toolkit.
#include "Platform/Toolbox/MacTypes.h"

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

protected:
    SRecListPersistanceRec fPlacement{};
};
