/*
 * Builds on LEditField with three additions: typed changes and loss of the target go to the linked
 * list under this pane's ID, dropped text is joined to what the field holds, and the text can be
 * stored in and restored from a byte stream. fList may be null, and then nothing is reported.
 * mMacWindow follows visibility, being set on show and cleared on hide.
 */
#include "SClass/PanesAndViews/SEditField.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/SRecListWindow/SEditListView.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

SEditField::SEditField(LStream* inStream) : LEditField(inStream), LDragAndDrop(nullptr, this)
{
    SetClassID(class_ID);
}

SEditField::~SEditField() = default;

void SEditField::GetDescriptor(SString& outText) const
{
    Str255 text;
    LEditField::GetDescriptor(text);
    outText.Assign(text);
}

void SEditField::SetName(const SString& inText)
{
    SetText(std::string(inText.Data(), static_cast<size_t>(std::min<SInt32>(inText.Length(), 255))));
}

Boolean SEditField::HandleKeyPress(const EventRecord& inKeyEvent)
{
    // The field takes the target before the base class handles the key, so a key passed to it
    // directly also works.
    if (!IsTarget())
        LCommander::SwitchTarget(this);
    return LEditField::HandleKeyPress(inKeyEvent);
}

void SEditField::UserChangedText()
{
    LEditField::UserChangedText();
    if (fList != nullptr)
        fList->TextChanged(GetPaneID());
}

void SEditField::DontBeTarget()
{
    LEditField::DontBeTarget();
    if (fList != nullptr)
        fList->FinalizeText(GetPaneID());
}

void SEditField::ShowSelf()
{
    LEditField::ShowSelf();
    mMacWindow = WindowPtrOf(GetWindow());
}

void SEditField::HideSelf()
{
    LEditField::HideSelf();
    mMacWindow = nullptr;
}

Boolean SEditField::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    if (!IsVisible() || !IsEnabled())
        return false;
    // The call succeeds just when the item offers 'TEXT'; the flags themselves are not used.
    FlavorFlags flags = 0;
    return GetFlavorFlags(inDragRef, inItemRef, 'TEXT', &flags) == noErr;
}

void SEditField::DoDragReceive(DragReference inDragRef)
{
    UInt16 count = 0;
    CountDragItems(inDragRef, &count);
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        Size size = 0;
        if (GetDragItemReferenceNumber(inDragRef, i, &item) != noErr ||
            GetFlavorDataSize(inDragRef, item, 'TEXT', &size) != noErr) {
            SysBeep(3);
            return;
        }
        // At least one byte is allocated, so the buffer pointer is valid for an empty item too.
        std::vector<char> text(static_cast<size_t>(std::max<Size>(size, 1)));
        if (GetFlavorData(inDragRef, item, 'TEXT', text.data(), &size, 0) != noErr)
            continue;
        AppendDropText(text.data(), static_cast<SInt32>(size));
    }
    Refresh();
}

void SEditField::AppendDropText(const char* inText, SInt32 inLength)
{
    std::string current = GetText();
    const SInt32 n = static_cast<SInt32>(current.size());
    // With a limit of 20 and "abc" in the field, 20 - 3 - 2 leaves room for 15 characters after
    // the separator.
    const SInt32 room = GetMaxChars() - n - (n > 0 ? 2 : 0);
    if (inLength < 0 || inLength > room)
        return;
    if (n > 0)
        current += ", ";
    current.append(inText, static_cast<size_t>(inLength));
    SetText(current);
}

void SEditField::Put(SHandleStream& ioStream) const
{
    std::string text = GetText();
    if (text.size() > 255)
        text.resize(255);
    Str255 p;
    p[0] = static_cast<unsigned char>(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    ioStream.PutByte(p[0]);
    for (size_t i = 0; i < text.size(); ++i)
        ioStream.PutByte(p[i + 1]);
}

void SEditField::Get(char*& ioCursor)
{
    // Without the unsigned cast, lengths above 127 would turn negative.
    const auto length = static_cast<unsigned char>(*ioCursor);
    SetText(std::string(ioCursor + 1, length));
    ioCursor += length + 1;
}
