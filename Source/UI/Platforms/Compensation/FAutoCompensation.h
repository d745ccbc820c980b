#pragma once
// The automatic-compensation scripts of a workspace: named scripts, each
// kept as the XML text of one "Script" element, stored with the workspace
// in binary and in XML, and edited in the script editor dialog.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/TextClasses/SSmartEditor.h"

class FWorkspace;
class LView;
class LWindow;
class SCommonStreamIO;
class SMenuUtility;
class SPopupMenu;
class StDialogHandler;
class SXMLElement;

extern const char* const XMLElem_AC_Script;               // "Script"
extern const char* const XMLAttr_AC_AS_Name;              // "name"
extern const char* const XMLAttr_AC_AS_OverrideComp;      // "overrideCompensation"
extern const char* const XMLElem_AC_AS_Matching;          // "MatchingCriteria"
extern const char* const XMLAttr_AC_AS_MatchKey;          // "primaryKeyword"
extern const char* const XMLAttr_AC_AS_SecondaryKey;      // "secondaryKeyword"
extern const char* const XMLAttr_AC_AS_SecondaryValue;    // "secondaryValue"
extern const char* const XMLElem_AC_AS_ValidateComp;      // "ValidateCompensation"
extern const char* const XMLAttr_AC_VC_MinEvents;         // "minimumEventCount"
extern const char* const XMLAttr_AC_VC_HaltScript;        // "haltScript"
extern const char* const XMLElem_AC_AS_Parameter;         // "ParameterDefinition"
extern const char* const XMLAttr_AC_AS_ParmName;          // "parameterName"
extern const char* const XMLAttr_AC_AS_ParmKeyword;       // "searchKeyword"
extern const char* const XMLAttr_AC_AS_ParmKeyValue;      // "searchValue"
extern const char* const XMLAttr_AC_AS_PosGate;           // "positiveGate"
extern const char* const XMLAttr_AC_AS_NegGate;           // "negativeGate"
extern const char* const XMLValue_AC_AS_UnivNeg;          // "Universal Negative"

class FAutoCompensation : public SSmartEditor, public MenuValueProvider {
public:
    static constexpr const char* kXMLElementName = "AutoCompensationScripts";
    // Binary streams of this format version or older carry no scripts.
    static constexpr SInt32 kLastVersionWithoutScripts = 94;
    static constexpr SInt16 kEditorDialog = 176;
    static constexpr SInt16 kEditorHelpPage = 72;
    // Pane IDs of parameter row k: kRowBase + 10k + 1 (caption) ... + 5.
    static constexpr PaneIDT kRowBase = 100000;
    static constexpr SInt32 kRowHeight = 24;

    explicit FAutoCompensation(FWorkspace* workspace);
    ~FAutoCompensation() override;
    FAutoCompensation(const FAutoCompensation&) = delete;
    FAutoCompensation& operator=(const FAutoCompensation&) = delete;

    // Binary: the script table in the string-table stream form (rows of
    // name and text). Read replaces the scripts; a corrupt or short table
    // throws err_BadStreamData and leaves none.
    void Write(SCommonStreamIO& stream);
    void Read(SCommonStreamIO& stream);
    // "AutoCompensationScripts" with each script's text parsed back into a
    // "Script" child; the caller owns it.
    SXMLElement* StreamToXML();
    // Appends one script per unread "Script" child (null: nothing); 0.
    SInt32 StreamFromXML(SXMLElement* element);

    SInt32 GetScriptCount() const { return fScripts.GetNRows(); }
    // Row i (0-based): the name and the XML text; false outside the table.
    bool GetScript(SInt32 i, SString& name, SString& text) const;
    // Sets the text of the script of that name (caseless), or appends one.
    void SetScript(const SString& name, const SString& text);
    void DeleteScript(SInt32 i);
    FWorkspace* GetWorkspace() const { return fWorkspace; }

    // ---- the editor dialog ----
    // Runs the editor until Done or Cancel.
    void EditScript();
    // Every script in table order; the last run's result, or the script
    // count when there are none.
    SInt32 RunAllScripts();
    // Runs one script on the named set of samples (mode: the run menu's
    // item number; -1 as RunAllScripts runs it); the matrices made
    // (FAutoCompensationRun.cpp).
    virtual SInt32 RunScript(SString& name, SString& setName, SInt32 mode);

    bool CheckScriptValidity(LWindow* dialog);
    void StreamDialogToXML(LWindow* dialog, SXMLElement& script);
    void StreamXMLToDialog(LWindow* dialog, SXMLElement& script, SStringArray& names, TSArray<bool>& inScript);
    void AddNewParameter(LView* rows, SString& name, SString* keyword, SString* value, SString* positiveGate,
                         SString* negativeGate);
    void RemoveParameter(LView* rows, SString& name);
    void FillCompPopup(SPopupMenu* popup);

    // SSmartEditor: the values of a row's value and gate fields.
    void GetMenuStrings(long inPaneID, SStringArray& outValues) override;
    // MenuValueProvider: the run menu of the chosen script.
    void LoadMenuItems(SMenuUtility* inMenu) override;

    const SString& GetCurrentScriptName() const { return fCurrentScript; }
    const SStringArray& GetExtraKeywords() const { return fExtraKeywords; }

private:
    // The dialog into the current script's row (text and name).
    void WriteDialogToCurrentScript(LWindow* dialog);
    // Every parameter row removed.
    void RemoveAllParameters(LView* rows);
    SInt32 CountParameterRows(LView* rows) const;
    void RefillRowKeywordPopups(LView* rows);
    void WorkspaceKeywords(SStringArray& out) const;

    SStringTable fScripts;
    SString fCurrentScript;
    // The current script's row while the editor runs (-1: none).
    SInt32 fCurrentRow = -1;
    FWorkspace* fWorkspace;
    StDialogHandler* fHandler = nullptr;
    SStringArray fExtraKeywords;
    LWindow* fDialog = nullptr;
    bool fIgnoreMessages = false;
};
