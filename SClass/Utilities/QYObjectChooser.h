#pragma once
// The framework's file chooser with the application's client name, window
// title and message (a blank text leaves the chooser's default).
#include "Platform/PowerPlant/LFileChooser.h"

class SString;

class QYObjectChooser : public LFileChooser {
public:
    // One file of the given types; outSpec filled when one was chosen.
    bool AskChooseOneFile(const LFileTypeList& inTypes, FSSpec& outSpec, const SString& inClientName,
                          const SString& inWindowTitle, const SString& inMessage);
    // Files or folders, several when the options allow; the chosen items stay
    // in the chooser (GetNumberOfFiles, GetFileSpec).
    bool AskChooseFileOrFolder(const SString& inClientName, const SString& inWindowTitle, const SString& inMessage);

private:
    void ApplyChooserTexts(const SString& inClientName, const SString& inWindowTitle, const SString& inMessage);
};
