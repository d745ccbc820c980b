#pragma once
// The window of the concatenation dialog and the service that shows it.
#include "SClass/Dialogs/FStDialogEditor.h"
#include "Source/Data/Sample/FConcatenator.h"

class LEditField;
class LPane;
class SPopupMenu;

constexpr ResIDT kConcatenationDialogLayout = 280;

class FConcatenatorDialog : public FStDialogEditor {
public:
    // samples and nodes: one population node per sample (not owned).
    FConcatenatorDialog(FWorkspace* workspace, TSArray<FSample*>& samples, TSArray<FAnalysisNode*>& nodes);

    // Starts from settings (the remembered choices) and leaves the choices
    // in them, whether confirmed or cancelled; true for 'Conc'.
    bool DlogLoop(ConcatenationSettings& settings);
    // The picker over a copy of the samples, so the inputs keep their order.
    void GetKeywords();
    void SetKeyListInfo();

    SInt32 MinimumEvents() const { return fMinimumEvents; }
    // Messages the controls queued are handed out before new events are
    // waited for, so every change is shown before the next one.
    MessageT DoDialog() override;

private:
    void SetUp(const ConcatenationSettings& settings);
    void FillBatchKeywordMenu();
    void CountKeywordValues();
    bool ControlOn(PaneIDT id) const;
    SInt32 BatchSize() const;
    // The text of the chosen batch keyword item; empty for "Select..." or
    // a separator.
    SString ChosenBatchKeyword() const;
    void UpdatePanes();
    void SaveSettings(ConcatenationSettings& settings) const;

    FWorkspace* fWorkspace;
    TSArray<FSample*>& fSamples;
    TSArray<FAnalysisNode*>& fNodes;
    SStringArray fKeywords;
    SInt32 fMinimumEvents = 0;
    SInt32 fTotalEvents = 0;
    bool fSomeUncounted = false;
    bool fSomeWithoutGate = false;
    SInt32 fKeywordValueCount = 0;
    SInt32 fShownValue = -1;
    LEditField* fEventsField = nullptr;
    LEditField* fBatchField = nullptr;
    LEditField* fPrefixField = nullptr;
    SPopupMenu* fBatchKeywordMenu = nullptr;
};

// Shows dialog 280; the folder for batches comes from the file dialogs.
class ConcatenationWindowService : public IConcatenationDialogService {
public:
    bool RunConcatenationDialog(FWorkspace* workspace, TSArray<FSample*>& samples, TSArray<FAnalysisNode*>& nodes,
                                ConcatenationSettings& settings) override;
    bool ChooseFolder(FSSpec& folder) override;
};

void InstallConcatenationWindowService();
