#pragma once
// The framework's file choosers over the file dialogs service: LFileChooser
// picks existing files (or folders), LFileDesignator names a file to save.
// The chosen items stay in the chooser for the caller to read.
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Toolbox/Files.h"

#include <string>
#include <vector>

// File types a chooser offers (empty: any).
class LFileTypeList {
public:
    LFileTypeList() = default;
    explicit LFileTypeList(OSType inType) : mTypes{inType} {}
    void AddType(OSType inType) { mTypes.push_back(inType); }
    const std::vector<OSType>& Types() const { return mTypes; }

private:
    std::vector<OSType> mTypes;
};

// The options the dialog is run with (Mac Roman; empty for the defaults).
struct LFileChooserOptions {
    bool allowMultipleFiles = true;
    std::string clientName;
    std::string windowTitle;
    std::string message;
};

class LFileChooser {
public:
    LFileChooser() = default;
    virtual ~LFileChooser() = default;

    LFileChooserOptions* GetDialogOptions() { return &mOptions; }
    // Where the dialog opens; with inSelect the location itself is proposed.
    void SetDefaultLocation(const FSSpec& inLocation, bool inSelect);
    bool HasDefaultLocation() const { return !mDefaultLocation.empty(); }

    // One or more files (as the options allow) of the given types.
    bool AskOpenFile(const LFileTypeList& inTypes);
    // One file; outSpec filled when one was chosen.
    bool AskChooseOneFile(const LFileTypeList& inTypes, FSSpec& outSpec);
    // One folder.
    bool AskChooseFolder(FSSpec& outFolder);

    // The reply: whether items were chosen, how many, each by 1-based index.
    bool IsValid() const { return !mChosen.empty(); }
    SInt32 GetNumberOfFiles() const { return static_cast<SInt32>(mChosen.size()); }
    void GetFileSpec(SInt32 inIndex, FSSpec& outSpec) const;

protected:
    // Runs the dialog with the options; the reply replaces the last one.
    bool RunChooser(const std::vector<OSType>& inTypes, bool inAllowFolders, bool inAllowMultiple);

    LFileChooserOptions mOptions;
    std::string mDefaultLocation;   // path, empty for none
    bool mSelectDefault = false;
    std::vector<FSSpec> mChosen;
};

class LFileDesignator {
public:
    // False when the person cancelled, or chose a file an open document
    // holds (RefuseFileInUse told why).
    bool AskDesignateFile(const std::string& inDefaultName);
    void GetFileSpec(FSSpec& outSpec) const { outSpec = mSpec; }
    // The file exists and the person agreed to replace it.
    bool IsReplacing() const { return mReplacing; }

private:
    FSSpec mSpec{};
    bool mReplacing = false;
};
