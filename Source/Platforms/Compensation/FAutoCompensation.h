#pragma once
// The automatic-compensation scripts of a workspace: named scripts, each
// kept as the XML text of one "Script" element, stored with the workspace
// in binary and in XML. Editing and running scripts come later.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

class FWorkspace;
class SCommonStreamIO;
class SXMLElement;

extern const char* const XMLElem_AC_Script;          // "Script"
extern const char* const XMLAttr_AC_AS_Name;         // "name"

class FAutoCompensation {
public:
    static constexpr const char* kXMLElementName = "AutoCompensationScripts";
    // Binary streams of this format version or older carry no scripts.
    static constexpr SInt32 kLastVersionWithoutScripts = 94;

    explicit FAutoCompensation(FWorkspace* workspace);
    virtual ~FAutoCompensation();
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

private:
    SStringTable fScripts;
    SString fCurrentScript;
    FWorkspace* fWorkspace;
    SStringArray fExtraKeywords;
};
