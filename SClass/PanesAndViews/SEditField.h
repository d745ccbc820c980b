#pragma once
// An edit field that takes dropped text, tells a linked record list when
// its text changes and when it stops being the target, and writes and reads
// its text as a length-prefixed string.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "SClass/Strings/SString.h"

class SEditListView;
class SHandleStream;

class SEditField : public LEditField, public LDragAndDrop {
public:
    enum { class_ID = 'Edit' };

    explicit SEditField(LStream* inStream);
    ~SEditField() override;

    virtual void Link(SEditListView* inList) { fList = inList; }
    SEditListView* GetLink() const { return fList; }
    virtual void GetDescriptor(SString& outText) const;
    virtual void SetName(const SString& inText);
    using LEditField::GetDescriptor;

    void DoDragReceive(DragReference inDragRef) override;
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    // Appends dropped text after ", " when the field holds text and all of
    // it fits; text that does not fit is ignored.
    virtual void AppendDropText(const char* inText, SInt32 inLength);
    // One length byte (at most 255), then the characters.
    virtual void Put(SHandleStream& ioStream) const;
    // Reads such a string at the cursor and moves the cursor past it.
    virtual void Get(char*& ioCursor);

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    bool IsDropRegistered() const { return mMacWindow != nullptr; }

protected:
    void UserChangedText() override;
    void DontBeTarget() override;
    void ShowSelf() override;
    void HideSelf() override;

    SEditListView* fList = nullptr;
};
