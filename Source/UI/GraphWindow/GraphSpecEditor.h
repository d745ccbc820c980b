#pragma once
// GraphSpecEditor binds the graph-option controls of a host view to a graph
// specification: it finds them by pane ID, fills them from a specification,
// keeps them consistent while the person edits (graph type against the
// Y-parameter menu, the options a type supports, the Y range and the dot
// count) and writes them back on request. It has no window of its own; each
// host decides which of the controls its view holds.
//
// Controls: 'Grf1' graph type (required, eight items), 'GLev' contour levels
// (required; items 10, 20, 50, 50 logarithmic), 'GSmo', 'GOut', 'GRes' the
// option boxes (required), and the optional 'XPar', 'YPar', '1DGr' (with
// 'Auto', 'FixS', 'AChk', 'MinS', 'MaxS', 'Limt'), 'Lbls', 'XLab', 'YLab',
// 'GFor', 'GBck' and the event-limit set 'EvLm', 'Disp', 'Numb', '%Dot',
// 'Pref'.
//
// A second, compact form serves hosts that show only a six-item type menu
// 'GTyp' and a numeric levels field 'GLev' (the preferences dialog); it
// carries the flags unchanged.
#include "Platform/PowerPlant/PP_Types.h"

#include <memory>
#include <string>

class FSample;
class GenericPreferences;
class GraphSpec;
class LControl;
class LEditField;
class LPane;
class LRadioGroup;
class LTextGroupBox;
class LView;
class LWindow;
class SPopUpPalette;
class SPopupMenu;

class GraphSpecEditor {
public:
    // Finds the controls in inHost and shows inSpec in them. A missing
    // required control, or no specification, is an internal error.
    GraphSpecEditor(GraphSpec* inSpec, LWindow* inHost);
    ~GraphSpecEditor();
    GraphSpecEditor(const GraphSpecEditor&) = delete;
    GraphSpecEditor& operator=(const GraphSpecEditor&) = delete;

    void SetNewGSpec(GraphSpec* inSpec);
    // Makes the controls consistent after a change (inSample may be null).
    void AdjustFields(FSample* inSample);
    // Writes the controls into ioSpec. Of the flags only outliers, smoothing
    // and high resolution change; the others are the specification's own.
    void GetCurrentFields(GraphSpec* ioSpec, FSample* inSample);
    void SetYRange(float inMin, float inMax);
    bool CurrentlyOneDimensional();
    // The type of the type menu; undefined (5520) without one.
    UInt32 GetType() const;
    // The levels of the levels menu's item; 0 without one.
    SInt32 GetLevels() const;
    void GetYAxisRange(float& outMin, float& outMax, bool& outAuto) const;
    // Stores the dot count; true when it changed.
    bool GetDotDisplayFromControls(GraphSpec* ioSpec);
    void SetDimensionOptions(long inDimensions);
    void SetKineticsOptions();

    // The type menu: the 1-based item of a type (1 when it has none), and
    // the type of an item (limited to 1..8 first).
    static SInt32 CmdToGraphMenuItem(long inType);
    static UInt32 GraphMenuItemToCmd(long inItem);
    static void GetDefaultGraphOptions(unsigned long inType, unsigned char& outSmoothing, unsigned char& outOutliers,
                                       unsigned char& outHighRes, long& outLevels);
    static constexpr SInt32 kGraphMenuItems = 8;

    // ---- the compact form (preferences dialog)
    // Shows inSpec's type and levels in inWindow's 'GTyp' and 'GLev'.
    GraphSpecEditor(const GraphSpec& inSpec, LView* inWindow);
    // The levels field is only open for the types that draw contours.
    void AdjustControls(bool inWithSample);
    // The controls into ioSpec: type, levels, and the flags it was built with.
    void GetCurrentFields(GraphSpec& ioSpec) const;
    // Compact type menu: item (from 1) of a type, 0 when the menu lacks it.
    static SInt32 TypeToMenuItem(UInt32 inType);
    static UInt32 MenuItemToType(SInt32 inItem);

private:
    // One pass of AdjustFields; true when it changed a menu to match the other.
    bool AdjustFieldsOnce(FSample* inSample);
    void SetOptionBoxes(UInt32 inType);
    static void SetCheck(LControl* inBox, bool inOn);
    static bool IsOn(const LControl* inBox);

    bool fKinetics = false;
    SPopupMenu* fGraph = nullptr;
    SPopupMenu* fLevels = nullptr;
    SPopupMenu* fXParm = nullptr;
    SPopupMenu* fYParm = nullptr;
    LControl* fSmooth = nullptr;
    LControl* fOutliers = nullptr;
    LControl* fHighRes = nullptr;
    LTextGroupBox* f1DGroup = nullptr;
    LTextGroupBox* fLabelsGroup = nullptr;
    LControl* fAutoRadio = nullptr;
    // The third Y-range choice (a stored maximum of -1) has no control: while
    // neither radio nor the check box is on and the range texts are as shown,
    // the stored range is written back unchanged.
    bool fThirdRange = false;
    float fThirdMin = 0;
    std::string fThirdTexts[2];
    LControl* fFixedRadio = nullptr;
    std::unique_ptr<LRadioGroup> fRadioGroup;
    LEditField* fMinField = nullptr;
    LEditField* fMaxField = nullptr;
    LEditField* fXLabel = nullptr;
    LEditField* fYLabel = nullptr;
    LTextGroupBox* fLimitsGroup = nullptr;
    UInt32 fCurrentType = 0;
    SPopUpPalette* fForePalette = nullptr;
    SPopUpPalette* fBackPalette = nullptr;
    LControl* fAutoCheck = nullptr;
    LEditField* fDotCount = nullptr;
    LControl* fNumberRadio = nullptr;
    LControl* fPercentRadio = nullptr;
    LControl* fPrefRadio = nullptr;
    LPane* fEventLimit = nullptr;
    GenericPreferences* fPrefsSource = nullptr;

    // The compact form's state.
    bool fCompact = false;
    LView* fCompactWindow = nullptr;
    UInt32 fCompactType = 0;
    SInt32 fCompactItem = 0;
    UInt32 fCompactFlags = 0;
    SInt32 fCompactLevels = 0;
};

// Contour levels and the items of the levels menu: 10 is item 1, 50 item 3,
// -50 (logarithmic) item 4, any other count item 2; item 0 gives 0 levels.
SInt32 ContourLevelsToPopup(long inLevels);
SInt32 PopupToLevels(long inItem);
