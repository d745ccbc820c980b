#include "Platform/Framework/UFileDialogService.h"

namespace {

// Without a screen nobody can choose a file: the dialog is cancelled.
class HeadlessFileDialog : public IFileDialogService {
public:
    bool AskSaveFile(const std::string&, FSSpec&) override { return false; }
};

}  // namespace

bool IFileDialogService::AskChooseItems(const FileChooserRequest& request, std::vector<FSSpec>& outItems)
{
    // Without a chooser of its own a service offers what it has: one file,
    // or one folder when only folders make sense.
    FSSpec chosen;
    const bool ok = request.allowFolders && request.types.empty() && !request.allowMultiple
                        ? AskChooseFolder(request.title, request.message, chosen)
                        : AskOpenFile(request.title, request.message, request.types, chosen);
    if (!ok) return false;
    outItems.assign(1, chosen);
    return true;
}

template <>
IFileDialogService& ServiceSlot<IFileDialogService>::Default()
{
    static HeadlessFileDialog sDefault;
    return sDefault;
}
