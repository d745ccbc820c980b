/*
 * Sends one picture to a destination chosen by a four-character code. Preferences come from the
 * workspace and are null without one, and the notebook branch is the one that cannot work without
 * a workspace. The caller learns nothing of the outcome: a null picture, an unknown code, a failed
 * print session or a missing notebook simply ends the call.
 */
#include "Source/Documents/Workspace/PictureOutput.h"

#include "SClass/Utilities/Pic.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"

void OutputPicture(PicItem* picture, UInt32 code, FWorkspace* workspace, const SString& fileName,
                   const std::function<SString()>& notebookName, bool printOverPages)
{
    if (picture == nullptr) return;
    GenericPreferences* prefs = workspace != nullptr ? workspace->WorkspacePreferences() : nullptr;
    switch (code) {
    case 'Copy': picture->PutScrap(true); break;
    case 'Save':
    case 'Exec': {
        const OSType format = PreferenceOrFactory(prefs, Gr_GraphicsFileFormat).Gr_GraphicsFileFormat;
        SString name(fileName);
        picture->SaveToFile(name, 'PICT', code == 'Exec', format);
        break;
    }
    case 'Prin': {
        long error = noErr;
        FPrint job(prefs, &error);
        if (error != noErr || !job.HasSession()) break;
        PageLayout layout;
        SString layoutName, groupName;
        FPrint::DefaultLayout(layout, prefs, workspace, layoutName, groupName);
        // Several pages need both the flag and a real PicList; a single picture takes one page
        // even with the flag set.
        if (auto* list = dynamic_cast<PicList*>(picture); printOverPages && list != nullptr)
            job.PrintMultiplePages(list, 4, layout, true);
        else
            job.PrintOnePage(picture, 4, layout, true);
        break;
    }
    case 'SciB': {
        if (workspace == nullptr) break;
        // Made on first use. The name is asked for only after a notebook is known to exist.
        if (workspace->GetVavArer() == nullptr) workspace->MakeVavArer();
        VavArer* book = workspace->GetVavArer();
        if (book == nullptr) break;
        SString name = notebookName ? notebookName() : SString();
        book->AddItem(picture, name);
        break;
    }
    default: break;
    }
}
