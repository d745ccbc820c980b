/*
 * Keeps a document's one window and its file record, and deletes the window when it is replaced or
 * the document goes.
 */
#include "Platform/PowerPlant/LSingleDoc.h"

#include "Platform/PowerPlant/LWindow.h"

#include <cstring>

LSingleDoc::~LSingleDoc()
{
    LWindow* window = mWindow;
    // Cleared before the delete, so calls back during the window's destruction find no window to
    // delete again.
    mWindow = nullptr;
    delete window;
}

void LSingleDoc::SetWindow(LWindow* inWindow)
{
    if (inWindow == mWindow) return;
    LWindow* old = mWindow;
    mWindow = inWindow;
    delete old;
}

StringPtr LSingleDoc::GetDescriptor(Str255 outDescriptor) const
{
    if (mWindow == nullptr) return LDocument::GetDescriptor(outDescriptor);
    return mWindow->GetDescriptor(outDescriptor);
}

Boolean LSingleDoc::UsesFileSpec(const FSSpec& inFileSpec) const
{
    if (!mHasFile) return false;
    // If either side has a path, the paths decide.
    if (mFileSpec.path[0] != 0 || inFileSpec.path[0] != 0)
        return std::strcmp(mFileSpec.path, inFileSpec.path) == 0;
    return mFileSpec.vRefNum == inFileSpec.vRefNum && mFileSpec.parID == inFileSpec.parID &&
           std::memcmp(mFileSpec.name, inFileSpec.name, mFileSpec.name[0] + 1u) == 0;
}
