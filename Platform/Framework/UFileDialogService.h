#pragma once
// The save dialog for a new file: the person picks a folder and a name. The
// answer replaces an existing file when the person agreed to that.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"

class IFileDialogService {
public:
    virtual ~IFileDialogService() = default;
    // defaultName is Mac Roman. False when the person cancelled.
    virtual bool AskSaveFile(const std::string& defaultName, FSSpec& outSpec) = 0;
};
using FileDialogService = ServiceSlot<IFileDialogService>;
