#pragma once
// The settings of a batch before it runs: the output's name, the group, the
// kind of output (a new layout, the batch output window, HTML pages, a movie
// or printing) and the page geometry: panels per page, columns or rows,
// filled across or down, and for printing the print arrangement. It shows
// how many pages the batch makes and refuses a combined layout too large to
// be made. On OK the caller takes the settings into the layout's record
// (Extract).
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"

class FGroup;
class FLayoutEditor;
class FLayoutView;
class FWorkspace;
class LCaption;
class LControl;
class LEditField;
class LPane;
class LRadioGroup;
class LView;
class PicList;
class SPopupMenu;

class FBatchOptionDlog : public StDialogHandler {
public:
    static constexpr ResIDT kBatchOptionsLayout = 5011;
    static constexpr SInt16 kBatchHelpPage = 50;
    static constexpr SInt16 kTooLargeNotice = 98;
    // A combined layout must stay below this many points either way.
    static constexpr SInt32 kLargestCombinedLayout = 32000;

    FBatchOptionDlog(FLayoutEditor* editor, FLayoutView* view, const SString& name, LayoutInfoRec* record,
                     SInt32 valueCount, SDimension32 pageSize, PicList* pictures);
    ~FBatchOptionDlog() override;
    FBatchOptionDlog(const FBatchOptionDlog&) = delete;
    FBatchOptionDlog& operator=(const FBatchOptionDlog&) = delete;

    // Until 'DoIt' (true) or 'Canc' (false).
    virtual bool DlogLoop();
    // The dialog's settings into record; nothing without a dialog window.
    void Extract(LayoutInfoRec* record);
    // Lays the dialog out for the chosen output kind, recounts the values
    // of the chosen group and the pages, and enables 'DoIt'.
    void EnableButtons();
    // With silent, computes the arrangement without showing its dialog.
    void CustomPrintArrangement(bool silent);
    // Shows or hides the additional options as the triangle says, growing
    // or shrinking the window by their height.
    void HandleDisclosure();

    // The working record, the value count and the pages shown (tests).
    const LayoutInfoRec& WorkingRecord() const { return fRecord; }
    SInt32 ValueCount() const { return fValueCount; }
    SInt32 TilesPerPage() const { return fTilesPerPage; }
    bool ArrangementSet() const { return fArrangementSet; }
    // The disclosure state every dialog starts from.
    static bool AdditionalOptionsShown() { return sTriState; }
    static void ResetAdditionalOptions() { sTriState = false; }

private:
    void Init(const SString& name, const LayoutInfoRec& record);
    template <class T>
    T* RequiredPane(PaneIDT id, const char* member);
    OSType ChosenKind() const;
    FGroup* ChosenGroup(SString& groupName) const;
    SInt32 PanelsPerPage() const;
    SInt32 FieldNumber(LEditField* field) const;
    void SetFieldNumber(LEditField* field, SInt32 n);
    FWorkspace* GetWorkspace() const;

    LayoutInfoRec fRecord{};
    FLayoutEditor* fParent = nullptr;
    FLayoutView* fLayoutView = nullptr;
    SInt32 fValueCount = 0;
    SDimension32 fPageSize{0, 0};
    SInt32 fTilesPerPage = 1;
    PicList* fPicList = nullptr;
    bool fArrangementSet = false;
    bool fSizeWarned = false;
    bool fConfirmed = false;
    bool fAdditionalLaidOut = true;   // the window's layout has them shown
    SInt32 fShownPages = -1;

    LEditField* fName = nullptr;
    LCaption* fNameCaption = nullptr;
    LRadioGroup* fGroupRadioGroup = nullptr;
    SPopupMenu* fGroupPopup = nullptr;
    LControl* fCreateButton = nullptr;
    LCaption* fTotalPages = nullptr;
    LRadioGroup* fTypeGroup = nullptr;
    LEditField* fCols = nullptr;
    LEditField* fPanelsPerPage = nullptr;
    LView* fPrintOpts = nullptr;
    LView* fPrintNonMultOpts = nullptr;
    LView* fMovieOpts = nullptr;
    LView* fHTMLOpts = nullptr;
    LView* fGeomOpts = nullptr;
    LView* fAdditionalOptions = nullptr;
    LControl* fDiscAddl = nullptr;
    LRadioGroup* fUnitGroup = nullptr;
    LControl* fOrder = nullptr;
    LControl* fDontShow = nullptr;
    LControl* fSaveSettings = nullptr;
    LControl* fMultiPageTiles = nullptr;

    static bool sTriState;
    static OSType sOldType;
};
