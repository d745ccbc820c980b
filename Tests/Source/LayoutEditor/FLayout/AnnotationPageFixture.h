#pragma once
// A layout page (LayoutPageFixture) whose graph items come with their
// annotations, drawn with the text translation the program installs.
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"
#include "SClass/Utilities/Pic.h"

#include "SClass/Utilities/Pic.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/UI/QYML/QYMLTextBoxes.h"

#include <string>

namespace annotationpage {

class AnnotationPageFixture : public layoutpage::LayoutPageFixture {
protected:
    void SetUp() override
    {
        LayoutPageFixture::SetUp();
        mPrefs.Set(LE_DontShowAnnotation)->LE_DontShowAnnotation = false;
        if (GenericPreferences* prefs = workspace.WorkspacePreferences())
            prefs->SetPreferenceSource(LE_DontShowAnnotation)->LE_DontShowAnnotation = false;
        mOldTranslation = ObTextTranslationService::Install(nullptr);
        InstallQYMLTextBoxes();
    }
    void TearDown() override
    {
        LayoutPageFixture::TearDown();
        ObTextTranslationService::Install(mOldTranslation);
    }
    // Draws the page as the view would, into a recorded picture.
    void DrawOnce()
    {
        Pic picture("annotation test");
        Rect frame{0, 0, 600, 500};
        picture.OpenPicture(frame);
        mView->DrawSelf();
        picture.Close();
    }
    static std::string Shown(FAnnotationItem& note)
    {
        const SString t = note.GetDisplayText();
        return std::string(t.Data(), size_t(t.Length()));
    }
    IObTextTranslation* mOldTranslation = nullptr;
};

}  // namespace annotationpage
