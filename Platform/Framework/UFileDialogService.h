#pragma once
// The file dialogs: the save dialog for a new file (the person picks a
// folder and a name; the answer replaces an existing file when the person
// agreed to that), the open dialog for an existing file and the folder
// chooser. The GUI installs the Qt dialogs; without a screen every dialog is
// cancelled.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"

#include <string>
#include <vector>

// What the framework's file chooser asks for: existing items of the given
// file types (empty for any), folders too when allowFolders, several when
// allowMultiple. Texts are Mac Roman, empty for the defaults; startFolder is
// a path (empty for the default).
struct FileChooserRequest {
    std::string clientName;
    std::string title;
    std::string message;
    std::vector<OSType> types;
    bool allowFolders = false;
    bool allowMultiple = false;
    std::string startFolder;
    bool selectStart = false;   // the start folder itself is proposed
};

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
    // The chooser: false when the person cancelled; else outItems holds what
    // was chosen (at least one item).
    virtual bool AskChooseItems(const FileChooserRequest& request, std::vector<FSSpec>& outItems);
};
using FileDialogService = ServiceSlot<IFileDialogService>;

// The name filters an open dialog offers for file types ("Label (*.a *.b)",
// the first one shown): the types' own suffixes, then all files. Empty (any
// file, no filter) when a type has no known suffixes or there are no types:
// a filter must never hide a file the caller would take.
std::vector<std::string> FileDialogNameFilters(const std::vector<OSType>& types);
