#pragma once
// A document with one window and at most one file: the window is its name
// and goes with it; the file is the one it was opened from or saved to.
#include "Platform/PowerPlant/LDocument.h"

class LWindow;

class LSingleDoc : public LDocument {
public:
    explicit LSingleDoc(LCommander* inSuper) : LDocument(inSuper) {}
    // Deletes the window when it still exists.
    ~LSingleDoc() override;

    LWindow* GetWindow() const { return mWindow; }
    // The document does not own a window set while another is held: the
    // old one is deleted.
    void SetWindow(LWindow* inWindow);
    // Forgets the window without deleting it (the window went on its own).
    void ReleaseWindow() { mWindow = nullptr; }

    // The window's title; empty without a window.
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    Boolean UsesFileSpec(const FSSpec& inFileSpec) const override;
    void SetFileSpec(const FSSpec& inFileSpec)
    {
        mFileSpec = inFileSpec;
        mHasFile = true;
    }
    void ClearFileSpec() { mHasFile = false; }
    const FSSpec* GetFileSpec() const { return mHasFile ? &mFileSpec : nullptr; }

protected:
    LWindow* mWindow = nullptr;
    FSSpec mFileSpec{};
    bool mHasFile = false;
};
