/*
 * Lets code written for the abstract text interface edit a framework text view. Calls are
 * converted to the view's own types and passed on to it, and both Insert forms and Delete end in
 * the view's InsertText. Reading goes through a handle that holds a copy of the buffer.
 */
#include "SClass/PanesAndViews/STextEdit.h"

#include "Platform/Toolbox/MacMemory.h"

#include <cstring>

STextEdit::STextEdit(LStream* inStream) : LTextEditView(inStream) { mClassID = class_ID; }

STextEdit::STextEdit(const SPaneInfo& inPaneInfo, const std::string& inText, LCommander* inSuper)
    : LTextEditView(inPaneInfo, inText, true, inSuper)
{
    mClassID = class_ID;
}

STextEdit::~STextEdit()
{
    if (mTextBlock != nullptr) DisposeHandle(mTextBlock);
}

void STextEdit::GetSelectionRange(Range32T& outRange) const
{
    SInt32 start = 0, end = 0;
    GetSelection(start, end);
    outRange.start = start;
    outRange.SetLength(end - start);
}

void STextEdit::SetSelect(long inStart, long inEnd)
{
    SetSelection(static_cast<SInt32>(inStart), static_cast<SInt32>(inEnd));
}

void STextEdit::VScroll(long inPixels) { ScrollTextBy(static_cast<SInt32>(inPixels)); }

void STextEdit::Insert(char* inData, unsigned long inLength)
{
    InsertText(std::string(inData != nullptr ? inData : "", inData != nullptr ? inLength : 0));
    Refresh();
}

void STextEdit::Insert(char** inHandle)
{
    if (inHandle == nullptr) return;
    // The lock keeps the block from moving while the other Insert reads through its raw pointer.
    HLock(inHandle);
    Insert(*inHandle, static_cast<unsigned long>(GetHandleSize(inHandle)));
    HUnlock(inHandle);
}

// The pane owns the returned block: it resizes and refills the same handle on the next call and
// disposes it when destroyed. A caller must not dispose it, and later edits do not show in it
// until this is called again.
Handle STextEdit::GetTextHandle()
{
    const std::string& text = mBuffer.text;
    if (mTextBlock == nullptr)
        mTextBlock = NewHandle(static_cast<Size>(text.size()));
    else
        SetHandleSize(mTextBlock, static_cast<Size>(text.size()));
    if (!text.empty()) std::memcpy(*mTextBlock, text.data(), text.size());
    return mTextBlock;
}

void STextEdit::Delete() { InsertText(std::string()); }
