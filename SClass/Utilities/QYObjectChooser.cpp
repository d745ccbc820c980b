/*
 * Asks the user for files through the inherited chooser, after copying the caller's texts into its
 * options. Both questions go through ApplyChooserTexts and then RunChooser and share mOptions, so
 * a text given once stays in force when a later call passes a blank one. Likewise, the one-file
 * question leaves multiple choice switched off for a later AskChooseFileOrFolder.
 */
#include "SClass/Utilities/QYObjectChooser.h"

#include "SClass/Strings/SString.h"

namespace {
// The text (at most 255 characters) unless it is blank.
void ChooserTextUnlessBlank(const SString& inText, std::string& ioOption)
{
    std::string text(inText.Data(), static_cast<size_t>(inText.Length()));
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    if (text.size() > 255) text.resize(255);
    ioOption = text;
}
}  // namespace

void QYObjectChooser::ApplyChooserTexts(const SString& inClientName, const SString& inWindowTitle,
                                        const SString& inMessage)
{
    ChooserTextUnlessBlank(inClientName, mOptions.clientName);
    ChooserTextUnlessBlank(inWindowTitle, mOptions.windowTitle);
    ChooserTextUnlessBlank(inMessage, mOptions.message);
}

bool QYObjectChooser::AskChooseOneFile(const LFileTypeList& inTypes, FSSpec& outSpec, const SString& inClientName,
                                       const SString& inWindowTitle, const SString& inMessage)
{
    mOptions.allowMultipleFiles = false;
    ApplyChooserTexts(inClientName, inWindowTitle, inMessage);
    if (!RunChooser(inTypes.Types(), false, false)) return false;
    // Reached only on success: after a false return outSpec keeps the caller's value.
    outSpec = mChosen.front();
    return true;
}

bool QYObjectChooser::AskChooseFileOrFolder(const SString& inClientName, const SString& inWindowTitle,
                                            const SString& inMessage)
{
    ApplyChooserTexts(inClientName, inWindowTitle, inMessage);
    return RunChooser({}, true, mOptions.allowMultipleFiles);
}
