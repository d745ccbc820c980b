/*
 * Keeps workspace snapshots in one list with two positions: fUndoIndex is the snapshot the next
 * undo restores, fRedoIndex the one restored last, or -1 outside an undo series. Before the first
 * undo of a series the caller saves the current state through GetNewUndoHandle and then calls
 * SetTopOfStack, so that redo can return to it. With two changes saved this makes three snapshots;
 * the undos restore 1 and 0, and the redos 1 and 2.
 */
#include "Source/Data/HIViewSources/XUndoStack.h"

#include "Platform/Toolbox/Resources.h"

#include <string>

namespace {

// Returns a reference that the caller has to release.
CFStringRef CopyLocalized(const char* inKey)
{
    std::string text = QyCopyLocalizedString(inKey, "UndoStrings");
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

CFStringRef FixedName(const char* inText)
{
    return QYCFStringMakeConstantString(inText);
}

const char* DragKindText(UInt32 inKind)
{
    switch (inKind) {
    case 1: return "Drag Formula";
    case 2: return "Drag Sample";
    case 3: return "Drag Population";
    case 4: return "Drag Graph";
    case 5: return "Drag Statistic";
    case 6: return "Drag Keyword";
    case 7: return "Drag Attribute";
    case 8: return "Drag Sample Group";
    case 9: return "Drag Kinetics";
    case 10: return "Drag Cell Cycle";
    case 11: return "Drag Comparison";
    case 13: return "Drag Overlay";
    default: return "Drag Item";
    }
}

}  // namespace

XUndoHandleStream::XUndoHandleStream() : fUndoName(nullptr), fRedoName(nullptr), fTopOfStack(0)
{
    // The base constructor has already set the chunk size; this overload sets only the names and
    // the flag.
    Initialize(nullptr, nullptr);
}

XUndoHandleStream::~XUndoHandleStream()
{
    if (fUndoName)
        CFRelease(fUndoName);
    if (fRedoName)
        CFRelease(fRedoName);
}

void XUndoHandleStream::Initialize(CFStringRef inUndoName, CFStringRef inRedoName)
{
    fTopOfStack = 0;
    // New references are taken before the old ones are released, so passing in a name already held
    // is harmless.
    CFStringRef undo = inUndoName ? CFRetain(inUndoName) : CopyLocalized("Undo");
    CFStringRef redo = inRedoName ? CFRetain(inRedoName) : CopyLocalized("Redo");
    if (fUndoName)
        CFRelease(fUndoName);
    if (fRedoName)
        CFRelease(fRedoName);
    fUndoName = undo;
    fRedoName = redo;
}

void XUndoHandleStream::SetUndoName(CFStringRef inName)
{
    if (!inName)
        return;
    // Retained first, because inName may be the very string held now.
    CFRetain(inName);
    if (fUndoName)
        CFRelease(fUndoName);
    fUndoName = inName;
}

void XUndoHandleStream::SetRedoName(CFStringRef inName)
{
    if (!inName)
        return;
    CFRetain(inName);
    if (fRedoName)
        CFRelease(fRedoName);
    fRedoName = inName;
}

XUndoStack::XUndoStack() : fUndoIndex(-1), fRedoIndex(-1) {}

XUndoStack::~XUndoStack()
{
    // The list holds plain pointers, so the snapshots are deleted before the slots are cleared.
    for (SInt32 i = 0; i < GetCount(); ++i)
        delete (*this)[i];
    Clear();
}

void XUndoStack::Initialize(SInt32 inCount)
{
    for (SInt32 i = 0; i < inCount; ++i)
        InsertItem(i, new XUndoHandleStream);
    fUndoIndex = -1;
    fRedoIndex = -1;
}

CFStringRef XUndoStack::GetUndoName() const
{
    if (fUndoIndex >= 0 && fUndoIndex < GetCount())
        return (*this)[fUndoIndex]->GetUndoName();
    return FixedName("Undo");
}

CFStringRef XUndoStack::GetRedoName() const
{
    if (fRedoIndex >= 0 && fRedoIndex < GetCount())
        return (*this)[fRedoIndex]->GetRedoName();
    return FixedName("Redo");
}

XUndoHandleStream* XUndoStack::GetNewUndoHandle()
{
    // Allocated before anything is dropped, so a failed allocation leaves the stack as it was.
    auto* snapshot = new XUndoHandleStream;
    if (fRedoIndex >= 0) {
        // The redo chain no longer applies once the document changes again.
        while (GetCount() > fRedoIndex) {
            SInt32 last = GetCount() - 1;
            delete (*this)[last];
            DeleteItem(last);
        }
        // The snapshot at fRedoIndex goes too: it holds the state last restored, and the new
        // snapshot takes its slot.
        fRedoIndex = -1;
    }
    Push(snapshot);
    ++fUndoIndex;
    return snapshot;
}

void XUndoStack::SetTopOfStack()
{
    if (GetCount() == 0)
        return;
    (*this)[GetCount() - 1]->SetTopOfStackFlag(true);
    // Undoes the increment in GetNewUndoHandle, so the next undo restores the state before the
    // last change and not the current one.
    --fUndoIndex;
}

XUndoHandleStream* XUndoStack::GetPastUndoHandle()
{
    if (fUndoIndex < 0 || fUndoIndex >= GetCount())
        return nullptr;
    XUndoHandleStream* snapshot = (*this)[fUndoIndex];
    // The first undo of a series starts the redo position here; later ones move it down along with
    // fUndoIndex.
    if (fRedoIndex == -1)
        fRedoIndex = fUndoIndex;
    else
        --fRedoIndex;
    --fUndoIndex;
    return snapshot;
}

XUndoHandleStream* XUndoStack::GetRedoHandle()
{
    // Redo needs a snapshot above the one restored last.
    if (fRedoIndex < 0 || fRedoIndex + 1 >= GetCount())
        return nullptr;
    ++fRedoIndex;
    XUndoHandleStream* snapshot = (*this)[fRedoIndex];
    if (snapshot->IsTopOfStack()) {
        // Removes only the slot, and the series ends: the current state must be saved again before
        // the next undo.
        DeleteItem(fRedoIndex);
        fRedoIndex = -1;
    }
    ++fUndoIndex;
    return snapshot;
}

CFStringRef GetDragFlavorUndoName(UInt32 inKind)
{
    // Kind 2 looks up the key "Undo Drag Sample"; a kind without its own text, such as 12, uses
    // "Undo Drag Item".
    return CopyLocalized((std::string("Undo ") + DragKindText(inKind)).c_str());
}

CFStringRef GetDragFlavorRedoName(UInt32 inKind)
{
    return CopyLocalized((std::string("Redo ") + DragKindText(inKind)).c_str());
}
