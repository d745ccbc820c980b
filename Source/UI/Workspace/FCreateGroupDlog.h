#pragma once
// The group dialog (layout 137): a new group, or an existing one edited.
// Name, text colour and style, and the membership rules: up to four keyword
// rows or a criteria formula, staining panels, a reference group, live and
// synchronized gates. One group per selected panel can be made at once.
// The caller constructs it, runs DlogLoop and deletes it.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Groups/GroupCriteria.h"

class FGroup;
class FWorkspace;
class LCheckBox;
class LEditField;
class LPane;
class LStdRadioButton;
class LTextEditView;
class LWindow;
class SListBox;
class SListData;
class SPopUpPalette;
class SPopupMenu;

constexpr ResIDT kCreateGroupDialog = 137;
constexpr SInt16 kCreateGroupHelpPage = 9;
constexpr SInt16 kCreateGroupFunctionsHelpPage = 70;
constexpr SInt16 kConvertCriteriaConfirm = 50;
constexpr SInt16 kDropAnyKeywordCriterionConfirm = 51;
constexpr SInt16 kGroupMadeSound = 128;
// Swatch components at most this count as black for the plain-style notice.
constexpr UInt16 kGroupBlackComponentLimit = 1999;

class FCreateGroupDlog : public StDialogHandler, private MenuValueProvider {
public:
    static constexpr SInt32 kNCriteria = 4;
    static constexpr SInt32 kSections = 3;

    // group null: a new group.
    FCreateGroupDlog(FWorkspace* workspace, FGroup* group);
    ~FCreateGroupDlog() override;

    // Runs until the dialog closes; always true.
    virtual bool DlogLoop();
    void LoadMenuItems(SMenuUtility* menu) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    virtual void AdjustFields();
    virtual void DoIt();
    virtual void CreateMultiple();
    virtual void MakeAttributeListFromFields(GroupAttributes& attributes, bool withPanels);
    // 1-4 rows, or the formula section when negative.
    virtual void ShowHideCriteriaFields(long rows);
    // 'Tri1'-'Tri3': opens or closes that section as its triangle shows.
    virtual void ProcessDisclosureTriangle(long message);
    virtual void RememberDisclosureState();
    virtual void RestoreDisclosureState();
    virtual void ConvertToFormula();
    virtual void InsertKeyword();
    // 1-based row.
    virtual void ClearCriterion(long row);
    virtual void InsertFunction();
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    // For tests and the remembered state.
    static SInt32 GetRememberedRows() { return sNCriteria; }
    static bool GetRememberedKeepOpen() { return kKeepOpen; }
    static void ResetRememberedState();
    SInt32 GetShownRows() const { return fShownRows; }
    bool IsSectionOpen(SInt32 section) const;
    SListBox* GetPanelList() const { return fListBox; }

private:
    template <class T>
    T* Pane(PaneIDT id, const char* check);
    SPopupMenu* AutoEnterFor(SMenuUtility* menu, SInt32& row) const;
    SPopupMenu* AttributeFor(SMenuUtility* menu) const;
    void FillAttributeMenu(SPopupMenu* menu);
    void ChooseAutoEnterValue(SInt32 row);
    bool NameAcceptable(SString* hint) const;
    SString FormulaText() const;
    // Moves the window's panes from y downwards by dv, and grows the border
    // and the window with them.
    void ShiftPanesBelow(SInt32 y, SInt32 dv, const LPane* except);
    void SetSectionOpen(SInt32 section, bool open);
    void AddAttributes(FGroup* group, GroupAttributes& rules);
    void Finish();

    FWorkspace* fWorkspace = nullptr;
    FGroup* fGroup = nullptr;
    LWindow* fWindow = nullptr;
    bool fAllSamples = false;
    LEditField* fNamefld = nullptr;
    SPopUpPalette* fSwatch = nullptr;
    LPane* fStylePop = nullptr;
    LPane* fHint = nullptr;
    LPane* fChangeWarning = nullptr;
    LPane* fCreateButton = nullptr;
    LPane* fEditButton = nullptr;
    LPane* fDefaultButton = nullptr;
    LPane* fKeepWindow = nullptr;
    SListBox* fListBox = nullptr;
    SListData* fListData = nullptr;
    LPane* fCreateMultipleButton = nullptr;
    SPopupMenu* fAttribute[kNCriteria] = {};
    LPane* fComparator[kNCriteria] = {};
    LPane* fBoolean[kNCriteria] = {};   // [0] unused: row 1 has no connector
    LEditField* fFirstValue[kNCriteria] = {};
    SPopupMenu* fAutoEnter[kNCriteria] = {};
    LPane* fMoreButton = nullptr;
    LPane* fFewerButton = nullptr;
    LPane* fShowAllKeys = nullptr;
    LTextEditView* fEditView = nullptr;
    SPopupMenu* fFxnMenu = nullptr;
    SPopupMenu* fKeyMenu = nullptr;
    LPane* fAlgHelp = nullptr;
    SPopupMenu* fGroupMenu = nullptr;
    LPane* fAlsoGroup = nullptr;
    LPane* fOnlyGroup = nullptr;
    LPane* fLiveGroup = nullptr;
    LPane* fGateSynch = nullptr;
    LPane* fTriangle[kSections] = {};
    LPane* fBox[kSections] = {};
    LPane* fBorder = nullptr;
    bool fSectionOpen[kSections] = {true, true, true};   // as the layout is drawn
    SInt32 fShownRows = 1;   // as the layout is drawn
    UInt8 fStainMismatch = 1;
    bool fBlackWarned = false;
    SString fLastFormulaMessage;

    static SInt32 sNCriteria;
    static bool kKeepOpen;
    static bool kWildCardNotified;
};
