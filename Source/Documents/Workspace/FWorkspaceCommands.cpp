// The workspace as a commander: which of its commands are enabled (from a
// summary of the selection), what each does, and the values of the window's
// live displays. Work that belongs to other subsystems goes through the
// workspace command service, which disables what is not there.
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Source/Documents/Workspace/WorkspaceCommandTable.h"
#include "Source/Documents/Workspace/WorkspaceSelection.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/HIViewSources/XUndoStack.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// Decides whether a command is enabled and carries it out through a shared command table, with the
// framework's document class as the fallback. Both paths read the selection summary: a status
// query reuses one already computed, while an obeyed command takes it afresh. Derived calibration
// commands and the matrix range 16001 to 16999 are settled before the table is asked, in the same
// order on both paths, so a change to one belongs in the other too.
// RegisterWorkspaceDocumentCommands pairs status rules with actions and must have filled the table
// before its commands can be found there. The remaining methods turn save age and free memory into
// display text.
template <>
IWorkspaceCommandService& ServiceSlot<IWorkspaceCommandService>::Default()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good for a caller that holds on to it.
    static HeadlessWorkspaceCommandService sDefault;
    return sDefault;
}

namespace {

// ObeyCommand reports this one as handled before it looks at the selection, so neither the table
// nor the framework sees it.
constexpr CommandT kCmdIgnored = 202;
constexpr CommandT kCmdDefineCalibration = 2045;
constexpr CommandT kCmdShowStatistics = 2012;
constexpr CommandT kCmdRename = 2019;
constexpr CommandT kCmdFramework2044 = 2044;
constexpr CommandT kCmdCompute = 2025;
constexpr CommandT kCmdTableEditor = 2026;
constexpr CommandT kCmdLayoutEditor = 2027;
constexpr CommandT kCmdClearRecompute = 2029;
constexpr CommandT kCmdUnify = 2030;
constexpr CommandT kCmdSelectEquivalent = 2032;
constexpr CommandT kCmdExport = 5509;

const char kSelectEveryNthPrompt[] = "Enter a number for which samples to select (e.g., 3 = select every third sample)";
constexpr SInt16 kWorkspaceHelpPage = 7;
constexpr SInt32 kCaptionCheckLine = 615;
constexpr SInt32 kThermCheckLine = 627;
constexpr SInt32 kDefineCalibrationUsageCounter = 30;

// Commands the workspace keeps off while another window owns the menus.
const CommandT kOwnCommands[] = {
    4, 10, 16, 2012, 2016, 2017, 2019, 2020, 2022, 2025, 2026, 2027, 2028, 2029, 2030, 2032, 2040, 2041, 2042,
    2043, 2044, 2045, 2047, 2048, 2049, 5509, 5510, 6001, 6008, 'AcqC', 'AddD', 'AddF', 'AddG', 'AddU', 'AddX',
    'BCmb', 'BCre', 'BEdt', 'Biex', 'BivG', 'BivS', 'Bool', 'CCsm', 'CNod', 'CRcl', 'Clus', 'CpKw', 'CpyA', 'CpyC',
    'CpyF', 'CpyT', 'CrGr', 'DCmp', 'DSCr', 'DSEd', 'DSGT', 'DimR', 'DupG', 'ECol', 'ECre', 'EEdt', 'EIdx', 'EvGt',
    'GSrt', 'HMac', 'ICmp', 'KeyW', 'MNCP', 'NuGW', 'OvLy', 'PosG', 'PsiB', 'Rcal', 'SMac', 'Sel2', 'Sel3', 'Sel4',
    'Sel5', 'Sel6', 'SelE', 'Seln', 'Sort', 'SubG', 'SvRm', 'SvTm', 'SvTp', 'Sxml', 'TrnD', 'TrnM', 'TrnR', 'Trns',
    'ValS',
};

// One command per compensation matrix.
bool IsMatrixCommand(CommandT command) { return command >= 16001 && command <= 16999; }

// Bytes the system can still give without swapping: MemAvailable, else the
// free pages.
SInt64 WorkspaceAvailableMemory()
{
    // If this file cannot be opened, the first read fails and the answer comes from the fallback
    // below.
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string unit;
    // Extraction stops at blanks, so the key keeps its colon. A line without a number after its
    // key ends the loop as well.
    while (in >> key >> kb) {
        // Takes whatever is left of the line. Some lines, such as the huge page counts, carry no
        // unit, and reading one more word there would swallow the next key.
        std::getline(in, unit);
        // The figure is in units of 1024 bytes: 2048 becomes 2097152. The cast comes before the
        // multiplication so that the product is formed in 64 bits.
        if (key == "MemAvailable:") return static_cast<SInt64>(kb) * 1024;
    }
    return MaxBlock();
}

}  // namespace

// ---- status ----------------------------------------------------------------------------------------

void FWorkspace::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                   Str255 outName)
{
    // While closing, the outputs keep the caller's values and the selection is left alone.
    if (IsClosing()) return;
    // One summary serves a whole run of queries; it is taken again only once its computed flag is
    // off.
    if (!fSelection->Summary().computed) PreProcessMenuOptions();
    outUsesMark = false;
    // These are on whatever is selected. The mark character and the name stay as the caller passed
    // them.
    if (fCalibrationMgr != nullptr && fCalibrationMgr->IsDerivedCmd(inCommand)) {
        outEnabled = true;
        return;
    }
    WorkspaceCommandStatus status{*this, inCommand, fSelection->Summary(), outEnabled, outName};
    if (IsMatrixCommand(inCommand)) {
        status.Other(true);
        return;
    }
    const WorkspaceCommandEntry* entry = WorkspaceCommandTable::Get().Find(inCommand);
    // The rule's result says whether the question is settled, not whether the command is enabled.
    // A missing rule or a false result lets the framework answer next, with the same output
    // variables.
    if (entry != nullptr && entry->status != nullptr && entry->status(status)) return;
    LSingleDoc::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    // Corrects the framework's answer for commands the table left open. Save is on for a changed
    // document or one without a file; Revert needs a change, a file and an open stream. An
    // unchanged document with a file therefore has both off.
    if (inCommand == cmd_Close || inCommand == cmd_SaveAs) outEnabled = true;
    else if (inCommand == cmd_Save) outEnabled = IsModified() || !IsSpecified();
    else if (inCommand == cmd_Revert) outEnabled = IsModified() && IsSpecified() && fFileStream != nullptr;
}

// Gives the same outputs as FindCommandStatus but asks neither the summary nor the table. A new
// workspace command must join kOwnCommands to be turned off here; otherwise the framework's answer
// stands.
void FWorkspace::DisableCommands(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                 Str255 outName)
{
    outUsesMark = false;
    for (CommandT own : kOwnCommands)
        if (own == inCommand) {
            outEnabled = false;
            return;
        }
    LSingleDoc::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

// ---- commands -------------------------------------------------------------------------------------

bool FWorkspace::ParseEveryNth(const SString& answer, SInt32& n)
{
    // The length is passed along, so the copy does not depend on a terminating zero.
    std::string text(answer.Data(), static_cast<size_t>(answer.Length()));
    const size_t b = text.find_first_not_of(" \t");
    const size_t e = text.find_last_not_of(" \t");
    // Empty or blank text has to leave here, since substr throws when its start is npos.
    if (b == std::string::npos) return false;
    text = text.substr(b, e - b + 1);
    // Nine digits give at most 999999999, which fits SInt32, so the conversion below cannot
    // overflow or throw. Leading zeros count too: "0000000003" has ten characters and is refused.
    if (text.size() > 9) return false;
    // Signs, points and inner blanks are refused: "-3", "3.5" and "1 2" all fail, while " 12 " was
    // trimmed above and gives 12.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // "0" is stored in n and then refused, so callers must go by the result and not by n. The
    // earlier refusals leave n unchanged.
    n = static_cast<SInt32>(std::stol(text));
    return n >= 1;
}

// True means the command has been taken, not that it achieved anything. The enabled state is not
// checked here, so actions must cope with a selection that does not suit them.
Boolean FWorkspace::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (inCommand == kCmdIgnored) return true;
    // Read before any other work, so that the key counts as it stood when the command arrived.
    const bool option = OptionKeyDown();
    // The selection may have changed since the menus were updated (a node
    // deleted meanwhile): the facts are taken afresh.
    PreProcessMenuOptions();
    TwistWidget* target = fSelection->AimAtPaneOnDuty();
    if (fCalibrationMgr != nullptr && fCalibrationMgr->IsDerivedCmd(inCommand))
        return fCalibrationMgr->ObeyDerivedCommand(inCommand, target, nullptr);
    WorkspaceCommandCall call{*this, inCommand, fSelection->Summary(), target, option};
    // A matrix command counts as handled whatever the target makes of it, so it does not reach the
    // framework.
    if (IsMatrixCommand(inCommand)) {
        call.Other(target);
        return true;
    }
    // The action may close this workspace: nothing of it is used afterwards.
    const WorkspaceCommandEntry* entry = WorkspaceCommandTable::Get().Find(inCommand);
    if (entry != nullptr && entry->action != nullptr && entry->action(call)) return true;
    // Reached when there is no action or the action returned false. An action that may close the
    // workspace must therefore return true, or this call would use an object that is gone.
    return LSingleDoc::ObeyCommand(inCommand, ioParam);
}

// Other messages are taken as command numbers and run through the same path as menu commands. The
// message's parameter is dropped.
void FWorkspace::ListenToMessage(MessageT inMessage, void*)
{
    // The application's preferences going away is no command.
    if (inMessage == msg_BroadcasterDied) return;
    ObeyCommand(inMessage, nullptr);
}

// ---- live displays --------------------------------------------------------------------------------

void FWorkspace::FreeMemoryText(SInt64 bytes, SString& outText)
{
    char text[32];
    // Units are decimal and fractions are cut off: 9999999 gives "9999 Kb", 10000000 gives "10 Mb"
    // and 12999999 gives "12 Mb".
    if (bytes > 9999999)
        std::snprintf(text, sizeof text, "%lld Mb", static_cast<long long>(bytes / 1000000));
    else
        std::snprintf(text, sizeof text, "%lld Kb", static_cast<long long>(bytes / 1000));
    outText.Assign(text);
}

void FWorkspace::ElapsedTimeText(UInt32 elapsed, SString& outText)
{
    const UInt32 hours = elapsed / 3600;
    const UInt32 minutes = elapsed / 60 % 60;
    // Rounds down to steps of five, so the text changes less often. With 3727 elapsed, hours are
    // 1, minutes 2 and seconds 7, cut to 5, which reads "1:02:05".
    const UInt32 seconds = elapsed % 60 / 5 * 5;
    char text[32];
    // Hours appear only when there are some and are not padded: 59 seconds read "00:55".
    if (hours > 0)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%02u:%02u", minutes, seconds);
    outText.Assign(text);
}

void FWorkspace::GetCaptionValue(long inPaneID, SString& outText, Point)
{
    // Cleared first, so an unknown pane ends with empty text.
    outText.Clear();
    switch (inPaneID) {
    // Reading this display moves fLastSaveTime while the workspace is unmodified. After a change
    // the time runs from the last such reading, so the count depends on the caption being asked
    // for regularly.
    case 'SvTm': {
        const UInt32 now = QyGetDateTime();
        // Unmodified, the workspace is as good as saved this moment.
        if (!IsModified()) fLastSaveTime = now;
        // The values are unsigned, so a clock set back would wrap around: ten seconds back would
        // show more than a million hours. Such a case shows zero instead.
        ElapsedTimeText(now > fLastSaveTime ? now - fLastSaveTime : 0, outText);
        break;
    }
    case 'FrMm':
        FreeMemoryText(WorkspaceAvailableMemory(), outText);
        break;
    default:
        try {
            // An LException thrown by the assertion ends here, so an unknown pane does not break
            // off the drawing. Exceptions of other types still pass.
            AssertionFailed("false", "Source/Documents/Workspace/FWorkspace", kCaptionCheckLine);
        } catch (const LException&) {
        }
        break;
    }
}

void FWorkspace::GetThermValue(long inPaneID, float& outValue, RGBColor& ioColor, Point)
{
    // Set before the pane is looked at, so an unknown pane gets this green as well. Its value,
    // however, stays as the caller passed it.
    ioColor = RGBColor{0, 50000, 0};
    if (inPaneID == 'FMTm') {
        outValue = 0;
        return;
    }
    try {
        AssertionFailed("false", "Source/Documents/Workspace/FWorkspace", kThermCheckLine);
    } catch (const LException&) {
    }
}

// Without a selected row nothing is defined: there is no sample to take the
// calibration from.
void FWorkspace::DefineCalibration()
{
    // Counted before the checks, so attempts with nothing selected are included.
    TaskApplicationService::Get().AddUsage(kDefineCalibrationUsageCounter, 1);
    if (fSampleWidget == nullptr) return;
    TSArray<FAnalysisNode*> selected;
    fViews->GetSelectedSampleNodes(selected);
    // Only the first selected node is examined. The count has to be tested first, because an empty
    // array has no element 0.
    if (selected.GetCount() == 0 || selected[0]->ParentSample() == nullptr) return;
    // The summary is passed as it stands; unlike ObeyCommand, this method does not take it afresh.
    WorkspaceCommandService::Get().Obey(this, kCmdDefineCalibration, fViews->SamplesPane(), fSelection->Summary(), nullptr);
}

// ---- the document's own commands: printing, editing, selecting, the outline, the editors --------

void RegisterWorkspaceDocumentCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    // Rows of one sample selected, or none.
    constexpr WorkspaceStatusRule everyNth = [](Status& c) {
        return c.Other(c.s.samplesOnDuty && (c.s.oneSample || c.s.first == nullptr));
    };

    // printing, editing and closing
    table.Add(cmd_Print, [](Status& c) { return c.Other(c.SampleRows()); }, Call::OnTarget);
    // Rules set the name before deciding on the state, so a disabled item reads correctly too. In
    // an entry, a null rule or a null action leaves that half to the framework.
    table.Add(cmd_Copy, [](Status& c) {
        c.SetName(WorkspaceAltText(21));
        return c.Other(c.s.sampleSelection);
    }, Call::OnTarget);
    table.Add({'CpyC', 'CpyA', 'CpyF', cmd_Clear}, [](Status& c) { return c.Other(c.s.sampleSelection); },
              Call::OnTarget);
    table.Add('CpyT', [](Status& c) {
        c.SetName(WorkspaceAltText(28));
        return c.Other(c.s.windowActive);
    }, Call::OnTarget);
    table.Add(cmd_Paste, [](Status& c) { return c.Other(c.s.populationSelected); }, Call::OnTarget);
    table.Add(cmd_SelectAll, [](Status& c) { return c.Other(c.s.samplesOnDuty || c.s.groupsOnDuty); },
              [](Call& c) { return c.Other(c.GroupsPane()); });
    // Closing is off both while the workspace is blocked and while tasks are queued; quitting,
    // below, looks only at the block.
    table.Add(cmd_Close, [](Status& c) { return c.Enable(!c.workspace.IsBlocked() && !WorkspaceQueueHasTasks()); },
              [](Call& c) {
                  // May end the workspace, so nothing may touch c.workspace after this, and the
                  // true result keeps ObeyCommand from calling the framework.
                  c.workspace.AttemptClose(false);
                  return true;
              });
    // The rule can hold quitting back, but with no action here the quitting itself goes up to the
    // framework.
    table.Add(cmd_Quit, [](Status& c) { return c.OffUnless(!c.workspace.IsBlocked()); }, nullptr);

    // statistics, renaming, cloning, selecting
    table.Add(kCmdShowStatistics, [](Status& c) {
        // The name follows the current state: text 2 while statistics are showing, text 1 while
        // they are not.
        c.SetName(WorkspaceAltText(c.workspace.IsShowingStats() ? 2 : 1));
        return c.Other(c.HasTarget());
    }, [](Call& c) {
        // The flag flips first, so that both panes see the new state when they get the command.
        // Both are told, whichever is on duty.
        c.workspace.SetShowingStats(!c.workspace.IsShowingStats());
        c.Other(c.SamplesPane());
        return c.Other(c.GroupsPane());
    });
    table.Add(kCmdRename, [](Status& c) {
        // Text 11 needs a group selected and no population; every other case, an empty selection
        // included, gets 12.
        c.SetName(WorkspaceAltText(c.s.groupSelection && !c.s.populationSelected ? 11 : 12));
        return c.Other(c.s.renameAllowed);
    }, Call::OnTarget);
    table.Add('CNod', [](Status& c) {
        // Rules also run with nothing selected, so first is tested before it is used, here and in
        // the condition below.
        c.SetName(WorkspaceAltText(c.s.first != nullptr && c.s.first->IsClone() ? 39 : 38));
        return c.Other(c.s.populationSelected && c.s.sampleSelection && c.s.first != nullptr &&
                       c.s.first->GetType() != kSampleNode);
    }, Call::OnTarget);
    table.Add(kCmdSelectEquivalent, [](Status& c) {
        c.SetName("Select Equivalent Nodes");
        // The pane on duty decides which fact counts: a selection in the samples pane, a selected
        // gate otherwise.
        return c.Other(c.s.samplesOnDuty ? c.s.sampleSelection : c.s.gateSelected);
    }, Call::OnTarget);
    table.Add(kCmdUnify, [](Status& c) {
        return c.Other(c.s.samplesOnDuty ? c.s.samplesHaveSelection : c.s.analysisSelected);
    }, Call::OnTarget);
    table.Add({'Sel2', 'Sel3', 'Sel4', 'Sel5', 'Sel6'}, everyNth, [](Call& c) {
        // The last character sits in the low byte of the code, so 'Sel4' - 'Sel0' is 4. The target
        // gets the address of a local, good only during the call.
        SInt32 n = static_cast<SInt32>(c.command - 'Sel0');
        return c.Other(c.target, &n);
    });
    table.Add('Seln', everyNth, [](Call& c) {
        SString answer;
        SInt32 n = 0;
        // A cancelled question and an unusable number both end without selecting, yet the command
        // still counts as handled.
        if (NameQuestionService::Get().Ask(SString(kSelectEveryNthPrompt), SString("7"), answer) &&
            FWorkspace::ParseEveryNth(answer, n))
            c.Other(c.target, &n);
        return true;
    });
    // Same condition as everyNth, but the command has no action here and so goes up to the
    // framework.
    table.Add('SelE', [](Status& c) {
        return c.OffUnless(c.s.samplesOnDuty && (c.s.oneSample || c.s.first == nullptr));
    }, nullptr);

    // computing
    table.Add(kCmdCompute, [](Status& c) {
        c.SetName(WorkspaceAltText(c.s.samplesOnDuty ? 5 : 6));
        return c.Other(c.s.sampleSelection || c.s.groupSelection);
    }, Call::OnTarget);
    table.Add(kCmdClearRecompute, [](Status& c) {
        c.SetName(WorkspaceAltText(c.s.samplesOnDuty ? 7 : 8));
        return c.Other(c.s.sampleSelection || c.s.groupSelection);
    }, Call::OnTarget);
    table.Add(kCmdFramework2044, [](Status& c) {
        // The groups pane need only be on duty; the samples pane must also have a selection.
        return c.OffUnless(c.s.samplesOnDuty ? c.s.samplesHaveSelection : c.s.groupsOnDuty);
    }, nullptr);

    // the outline's nodes, columns, export and the windows of other subsystems
    table.Add({'Dele', 'STAT', 'Resi'}, nullptr, Call::OnTarget);
    table.Add({'Remo', 'OpGt', 'OpnG'}, nullptr, Call::OnSamples);
    // The ten codes differ only in their last digit and so are consecutive, which lets the loop
    // step through them.
    for (CommandT open = 'Opn0'; open <= 'Opn9'; ++open) table.Add(open, nullptr, Call::OnSamples);
    table.Add('ECol', [](Status& c) { return c.Other(c.HasTarget()); }, Call::OnTarget);
    table.Add(kCmdExport, [](Status& c) { return c.Other(c.s.populationSelected); }, Call::OnTarget);
    // Existing sample validity is enough to turn this on, even with no group selected and the
    // samples pane off duty.
    table.Add('SVal', [](Status& c) {
        return c.Other(c.s.samplesOnDuty || c.s.groupSelection || c.workspace.GetSampleValidity() != nullptr);
    }, Call::OnTarget);
    table.Add({'PsiB', 'MNCP'}, WorkspaceCommandStatus::WhileThere, Call::OnTarget);
    table.Add('CrGr', WorkspaceCommandStatus::WhileThere, Call::OnSamples);
    table.Add('NuGW', [](Status& c) {
        return c.Other(c.s.samplesOnDuty && c.s.populationSelected && !c.s.platformNode);
    }, Call::OnSamples);

    // the editors come forward
    table.Add({kCmdTableEditor, 'Tabl'}, [](Status& c) { return c.Enable(c.workspace.GetTableEditor() != nullptr); },
              [](Call& c) {
                  // Looked up and tested again, because a command can arrive through
                  // ListenToMessage without its status having been asked. With no document nothing
                  // happens; none is made here.
                  if (SRecListDocument* editor = c.workspace.GetViews().TableDocument()) editor->Select();
                  return true;
              });
    table.Add({kCmdLayoutEditor, 'Layo'}, [](Status& c) { return c.Enable(c.workspace.GetLayoutEditor() != nullptr); },
              [](Call& c) {
                  if (SRecListDocument* editor = c.workspace.GetViews().LayoutDocument()) editor->Select();
                  return true;
              });

    // preferences and help
    table.Add('WPrf', WorkspaceCommandStatus::Always, [](Call& c) {
        c.workspace.EditWorkspacePreferences();
        return true;
    });
    table.Add('Help', nullptr, [](Call&) {
        LaunchHelpUrl(kWorkspaceHelpPage);
        return true;
    });
    table.Add('PrfC', nullptr, [](Call& c) {
        c.workspace.FollowWideDataScale();
        // Without a sample manager only this step drops out; the scale, the view options and the
        // layout are still brought up to date.
        if (FSampleMgr* samples = c.workspace.GetSampleMgr()) samples->AddQCParmtoAllSamples();
        c.workspace.SetViewOptions();
        c.workspace.GetViews().LayoutGroupChanged();
        return true;
    });
}
