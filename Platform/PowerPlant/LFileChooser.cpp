/*
 * Gathers the stored options and start folder into one request, hands it to the file dialogs
 * service and keeps the reply in mChosen, where the caller reads it by index. The ask methods all
 * go through RunChooser and differ in the types and flags they pass. The save side keeps its own
 * single spec and adds a check against files in use.
 */
#include "Platform/PowerPlant/LFileChooser.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "Platform/Toolbox/MacErrors.h"

void LFileChooser::SetDefaultLocation(const FSSpec& inLocation, bool inSelect)
{
    mDefaultLocation = FSSpecPath(inLocation);
    mSelectDefault = inSelect;
}

bool LFileChooser::RunChooser(const std::vector<OSType>& inTypes, bool inAllowFolders, bool inAllowMultiple)
{
    FileChooserRequest request;
    request.clientName = mOptions.clientName;
    request.title = mOptions.windowTitle;
    request.message = mOptions.message;
    request.types = inTypes;
    request.allowFolders = inAllowFolders;
    request.allowMultiple = inAllowMultiple;
    request.startFolder = mDefaultLocation;
    // Without a start folder there is nothing to propose, so the flag counts just when a path is
    // set.
    request.selectStart = !mDefaultLocation.empty() && mSelectDefault;
    mChosen.clear();
    // A failed ask may have left items behind; clearing them keeps IsValid false after a cancel.
    if (!FileDialogService::Get().AskChooseItems(request, mChosen)) mChosen.clear();
    if (!inAllowMultiple && mChosen.size() > 1) mChosen.resize(1);
    return IsValid();
}

bool LFileChooser::AskOpenFile(const LFileTypeList& inTypes)
{
    return RunChooser(inTypes.Types(), false, mOptions.allowMultipleFiles);
}

bool LFileChooser::AskChooseOneFile(const LFileTypeList& inTypes, FSSpec& outSpec)
{
    if (!RunChooser(inTypes.Types(), false, false)) return false;
    // RunChooser returned true, so mChosen holds at least one item and front() is valid.
    outSpec = mChosen.front();
    return true;
}

bool LFileChooser::AskChooseFolder(FSSpec& outFolder)
{
    if (!RunChooser({}, true, false)) return false;
    outFolder = mChosen.front();
    return true;
}

void LFileChooser::GetFileSpec(SInt32 inIndex, FSSpec& outSpec) const
{
    if (inIndex < 1 || inIndex > GetNumberOfFiles()) Throw_(paramErr);
    outSpec = mChosen[static_cast<size_t>(inIndex - 1)];
}

bool LFileDesignator::AskDesignateFile(const std::string& inDefaultName)
{
    // Reset first, so a cancelled ask does not keep the answer of an earlier one.
    mReplacing = false;
    if (!FileDialogService::Get().AskSaveFileReplacing(inDefaultName, mSpec, mReplacing)) return false;
    // The file designated is written next: one an open document holds is
    // refused here, as a cancel the person has been told about.
    return !RefuseFileInUse(mSpec);
}
