#pragma once
// The modal dialog that edits one preferences object through a full working
// copy; the edited object receives the copy only when OK is accepted.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <array>
#include <memory>
#include <vector>

class FWorkspace;
class GraphSpecEditor;
class LPane;

constexpr ResIDT kPreferencesDialogLayout = 751;

// The graphics-format menus: item (from 1) to file type and back; a type
// not in the menu gives item 1.
SInt32 GraphicsFormatToMenuIndex(OSType inType);
SInt32 WebGraphicsFormatToMenuIndex(OSType inType);
OSType MenuIndexToGraphicsFormat(SInt32 inItem);
OSType MenuIndexToWebGraphicsFormat(SInt32 inItem);

// The nine text styles the dialog edits, by index 0 to 8.
constexpr SInt32 kPrefsTextStyleCount = 9;

class QyntelPrefsDlog : public StDialogHandler, public MenuValueProvider {
public:
    // inLock: the edited object is not the application's preferences, so the
    // controls of what it does not define (and of application-wide values)
    // stay disabled. inPanel > 0 chooses the panel shown first.
    QyntelPrefsDlog(Preferences& inEdited, bool inLock, const SString& inTitle, SInt32 inPanel);
    ~QyntelPrefsDlog() override;

    // Runs until OK or Cancel; true after an accepted OK.
    bool DlogLoop();

    // Working copy to controls, controls to working copy.
    void SetControls();
    void Extract();

    void DisableUndefinedControls();
    void DisablePref(SInt32 inPaneID, UInt32 inPrefID);
    // Enables or disables inPane unless it is locked.
    static void EnDisablePref(const std::vector<SInt32>& inLocked, LPane* inPane, bool inEnable);

    // Text styles: one slot per style; the font controls 'TxF0' to 'TxF4'
    // show the current one. An index above 8 is ignored (read: the system's).
    void SetTextTraits(SInt32 inIndex, const TextTraitsRecord& inTraits);
    TextTraitsRecord GetTextTraits(SInt32 inIndex) const;
    SInt32 CurrentTextTraitIndex() const { return mTextTraitIndex; }
    static PaneIDT TextTraitIndexToPaneID(SInt32 inIndex);
    SInt32 PaneIDToIndex(PaneIDT inPaneID) const;
    void SetTextTraitToID(SInt32 inIndex);
    void ActiveTextTraitChanged(PaneIDT inPaneID, SInt32 inValue);
    void FinalizeTextSettings();
    void TextTraitInfoChanged();
    void SetAllTextTraits();

    // The preference-set menu 'PfSt'.
    void BuildPreferenceSetsMenu();
    void HandlePreferenceSetMenu();

    // The file-name keyword caption 'SNky' and the menu 'SNks'.
    void FillFNKeyList();

    void SetPrefsControl(SInt32 inPaneID, bool inValue, bool inInvert);
    void GetPrefsControl(SInt32 inPaneID, bool& outValue, bool inInvert);

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // The preferences command resets the dialog while it is up.
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    // After confirmation 35: the working copy back to the factory defaults,
    // keeping the list of preference sets.
    void ResetToFactoryDefaults();

    GenericPreferences& WorkingCopy() { return mWorking; }
    const std::vector<SInt32>& LockedPanes() const { return mLocked; }
    // The panel the next dialog opens on.
    static SInt32 MostRecentPanel();
    static void SetMostRecentPanel(SInt32 inPanel);

    // ---- secondary editors (QyntelPrefsEditors.cpp) ----
    // The header and footer dialog (5005) on a record; it has no cancel: the
    // record follows the controls as the person works.
    static void DoFooterDialog(PreferencesRecord& ioRecord);
    void EditFooter();
    void SetupGraphSetsMenu();
    void EditGraphSets();
    void EditLegendPalette();
    void Edit32BitOptions();
    // Fills 'CCLT', 'PrLT' and 'LgIt' as they open.
    void LoadMenuItems(SMenuUtility* inMenu) override;
    void EditCCLEItems(SInt32 inItem);
    void EditPrLEItems(SInt32 inItem);
    void EditLegItems(SInt32 inItem);
    void SetHistogramStyleMenu();
    void EditHistogramStyle(SInt32 inItem);
    void HandleGateAnnotationQYML();
    void SetAppName(OSType inCreator, PaneIDT inCaption);
    void ChooseApplication(OSType& ioCreator, PaneIDT inCaption);
    void SetSortMenu();
    void ExtractSortMenu();
    void SaveWorkspaceColumnInfo();
    // Editor controls to working copy and back, and their messages (true
    // when handled).
    void SetEditorControls();
    void AttachEditorMenus();
    bool HandleEditorMessage(MessageT inMessage);

private:
    LPane* PrefPane(PaneIDT inID) const;
    SInt32 PaneValue(PaneIDT inID) const;
    void SetPaneValue(PaneIDT inID, SInt32 inValue);
    bool PaneOn(PaneIDT inID) const { return PaneValue(inID) != 0; }
    void ApplyEnablingRules();
    bool ValidateOK();
    void Commit();

    void InstallFontControls(const TextTraitsRecord& inTraits);
    void ReadFontControls(TextTraitsRecord& ioTraits) const;
    void BuildFileNameKeywordMenu();
    void HandleFileNameKeywordMenu();
    void SetColorControl(PaneIDT inID, const RGBColor& inColor);
    void GetColorControl(PaneIDT inID, RGBColor& ioColor) const;

    Preferences& mEdited;
    std::unique_ptr<GraphSpecEditor> mGraphEditor;
    FWorkspace* mTopWorkspace = nullptr;
    SInt32 mTextTraitIndex = 0;
    std::array<TextTraitsRecord, kPrefsTextStyleCount> mTextTraits{};
    GenericPreferences mWorking;
    std::vector<SInt32> mLocked;
    bool mListening = true;
};

// The preferences dialog and the footer editor as the preferences reach
// them (PreferencesDialogs), installed at start-up.
void InstallPreferencesDialogs();
