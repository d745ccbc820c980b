#include "Platform/Framework/UFileDialogService.h"

namespace {

// Without a screen nobody can choose a file: the dialog is cancelled.
class HeadlessFileDialog : public IFileDialogService {
public:
    bool AskSaveFile(const std::string&, FSSpec&) override { return false; }
};

}  // namespace

bool IFileDialogService::AskSaveFileAs(SaveFileRequest& request, FSSpec& outSpec, bool& outReplacing)
{
    if (!AskSaveFileReplacing(request.defaultName, outSpec, outReplacing)) return false;
    if (!request.finishName) return true;
    const std::string leaf = FSSpecLeafName(outSpec);
    const std::string finished = request.finishName(leaf, request.selectedFilter);
    if (finished == leaf) return true;
    std::string path = FSSpecPath(outSpec);
    path.replace(path.size() - leaf.size(), leaf.size(), finished);
    const OSErr err = FSPathMakeFSSpec(path, &outSpec);
    // Another name is another file; the person agreed to replace none.
    outReplacing = false;
    return err == noErr || err == fnfErr;
}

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

std::vector<std::string> FileDialogNameFilters(const std::vector<OSType>& types)
{
    // Files carry no type codes here: the suffixes other programs give them
    // stand in for the code.
    std::vector<std::string> filters;
    for (const OSType type : types) {
        switch (type) {
            case 'PICT': filters.emplace_back("PICT pictures (*.pict *.pct *.pic)"); break;
            default: return {};
        }
    }
    if (!filters.empty()) filters.emplace_back("All files (*)");
    return filters;
}

template <>
IFileDialogService& ServiceSlot<IFileDialogService>::Default()
{
    static HeadlessFileDialog sDefault;
    return sDefault;
}
