#pragma once
// Naming gates and nodes through the gate-name dialog (layout 5007): a new
// gate below a node (gate mode) or a node's new name (rename mode). The
// dialog offers the standard gate names and the names typed since start-up,
// refuses a name a sibling or a clone bears or a blank one, turns "/" (the
// separator of population paths) into "-", and can add the name to the
// standard list. The gating pane's GetGateName is this one.
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/UGateNameService.h"

class LWindow;
class SString;
class TwistListNode;

// Accepted names that are not standard gate names, each once; application
// wide, empty at start-up and never saved.
extern SStringArray gNonStdEnteredNames;

class GGateNaming {
public:
    static constexpr SInt16 kGateNameDialog = 5007;
    static constexpr SInt16 kGateNameHelpPage = 13;

    // Runs the dialog with name as the proposal. True unless cancelled; name
    // then holds the accepted name (after a cancel the field's last text),
    // optionHeld whether Option was down at the end, openAfter whether
    // 'Slct' ended it. window is not used.
    static bool GetGateName(SString& name, bool gateMode, unsigned char& optionHeld, unsigned char& openAfter,
                            TwistListNode* node, LWindow* window);

    // ---- the rules the dialog applies ------------------------------------------------------
    // Every "/" becomes "-"; true when something changed.
    static bool ReplaceSeparators(SString& name);
    // Separators replaced, spaces and tabs trimmed at both ends.
    static void CleanName(SString& name);
    // Gate mode: a child of node bears name; rename mode: a node of node's
    // generation does.
    static bool NameExists(TwistListNode* node, bool gateMode, const SString& name);
    // A clone of node bears name (false for a node that is no analysis node).
    static bool CloneExists(TwistListNode* node, const SString& name);
    // The standard gate names of node's workspace (of the application when
    // it has none), empty entries dropped.
    static void GetStandardGateNames(TwistListNode* node, SStringArray& out);
    // The standard names; when names were entered before, an empty entry and
    // then each entered name not yet listed.
    static void CandidateNames(TwistListNode* node, SStringArray& out);
    // After an accepted name other than the proposal: into the standard
    // names (saved) when asked, else into the entered names unless standard.
    static void RememberName(TwistListNode* node, const SString& proposal, const SString& accepted,
                             bool addToStandard);
};

// The dialog as the service the analysis tree and the gates ask.
class GGateNameDialogService : public IGateNameService {
public:
    bool GetGateName(SString& name, bool gateMode, unsigned char& optionHeld, unsigned char& openAfter,
                     TwistListNode* node) override;
};

// Without a screen: the naming question of UNameQuestionService under the
// dialog's rules; nothing to open, no Option key. The analysis tree installs
// it where no dialog is (InstallAnalysisServices).
IGateNameService& QuestionGateNames();
