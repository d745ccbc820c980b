#pragma once
// The transformation table window: the biexponential transform (width basis,
// positive decades, extra negative decades) of every compensated parameter
// of one sample, edited for one or several rows at once, copied and pasted
// between samples, saved as the workspace's defaults and applied, which
// makes new tables and recompensates the samples of the sample's matrix.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/TextClasses/SSmartEditor.h"
#include "Source/Data/Platforms/DerivedParameters/UParameterDialogs.h"

class EditRowTableView;
class FSample;
class FWorkspace;
class LPane;
class LView;
class LWindow;
class SSmartEditField;

constexpr ResIDT kTransformTableLayout = 177;
constexpr SInt16 kTransformTableHelpPage = 78;
constexpr SInt16 kTransformValuesMissingNotice = 198;

// The table's columns.
enum : SInt32 { kTTabName = 0, kTTabWidth = 1, kTTabDecades = 2, kTTabExtra = 3 };

class ReTransformer : public StDialogHandler, public SSmartEditor {
public:
    ReTransformer(FWorkspace* workspace, FSample* sample);
    ~ReTransformer() override;
    ReTransformer(const ReTransformer&) = delete;
    ReTransformer& operator=(const ReTransformer&) = delete;

    // Shows the window and handles events until it is closed (answers
    // msg_Nothing); one event each is StDialogHandler::DoDialog.
    MessageT DoDialog() override;
    void DisplayWindow();
    void FillTable();
    // One queued task, then one event.
    void DoEvents();

    void ListenToMessage(MessageT message, void* param) override;
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    Boolean AllowSubRemoval(LCommander* sub) override;
    void GetMenuStrings(long field, SStringArray& outValues) override;

    void CopyValuesToTable();
    void ImplementChangedTable();

    // The text a field shows for what was typed or chosen: the " Default:"
    // label dropped, the number held within the field's bounds (a text that
    // is no number reads as 0). A blank text stays blank.
    static SString BoundedFieldText(long field, const SString& text);
    // Whether the clipboard holds a copied transformation table.
    static bool ClipboardHoldsTable();

    EditRowTableView* GetTable() const { return fTable; }
    LWindow* GetWindow() const { return fWindow; }
    bool IsDone() const { return fDone; }
    bool IsChanged() const { return fChanged; }
    // Lets a test run again as a new program would (notice 198 once a run).
    static void ResetNoticeShown();

private:
    void UpdateButtons();
    void PasteTable();
    void CopyTable();
    void SaveDefaults();
    void ShowSelectedRow();
    SSmartEditField* FieldFor(long field) const;

    LWindow* fWindow = nullptr;
    EditRowTableView* fTable = nullptr;
    FWorkspace* fWorkspace = nullptr;
    FSample* fCurrentSample = nullptr;
    SSmartEditField* fTWidth = nullptr;
    SSmartEditField* fTPosDec = nullptr;
    SSmartEditField* fTExtraDec = nullptr;
    LView* fControlView = nullptr;
    LPane* fApply = nullptr;
    LPane* fSave = nullptr;
    LPane* fPaste = nullptr;
    bool fDone = false;
    bool fChanged = false;
    SInt32 fMessagesHandled = 0;
};

// The parameter dialogs with this window as the transform editor; the
// derive-parameters dialog goes to the service installed before.
class TransformTableDialogs : public IParameterDialogs {
public:
    explicit TransformTableDialogs(IParameterDialogs* others) : fOthers(others) {}
    bool IsAvailable(Feature feature) override;
    void RunDeriveParameters(FWorkspace* workspace, FAnalysisNode* node) override;
    void RunTransformEditor(FWorkspace* workspace, FSample* sample) override;

private:
    IParameterDialogs* fOthers;
};

// Installs TransformTableDialogs over the service in place (once).
void InstallTransformTableWindow();
