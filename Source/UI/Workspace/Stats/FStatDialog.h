#pragma once
// The statistics window: statistic kinds, a parameter (or all of a class),
// a percentile or an ancestor, and Add, which makes statistic nodes under
// the target or appends statistic columns to a list handed over by a
// layout. One window for the whole application; its target is static and
// follows the graph window in front or the workspace's selection.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LCommander.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/StatisticTypes.h"

class FAnalysisNode;
class FSample;
class FWorkspace;
class LCommander;
class LEditField;
class LPane;
class LWindow;
class SListBox;
class SListData;
class SMenuUtility;
class SPopupMenu;
class SStringArray;

constexpr ResIDT kStatsWindowLayout = 6000;
constexpr ResIDT kStatsColumnsWindowLayout = 6001;
constexpr MessageT kStatAddMessage = 'Add!';
constexpr MessageT kStatCloseMessage = 'Clos';
constexpr MessageT kStatHelpMessage = 'Help';
// Broadcast after columns were appended to a target list.
constexpr MessageT kStatColumnsAddedMessage = 'SAdd';
constexpr SInt16 kStatWindowHelpPage = 14;

extern const char* const kAllParameters;              // "Add for all parameters"
extern const char* const kAllFluorescenceParameters;  // "Add for all fluorescence parameters"
extern const char* const kAllCompensatedParameters;   // "Add for all compensated parameters"

// The dialog commands its window: keys the window leaves reach the dialog,
// and menu commands go on to the regular window in front.
class FStatDialog : public LListener,
                    public LCommander,
                    public LPeriodical,
                    public MenuValueProvider,
                    public LBroadcaster {
public:
    explicit FStatDialog(ResIDT resourceID);
    ~FStatDialog() override;

    // ---- the outside interface ----
    static void ShowStatsWindow(FWorkspace* ws, bool allowMultiple, bool modal);
    static void StatTarget(FAnalysisNode* node);
    static void StatTarget(FWorkspace* ws);
    static void ClearTarget(FAnalysisNode* node);
    static void ClearTarget(FWorkspace* ws);
    static void ClearTarget(SStringArray& columns);
    // The column-list use: a modal window whose Add appends columns.
    static FStatDialog* StatTarget(SStringArray& columns, FAnalysisNode* node, LCommander* super);
    static FStatDialog* GetStatsWindow() { return sStatsWindow; }
    // Deletes the window and the dialog at once (also one waiting to go);
    // never from inside one of the window's broadcasts.
    static void CloseStatsWindow();
    // Closing from a control's message: the window hides, the dialog stops
    // being the one, and both go at the next idle pass.
    void RequestClose();
    static SInt32 GetDefaultPercentile() { return sDefaultPercentile; }
    static void SetDefaultPercentile(SInt32 p) { sDefaultPercentile = p; }

    void ListenToMessage(MessageT message, void* param) override;
    void SpendTime(const EventRecord&) override;

    virtual void Select();
    virtual void SetNewTarget();
    virtual void SetAllowMultiple(bool allow) { fAllowMultiple = allow; }
    virtual void AddStat();
    virtual void AddAllSelectedStats(FAnalysisNode* node);
    virtual void AddAllSelectedStats(SStringArray* columns);
    virtual void AddStatToNode(EStatType kind, SString& text, FAnalysisNode* node);
    virtual void HiliteAddButton();
    virtual bool StatSelected(EStatType kind) const;
    virtual void ResetSelections(FAnalysisNode* node);
    // Keys of the column-list window: Return/Enter add, Escape and
    // Command-period close; answers whether the key was used.
    virtual bool HandleKeyPress(SInt16 character, EventModifiers modifiers = 0);
    Boolean HandleKeyPress(const EventRecord& event) override;
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    // The parameter and ancestor menus are filled just before they pop up.
    void LoadMenuItems(SMenuUtility* menu) override;

    LWindow* GetWindow() const { return fWindow; }
    SListBox* GetKindList() const { return fKindList; }
    SPopupMenu* GetParameterMenu() const { return fParameterMenu; }
    SPopupMenu* GetAncestorMenu() const { return fAncestorMenu; }
    LEditField* GetPercentileField() const { return fPercentile; }
    LPane* GetAddButton() const { return fAddButton; }
    // Selects the rows showing these kinds, and only those.
    void SelectKinds(std::initializer_list<EStatType> kinds);
    // The live targets: null when the workspace closed or the node left
    // its workspace's tree.
    static FWorkspace* TargetWorkspace();
    static FAnalysisNode* TargetNode();

private:
    // The regular window in front, other than this one's.
    LWindow* FrontRegularWindow() const;
    void SaveUndoSnapshot(FWorkspace* ws);
    void LoadParameterMenu();
    void LoadAncestorMenu();
    FAnalysisNode* ResetNode() const;
    FSample* SampleOf(FAnalysisNode* node) const;
    void StatPrefix(EStatType kind, SString& text);
    // The chosen parameters of the sample, as (name, stain); false when the
    // single chosen parameter is not in the sample.
    bool ChosenParameters(FSample* sample, EStatType kind, std::vector<std::pair<SString, SString>>& out);

    LWindow* fWindow = nullptr;
    LPane* fAddButton = nullptr;
    SPopupMenu* fAncestorMenu = nullptr;
    SPopupMenu* fParameterMenu = nullptr;
    SListBox* fKindList = nullptr;
    SListData* fKindRows = nullptr;
    LEditField* fPercentile = nullptr;
    LPane* fPercentileCaption = nullptr;
    LPane* fTargetCaption = nullptr;
    bool fAllowMultiple = true;
    bool fClosing = false;
    bool fDying = false;
    bool fWithChannelKinds = false;
    ResIDT fResourceID = kStatsWindowLayout;

    static FStatDialog* sStatsWindow;
    static FStatDialog* sClosingWindow;
    static bool sStatsIsModal;
    static FAnalysisNode* sTargettedNode;
    // The workspace the node target belongs to (compared, never used).
    static FWorkspace* sTargettedNodeWorkspace;
    static FWorkspace* sTargettedWorkspace;
    static SStringArray* sTargettedList;
    static SInt32 sDefaultPercentile;
};
