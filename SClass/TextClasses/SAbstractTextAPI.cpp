/*
 * Builds selecting, replacing, appending and extracting on the few primitives that a text pane
 * supplies. Set and Append first move the selection and then call Insert, which replaces whatever
 * is selected, so both disturb the user's selection. Lengths come from the size of the block that
 * GetTextHandle lends, and a null block counts as empty text.
 */
#include "SClass/TextClasses/SAbstractTextAPI.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"

#include <algorithm>
#include <cstring>

void SAbstractTextAPI::SetSelectionRange(const Range32T& inRange)
{
    // Start 5 with length 3 selects 5 to 8; a length that is zero, negative or the empty marker
    // only places the caret at start.
    if (inRange.length > 0 && inRange.length != Range32T::kEmptyLength)
        SetSelect(inRange.start, static_cast<long>(inRange.start) + inRange.length);
    else
        SetSelect(inRange.start, inRange.start);
}

Boolean SAbstractTextAPI::AnySelected() const
{
    Range32T r;
    GetSelectionRange(r);
    return r.length > 0;
}

void SAbstractTextAPI::SelectAll() { SetSelect(0, TextLength()); }

void SAbstractTextAPI::SelectStart() { SetSelect(0, 0); }

void SAbstractTextAPI::SelectEnd()
{
    SInt32 n = TextLength();
    SetSelect(n, n);
}

Handle SAbstractTextAPI::GetSelectionContents()
{
    Range32T r(0, -1);
    GetSelectionRange(r);
    SInt32 n = std::max<SInt32>(r.length, 0);
    Handle text = GetTextHandle();
    SInt32 size = text != nullptr ? static_cast<SInt32>(GetHandleSize(text)) : 0;
    if (r.start < 0 || r.start > size) n = 0;
    // Cuts a range that runs past the text: size 10, start 8 and length 5 leave 2 bytes.
    n = std::min(n, size - std::max<SInt32>(r.start, 0));
    if (n < 0) n = 0;
    // With nothing selected a block of zero bytes is still requested, so an empty selection is not
    // reported as null.
    Handle out = SMemoryManager::MyNewHandle(n, "SClass/Text Classes/SAbstractTextAPI", 33, kStreamValueUntagged);
    if (n > 0) std::memcpy(*out, *text + r.start, static_cast<size_t>(n));
    return out;
}

void SAbstractTextAPI::Set(char* inData, unsigned long inLength)
{
    SelectAll();
    Insert(inData, inLength);
}

void SAbstractTextAPI::Set(char** inHandle)
{
    SelectAll();
    Insert(inHandle);
}

void SAbstractTextAPI::Append(char* inData, unsigned long inLength)
{
    SelectEnd();
    Insert(inData, inLength);
}

void SAbstractTextAPI::Append(char** inHandle)
{
    SelectEnd();
    Insert(inHandle);
}

unsigned char* SAbstractTextAPI::GetDescriptor(unsigned char* outPascal)
{
    SInt32 n = std::min<SInt32>(TextLength(), 255);
    Handle text = GetTextHandle();
    if (text == nullptr) n = 0;
    outPascal[0] = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(outPascal + 1, *text, static_cast<size_t>(n));
    return outPascal;
}

SInt32 SAbstractTextAPI::TextLength()
{
    Handle text = GetTextHandle();
    return text != nullptr ? static_cast<SInt32>(GetHandleSize(text)) : 0;
}

void SAbstractTextAPI::Clear()
{
    SelectAll();
    Delete();
}
