#pragma once
// The file dialogs: the save dialog for a new file (the person picks a
// folder and a name; the answer replaces an existing file when the person
// agreed to that), the open dialog for an existing file and the folder
// chooser. The GUI installs the Qt dialogs; without a screen every dialog is
// cancelled.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"

#include <vector>

class IFileDialogService {
public:
    virtual ~IFileDialogService() = default;
    // defaultName is Mac Roman. False when the person cancelled.
    virtual bool AskSaveFile(const std::string& defaultName, FSSpec& outSpec) = 0;
    // As AskSaveFile; outReplacing tells that the chosen file exists and the
    // person agreed to replace it.
    virtual bool AskSaveFileReplacing(const std::string& defaultName, FSSpec& outSpec, bool& outReplacing)
    {
        if (!AskSaveFile(defaultName, outSpec))
            return false;
        outReplacing = false;
        return true;
    }
    // An existing file; inTypes (file types) empty for any file. title and
    // message are Mac Roman (empty for the defaults).
    virtual bool AskOpenFile(const std::string& /*title*/, const std::string& /*message*/,
                             const std::vector<OSType>& /*inTypes*/, FSSpec& /*outSpec*/)
    {
        return false;
    }
    // An existing folder.
    virtual bool AskChooseFolder(const std::string& /*title*/, const std::string& /*message*/,
                                 FSSpec& /*outFolder*/)
    {
        return false;
    }
};
using FileDialogService = ServiceSlot<IFileDialogService>;
