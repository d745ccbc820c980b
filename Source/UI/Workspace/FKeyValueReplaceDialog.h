#pragma once
// Editing keyword values of the current group's samples in bulk: one search
// and replace built from the fields, or a command file of Search, Define,
// Copy, Merge, Concatenate and Join commands.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "Source/Documents/Workspace/FKeywordCommands.h"

class FSample;
class FWorkspace;
class LControl;
class LPane;
class LWindow;
class SPopupMenu;

constexpr ResIDT kKeyValueReplaceDialogID = 1011;

class FKeyValueReplaceDialog : public StDialogHandler, private MenuValueProvider {
public:
    // Shows the dialog and runs it until it ends.
    explicit FKeyValueReplaceDialog(FWorkspace* workspace);
    ~FKeyValueReplaceDialog() override;

    // The commands become one Search row from the fields.
    void BuildCommands();
    // Asks for a command file and checks it; false when cancelled or when a
    // row is faulty (named in notification 99).
    bool ReadCommandsFromFile();
    // The commands on every sample of the current group, then a new sort.
    void ExecuteCommands();
    static bool MatchSearchOperator(const SString& value, const SString& searchOperator, const SString& searchText);
    // Search row (0-based) of the commands on one keyword of one sample.
    void DoKeywordReplace(FSample* sample, const SString& keyword, SInt32 row);
    void AdjustFields();

    const FKeywordCommands& GetCommands() const { return fCommands; }

private:
    // The auto-enter menu: the values the chosen keyword has among the
    // workspace's samples.
    void LoadMenuItems(SMenuUtility* menu) override;
    void FillKeywordMenu();
    bool KeywordChosen() const;
    void Run();

    FKeywordCommands fCommands;
    FWorkspace* fWorkspace;
    LWindow* fWindow;
    SPopupMenu* fKeywords = nullptr;
    SPopupMenu* fSearchOperator = nullptr;
    SPopupMenu* fReplaceOperator = nullptr;
    SPopupMenu* fAutoEnter = nullptr;
    LPane* fSearchField = nullptr;
    LPane* fReplaceField = nullptr;
    LControl* fReplace = nullptr;
    LControl* fKeepOpen = nullptr;
};

// The workspace's keyword search-and-replace command: runs the dialog over
// the workspace (nothing without one).
void RunKeyValueReplaceDialog(FWorkspace* workspace);
