#pragma once
// The display options of every item selected on a layout page at once:
// graphs, their annotations, legends and statistic tables, text boxes,
// lines and grids. Each control stands for one numbered display attribute;
// it opens on the value all selected items share, mixed when they differ,
// disabled when none has the attribute, and only controls set to a definite
// value are written, to every selected item that has the attribute. The
// dialog runs one queued task per pass so graphs go on drawing behind it.
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/Strings/SString.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include <set>
#include <vector>

class LControl;
class LEditField;
class LPane;
class LView;
class LWindow;
class SCheckBox;
class SPopUpColorPalette;
class SPopupMenu;

class MultiItemInfoDlog : public StDialogHandler {
public:
    static constexpr ResIDT kMultiItemInfoLayout = 4501;
    static constexpr SInt16 kMultiItemHelpPage = 47;
    static constexpr SInt16 kUniformOverlaysConfirm = 36;
    static constexpr const char* kHeteroString = "-";
    static constexpr const char* kDontChange = "Don't change";

    explicit MultiItemInfoDlog(FLayoutView* view);
    ~MultiItemInfoDlog() override;
    MultiItemInfoDlog(const MultiItemInfoDlog&) = delete;
    MultiItemInfoDlog& operator=(const MultiItemInfoDlog&) = delete;

    // Runs the dialog; true when it ended by OK (after writing), false after Cancel.
    bool DoDlog();
    void ListenToMessage(MessageT message, void* parameter) override;

    // ---- showing one attribute
    void SetAttributeCheckBox(ObAttribute attribute, SCheckBox* box);
    void SetAttributeEditField(ObAttribute attribute, LEditField* field, bool real);
    void SetAttributeRGBColor(ObAttribute attribute, SPopUpColorPalette* palette);
    void SetAttributeString(ObAttribute attribute, LEditField* field);
    void SetAttributeMenu(SPopupMenu* menu, ObAttributeState state, long item);
    void SetAttributeMenu(SPopupMenu* menu, ObAttributeState state, SString& text, bool beforeColon);

    // ---- writing one control
    void SetBoolean(LControl* control, ObAttribute attribute);
    void SetLong(LEditField* field, ObAttribute attribute);
    void SetFloat(LEditField* field, ObAttribute attribute);
    void SetColorF(SPopUpColorPalette* palette, ObAttribute attribute);
    void SetString(LEditField* field, ObAttribute attribute);

    // ---- enabling
    void EnableIfApplicable(LPane* pane);
    void EnDis(LControl* control, LPane* pane);
    void EnDisE(LControl* control, LPane* pane);
    void DisEnE(LControl* control, LPane* pane);
    void DisEnE2(LControl* control, LPane* pane);
    void EnDisT(SInt32 type, bool supported, LPane* pane);

    void SetLegendsUniform();
    void AdjustDotDisplay();
    void EnableFields();
    void GetPanes(LWindow* window);
    void Init();
    void Extract();

    LWindow* GetWindow() const { return GetDialog(); }
    bool IsNotApplicable(const LPane* pane) const;
    // Fields whose text did not read as a number at the last write.
    const std::set<LEditField*>& BadNumberFields() const { return fBadNumbers; }

    // One menu of the dialog and its attribute.
    struct MenuPane;

private:

    void NotApplicable(LPane* pane);
    // The menu's own item k is item k + 1 after "Don't change".
    void ShowMenuAttribute(const MenuPane& entry);
    void GiveMenuAttribute(const MenuPane& entry);
    // The number in a field; false (and the field marked) when its text is
    // not one, or empty.
    bool ReadNumber(LEditField* field, double& value);
    void MarkBadNumber(LEditField* field);
    void SetRadio(PaneIDT chosen);

    FLayoutView* fView = nullptr;
    std::vector<LPane*> fNotApplicable;
    bool fApply = false;
    bool fDone = false;
    bool fAdjustingRadios = false;
    MessageT fHeard = msg_Nothing;
    SInt16 fLastGraphType = -1;
    SInt32 fSavedSmooth = 0, fSavedHighRes = 0, fSavedOutlier = 0, fSavedLevels = 0;
    std::set<LEditField*> fBadNumbers;

    std::vector<SCheckBox*> fChecks;        // in the order of the check-box table
    std::vector<LEditField*> fFields;       // number fields
    std::vector<SPopUpColorPalette*> fColors;
    std::vector<LEditField*> fTexts;
    std::vector<SPopupMenu*> fMenus;
    SCheckBox* fGraphTextSource = nullptr;  // 'FPrf'
    LEditField* fDotsToDisplay = nullptr;   // 'Disp'
    LControl* fDotsNumb = nullptr;
    LControl* fDotsPerc = nullptr;
    LControl* fDotsPref = nullptr;
    LView* fDotLimit = nullptr;             // 'EvLm'
    SPopupMenu* fKeyMenu = nullptr;
    LPane* fApplyButton = nullptr;
    LView* fOffsetBox = nullptr;
    LView* fGraphFonts = nullptr;
};
