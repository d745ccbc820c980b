#pragma once
// The sample-validity platform: the workspace's window that lists the
// samples checked (Source/Data/Sample/FSampleValidityCheck.h),
// their reports and the settings of the checks.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

class FOverlayNode;
class FSample;
class FWorkspace;
class TwistWidget;
class LCheckBox;
class LControl;
class LPane;
class LTextEditView;
class LWindow;
class ListTableView;
class SDecimalNumberField;
class SPopupMenu;

constexpr ResIDT kSampleValidityWindowID = 250;
constexpr SInt16 kSampleValidityHelpPage = 75;

class FSampleValidity : public LCommander, public LListener {
public:
    // Made only by FWorkspace::MakeSampleValidity.
    explicit FSampleValidity(FWorkspace* workspace);
    ~FSampleValidity() override;
    FSampleValidity(const FSampleValidity&) = delete;
    FSampleValidity& operator=(const FSampleValidity&) = delete;

    // ---- the reports (main thread) ----
    // A non-empty report makes the platform when needed; an empty one only
    // tells an existing platform.
    static void AddToSampleValidityReport(FSample* sample, SString& text, SStringTable& details);
    static void AddToList(FSample* sample);
    // The workspace's 'SVal': the pane's selected samples (the groups pane:
    // the current group's) go on the list; without a pane the platform, if
    // any, comes to the front.
    static void CheckSampleValidity(FWorkspace* workspace, TwistWidget* pane);

    // ---- the window ----
    void SetWindowName(SString& name);
    void BringToFront();
    void AdjustView();
    void FixSampleList();
    void SelectionChanged();
    void ParameterChange();
    void SaveValuesToPreferences();
    void AddSampleToList(FSample* sample);
    void AddToReport(FSample* sample, SString& text, SStringTable& details);

    Boolean AllowSubRemoval(LCommander* inSub) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    // 'Open': the row's sample as every parameter against time (or event
    // number) in a new "Validation Graphs" overlay under its node.
    FOverlayNode* OpenValidationGraphs(SInt32 row);

    LWindow* GetWindow() const { return fWindow; }
    ListTableView* GetSampleList() const { return fSampleList; }
    const SStringTable& GetReportTable() const { return fReportTable; }
    LTextEditView* GetReportView() const { return fReport; }
    LTextEditView* GetExcludedView() const { return fBannedParms; }

private:
    bool HasWindow(LWindow* window) const;
    // The workspace's platform with its window, made when asked; one whose
    // window went elsewhere is dropped first.
    static FSampleValidity* LivePlatform(FWorkspace* workspace, bool make);
    LPane* FindValidityPane(PaneIDT id, const char* role) const;
    SInt32 FindRowOfSample(FSample* sample) const;
    FSample* SampleOfRow(SInt32 row) const;
    void VerifyRows(bool selectedOnly);
    void CopySummary();
    void CopyDetails();
    void AddExcludedFromMenu();
    void FillParameterMenu();
    void Redraw();
    void ShowReportRow(FSample* sample, SString& text);
    // The row's sample as event number against time.
    void OpenTimeGraph(SInt32 row);

    LWindow* fWindow = nullptr;
    FWorkspace* fWorkspace = nullptr;
    SStringTable fReportTable;
    bool fNamed = false;
    bool fHeadless = false;   // no window could be made
    ListTableView* fSampleList = nullptr;
    LTextEditView* fReport = nullptr;
    LTextEditView* fBannedParms = nullptr;
    LControl* fAutoCheck = nullptr;
    LControl* fCheckKin = nullptr;
    LControl* fCheckTrend = nullptr;
    LControl* fCheckRate = nullptr;
    LControl* fTrendScatter = nullptr;
    SDecimalNumberField* fKinSD = nullptr;
    SDecimalNumberField* fTrendVal = nullptr;
    SDecimalNumberField* fRateVal = nullptr;
    SDecimalNumberField* fMinEvNum = nullptr;
    SPopupMenu* fParmMenu = nullptr;
    LControl* fCheckNow = nullptr;
    LControl* fOpenPlots = nullptr;
    LControl* fCopyReport = nullptr;
};

// The checks' reports go to the workspace's platform (SampleValidityReports).
void InstallSampleValidityReports();
