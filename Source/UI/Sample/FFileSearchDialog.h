#pragma once
// Finding a moved data file with the person: the file-search dialog (layout
// 1006) and the framework's open-file dialog, behind the relocation service
// the sample's location code asks.
#include "Source/Data/FCSAndRelated/FCSStream.h"

class LWindow;

class FFileSearchDialog : public IFCSRelocationService {
public:
    SInt16 AskFileSearchOption(FSample* sample, const SString& fileName, const SString& folderPath,
                               bool volumeMissing) override;
    bool ChooseDataFile(FSample* sample, FSSpec& outSpec) override;

    // Fills the panes of a built dialog 1006 (a missing pane is a failed
    // check).
    static void FillFileSearchPanes(LWindow* dialog, FSample* sample, const SString& fileName,
                                    const SString& folderPath, bool volumeMissing);
};

// Installs the dialogs as the program's relocation service.
void InstallFileSearchDialog();
