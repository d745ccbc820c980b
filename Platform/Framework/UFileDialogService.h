#pragma once
// The file dialogs: the save dialog for a new file (the person picks a
// folder and a name; the answer replaces an existing file when the person
// agreed to that), the open dialog for an existing file and the folder
// chooser. The GUI installs the Qt dialogs; without a screen every dialog is
// cancelled.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"

#include <cstddef>
#include <functional>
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

// A save dialog that offers several kinds of file: the name filters
// ("Label (*.a *.b)"), the one shown first (and, after the dialog, the one
// the person left chosen), and two rules over the file's leaf name (UTF-8):
// nameForFilter gives the name shown when the person picks another filter,
// finishName the name saved under, before the dialog asks about replacing it.
struct SaveFileRequest {
    std::string defaultName;   // Mac Roman
    std::vector<std::string> nameFilters;
    std::size_t selectedFilter = 0;
    std::function<std::string(const std::string& leaf, std::size_t filter)> nameForFilter;
    std::function<std::string(const std::string& leaf, std::size_t filter)> finishName;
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
    // The save dialog with a choice of file kinds; as AskSaveFileReplacing.
    // Without a dialog of its own a service asks AskSaveFileReplacing and
    // applies finishName to the answer with the filter proposed.
    virtual bool AskSaveFileAs(SaveFileRequest& request, FSSpec& outSpec, bool& outReplacing);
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
