// The workspace as an XML document: writing the tree of every manager's
// element, and reading it back in the order the managers depend on.
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLWPElement.h"
#include "SClass/PanesAndViews/SWindowBounds.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Platform/Toolbox/TextUtils.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspaceXMLNames.h"
#include "Source/Documents/Workspace/WorkspaceReferenceCheck.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisReadContext.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/Documents/Workspace/UWorkspaceFileService.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "Source/Documents/Workspace/WorkspaceStore.h"
#include "SClass/FunctionLibraries/SFileNotices.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kReadingXMLTitle = 91;            // "Reading XML..."
constexpr SInt16 kWritingXMLTitle = 93;            // "Writing XML..."
constexpr SInt16 kNotAWorkspaceMessage = 85;       // "This type of file cannot be read ..."
constexpr SInt16 kTemplateOverwriteMessage = 147;  // "You can't overwrite the current workspace file ..."
constexpr SInt16 kXMLFormatMayChangeMessage = 174;
constexpr SInt16 kBadConstructionMessage = 179;
constexpr SInt16 kUnreadItemsMessage = 180;
constexpr SInt16 kUnknownVersionMessage = 186;
constexpr SInt32 kMaxXMLFileNameLength = 31;
constexpr OSType kXMLTextFileType = 'TEXT';
constexpr SInt32 kXMLWrittenUsage = 7;
constexpr SInt32 kXMLReadUsage = 8;
const char* const kWorkspacesAnalyzed = "Workspaces analyzed";

// Where the document is badly formed, for the person: the first fault the
// reader met with its line (counted from 1) and element, and how many more
// there are (all of them go to the clipboard).
SString BadlyFormedReason(const SStringTable& errors)
{
    const SStringArray& first = *errors.GetRow(0);
    const std::string line(first[2]->Data(), static_cast<size_t>(first[2]->Length()));
    SString reason("it is badly formed at line ");
    reason.Append(SString(SInt32(std::atol(line.c_str()) + 1)));
    if (!first[0]->IsEmpty()) {
        // A damaged name may be long: its start is enough to find it.
        SString element(*first[0]);
        if (element.Length() > 64) element.Truncate(64);
        reason.Append(", in \"");
        reason.Append(element);
        reason.Append("\"");
    }
    reason.Append(" (");
    reason.Append(*first[1]);
    reason.Append(")");
    if (errors.GetNRows() > 1) {
        reason.Append(", and in ");
        reason.Append(SString(SInt32(errors.GetNRows() - 1)));
        reason.Append(errors.GetNRows() == 2 ? " more place" : " more places");
    }
    return reason;
}

// "top,left,bottom,right".
SString RectText(const Rect& r)
{
    SString text;
    text.Append(SString(SInt32(r.top)));
    text.Append(",");
    text.Append(SString(SInt32(r.left)));
    text.Append(",");
    text.Append(SString(SInt32(r.bottom)));
    text.Append(",");
    text.Append(SString(SInt32(r.right)));
    return text;
}

std::string UTF8Of(const SString& text)
{
    return MacRomanToUTF8(text.Data(), static_cast<size_t>(text.Length()));
}

void AddChild(SXMLElement& root, SXMLElement* child)
{
    if (child != nullptr)
        root.AddElement(child);
}

}  // namespace

// ---- writing --------------------------------------------------------------------------------

void WorkspaceStore::SaveAsXML(SCommonStreamIO& stream)
{
    TaskApplicationService::Get().AddUsage(kXMLWrittenUsage, 1);
    fWs.GetViews().CommitEditorRecords();
    SampleIDTArray referenced;
    fWs.GetViews().AddReferencedSamples(referenced);

    SAnimationCursor progress(0, 0, 0, kWritingXMLTitle);
    SXMLElement root(SStringSt(XMLElem_WS), 20);
    root.SetQuiet(true);
    root.AddAttribute(XMLAttr_WS_Version, SStringSt(kXMLCurrentValue));
    root.AddAttribute(XMLAttr_QY_Version, GetAppVersionString());
    SString text;
    GetDateStr(text, longDate);
    root.AddAttribute(XMLAttr_WS_Date, text);
    GetTimeStr(text, true);
    root.AddAttribute(XMLAttr_WS_Time, text);
    UpdateVersionList();
    root.AddAttribute(XMLAttr_WS_VersionList, fVersionList);
    progress.DoTick(0.05f);

    auto preferences = std::make_unique<SXMLElement>(SStringSt(XMLElem_WSPreferences), 0);
    if (fWs.WorkspacePreferences() != nullptr)
        fWs.WorkspacePreferences()->GetPreferencesAsXML(*preferences, false);
    root.AddElement(preferences.release());

    auto position = std::make_unique<SXMLWPElement>();
    Rect bounds{0, 0, 0, 0};
    bool shown = false;
    if (fWs.GetWindow() != nullptr) {
        fWs.GetWindow()->GetGlobalBounds(bounds);
        shown = fWs.GetWindow()->IsVisible();
    }
    position->AddAttributes(bounds, shown);
    root.AddElement(position.release());

    AddChild(root, fWs.KeywordListOrNull() != nullptr ? fWs.KeywordListOrNull()->StreamToXML() : nullptr);
    if (SXMLElement* stains = fWs.GetStainChannelList().StreamToXML())
        root.AddElement(stains->Wrap(XMLElem_WS_StainList));
    if (fWs.GetCMgr() != nullptr)
        AddChild(root, fWs.GetViews().ColumnsToXML());
    progress.DoTick(0.1f);
    if (fWs.GetGroupMgr() != nullptr)
        AddChild(root, fWs.GetGroupMgr()->StreamToXML());
    progress.DoTick(0.3f);
    if (fWs.GetSampleMgr() != nullptr)
        AddChild(root, fWs.GetSampleMgr()->StreamToXML(referenced));
    progress.DoTick(0.7f);
    if (fWs.GetCalcDimMgr() != nullptr)
        AddChild(root, fWs.GetCalcDimMgr()->StreamToXML());
    if (fWs.GetCalibrationMgr() != nullptr)
        AddChild(root, fWs.GetCalibrationMgr()->StreamToXML());
    if (fWs.GetAutoCompensation() != nullptr)
        AddChild(root, fWs.GetViews().AutoCompensationToXML());
    if (fWs.GetLayoutEditor() != nullptr)
        AddChild(root, fWs.GetViews().LayoutEditorToXML());
    if (fWs.GetTableEditor() != nullptr)
        AddChild(root, fWs.GetViews().TableEditorToXML());
    if (fWs.GetVavArer() != nullptr)
        AddChild(root, fWs.GetVavArer()->StreamToXML());
    AddChild(root, fWs.SaveRealiasingToXML());
    AddChild(root, fWs.SaveCalibrationTablesToXML());
    AddChild(root, fWs.SaveSampleSortCriteriaToXML());

    root.AddAttribute(XMLAttr_WS_AnySampleAcqComp,
                      SStringSt(fWs.GetKeywordCompensation() ? XML_Boolean_True : XML_Boolean_False),
                      XML_Boolean_False);
    // Only a group chosen in the pane is written (none chosen: All Samples, unwritten).
    FGroup* selected = fWs.GetGroupWidget() != nullptr && fWs.GetViews().GroupRows()->FirstSelected() != nullptr
                           ? fWs.GetViews().GroupsPaneGroup()
                           : nullptr;
    root.AddAttribute(XMLAttr_WS_CurrentlySelectedGroup,
                      selected != nullptr ? selected->GetName() : SString(), XML_DefaultValue_Blank);
    root.AddAttribute(XMLAttr_WS_IsTemplate, SStringSt(XML_Boolean_False));
    Rect notebookBounds{0, 0, 0, 0};
    SInt32 paneSize = 0;
    if (INotebookView* notebook = fWs.GetViews().NotebookView())
        notebook->GetWindowInfo(notebookBounds, paneSize);
    root.AddAttribute(XMLAttr_WS_VavArerRect, RectText(notebookBounds));
    root.AddAttribute(XMLAttr_WS_VavArerSize, SString(paneSize));
    progress.DoTick(0.8f);

    root.CreateDocumentFromXMLTree(stream, XMLKey_Prologue, XMLKeyValue_DocType);
    root.SetQuiet(true);
    TaskApplicationService::Get().IncrementStatistic(kWorkspacesAnalyzed, 1);
}

void WorkspaceStore::SaveAsXML(FSSpec& spec, DuplicateFileStatus status)
{
    if (FSpExists(&spec) && status != kDuplicateFileCreate && status != kDuplicateFileReplace)
        Throw_(dupFNErr);
    // The platform's safe save: the document goes to a temporary file beside
    // the target, which takes the target's place (and permissions) once
    // written; the old file survives any failure.
    SFileStream file(spec);
    file.SetDuplicateFileStatus(status);
    FSSpec temporary = spec;
    try {
        ThrowIfOSErr_(file.MakeTempFileOld(temporary, kQyntelCreator, kXMLTextFileType));
        file.OpenDataFork(fsRdWrPerm);
        fWs.SaveAsXML(static_cast<SCommonStreamIO&>(file));
        ThrowIfOSErr_(file.FlushBuffer());
        file.CloseDataFork();
        file.SafeSaveCompletion();
    } catch (...) {
        file.AbandonSafeSave();
        RethrowFileError(kSaveFailedNotice, spec);
    }
}

void WorkspaceStore::SaveAsXML()
{
    SString name;
    fWs.GetUnextendedName(name);
    name.Append(".xml");
    name.TruncMiddle(kMaxXMLFileNameLength, true);

    IWorkspaceFileService& files = WorkspaceFileService::Get();
    if (!files.MayInteract()) {
        const FSSpec* beside = !FSSpecIsEmpty(fWs.GetFSSpec())      ? &fWs.GetFSSpec()
                               : !FSSpecIsEmpty(fWs.GetTemplateSpec()) ? &fWs.GetTemplateSpec()
                                                              : nullptr;
        if (beside == nullptr)
            return;
        FSSpec folder;
        if (FSpGetParentFolder(beside, &folder) != noErr)
            return;
        FSSpec target;
        std::string path = FSSpecPath(folder) + "/" + UTF8Of(name);
        OSErr err = FSPathMakeFSSpec(path, &target);
        if (err != noErr && err != fnfErr)
            ThrowIfOSErr_(err);
        fWs.SaveAsXML(target, kDuplicateFileReplace);
        return;
    }

    Notify(kXMLFormatMayChangeMessage, nullptr);
    FSSpec target;
    bool replacing = false;
    if (!FileDialogService::Get().AskSaveFileReplacing(std::string(name.Data(), static_cast<size_t>(name.Length())),
                                                        target, replacing))
        return;
    if (RefuseAnotherWorkspacesFile(target)) return;
    if (replacing) {
        if (!FSSpecIsEmpty(fWs.GetFSSpec()) && FSSpecsEqual(fWs.GetFSSpec(), target)) {
            Notify(kTemplateOverwriteMessage, nullptr);
            return;
        }
    }
    // The old file is replaced only once the new one is complete.
    fWs.SaveAsXML(target, replacing ? kDuplicateFileReplace : kDuplicateFileRefuse);
}

// ---- reading --------------------------------------------------------------------------------

void WorkspaceStore::SetXMLVersion(SXMLElement* root)
{
    SString version;
    if (root != nullptr && root->GetAttributeValue(XMLAttr_WS_Version, version))
        fXMLVersion = GetXMLVersionType(version);
    else
        fXMLVersion = 1;
}

void WorkspaceStore::ReadXML(FSSpec* spec)
{
    TaskApplicationService::Get().AddUsage(kXMLReadUsage, 1);
    FWorkspace::StReading reading(fWs);
    if (spec == nullptr)
        return;

    SBufferedFileStream file(*spec);
    file.OpenDataFork(fsRdPerm);
    SStringTable parseErrors(0);
    SAnimationCursor progress(0, 0, 0, kReadingXMLTitle);
    const SString fileName = FWorkspace::FileDisplayName(*spec);
    // Not a workspace: nothing is read, and the open fails visibly, as the
    // binary reader's refusals do.
    auto refuse = [&](const SString& reason) {
        FWorkspace::NotifyAboutFile(kNotAWorkspaceMessage, fileName, reason);
        fReadError = kWSReadBadMagic;
        Throw_(kWSReadBadMagic);
    };
    std::unique_ptr<SXMLElement> root;
    try {
        root.reset(new SXMLElement(file, parseErrors, XMLKeyValue_DocType, nullptr));
    } catch (const LException&) {
        refuse(SString("it ends before an XML document begins"));
    }
    root->SetQuiet(true);

    if (!root->GetName().IsEqual(SStringSt(XMLElem_WS))) {
        SString reason("its root element is \"");
        reason.Append(root->GetName());
        reason.Append("\", not \"");
        reason.Append(XMLElem_WS);
        reason.Append("\"");
        // The reader's first complaint says where the document went wrong.
        if (parseErrors.GetNRows() > 0) {
            const SStringArray& first = *parseErrors.GetRow(0);
            reason.Append(" (");
            reason.Append(*first[1]);
            // Lines are counted from 0 in the table, from 1 for the person.
            const std::string line(first[2]->Data(), static_cast<size_t>(first[2]->Length()));
            reason.Append(" Line ");
            reason.Append(SString(SInt32(std::atol(line.c_str()) + 1)));
            reason.Append(")");
        }
        refuse(reason);
    }

    SString ignored;
    root->GetAttributeValue(XMLAttr_QY_Version, ignored);
    root->GetAttributeValue(XMLAttr_WS_Date, ignored);
    root->GetAttributeValue(XMLAttr_WS_Time, ignored);
    root->GetAttributeValue(XMLAttr_WS_VersionList, fVersionList);
    SetXMLVersion(root.get());
    if (fXMLVersion < 1 || fXMLVersion > 3) {
        SString version;
        root->GetAttributeValue(XMLAttr_WS_Version, version);
        SString reason("version \"");
        reason.Append(version);
        reason.Append("\"");
        FWorkspace::NotifyAboutFile(kUnknownVersionMessage, fileName, reason);
        return;
    }
    // Parts the readers below drop as damaged; the rest is read.
    StXMLDroppedParts dropped;
    // What the readers below need to know of the document: its version, and
    // as the analysis trees are read, whose tree is being read.
    FAnalysisReadContext context;
    context.version = fXMLVersion;

    if (SXMLElement* preferences = root->GetFirstElement(XMLElem_WSPreferences)) {
        // Only what a workspace may set for itself is taken; the rest stays
        // unread and is reported.
        if (fWs.WorkspacePreferences() != nullptr)
            fWs.WorkspacePreferences()->SetPreferencesFromXML(*preferences, EPreferenceScope::kWorkspace);
    }
    {
        Rect bounds{0, 0, 0, 0};
        if (SXMLElement* position = root->GetFirstElement(XMLElem_WindowPosition)) {
            SString text;
            position->StreamTo(text);
            SXMLWPElement copy;
            copy.StreamFrom(text);
            copy.GetRect(bounds);
            position->SetAllRead();
        }
        if (fWs.GetWindow() != nullptr && IsRectOnScreen(bounds))
            fWs.GetWindow()->DoSetBounds(bounds);
    }
    bool acquisitionComp = false;
    root->Get(XMLAttr_WS_AnySampleAcqComp, acquisitionComp, false);
    fWs.SetKeywordCompensation(acquisitionComp);
    progress.DoTick(0.05f);

    SXMLElement* keywords =
        root->GetFirstElement(fXMLVersion == 3 ? XMLElem_WS_Keywords_v3 : XMLElem_WS_Keywords_v2);
    if (fWs.KeywordListOrNull() != nullptr)
        fWs.KeywordListOrNull()->StreamFromXML(keywords);
    if (SXMLElement* stains = SXMLElement::Unwrap(root->GetFirstElement(XMLElem_WS_StainList),
                                                  XMLElem_StringArray)) {
        fWs.GetStainChannelList().StreamFromXML(stains);
        fWs.GetStainChannelList().Sort(true);
    }
    if (fWs.GetCMgr() != nullptr)
        fWs.GetViews().ColumnsFromXML(root->GetFirstElement(XMLElem_WS_ColumnManager));
    fWs.GetRealiasingFromXML(root->GetFirstElement(XMLElem_WS_Realiases));
    fWs.GetCalibrationTablesFromXML(root->GetFirstElement(XMLElem_WS_CalTables));
    // Before the samples: their calibrated parameters name the standards.
    if (fWs.GetCalibrationMgr() != nullptr)
        fWs.GetCalibrationMgr()->StreamFromXML(root->GetFirstElement(XMLElem_WS_CalibManager));
    fWs.ReadSampleSortCriteriaFromXML(root->GetFirstElement(XMLElem_WS_SortCriteria));
    progress.DoTick(0.1f);

    SXMLElement* samples = root->GetFirstElement(fXMLVersion == 3 ? XMLElem_WS_SampleManager_v3
                                                                  : XMLElem_WS_SampleList);
    if (fWs.GetSampleMgr() != nullptr)
        fWs.GetSampleMgr()->StreamFromXML(samples, nullptr);
    progress.DoTick(0.4f);
    SXMLElement* groups = root->GetFirstElement(XMLElem_WS_GroupManager);
    if (fWs.GetGroupMgr() != nullptr)
        fWs.GetGroupMgr()->StreamFromXML(groups);
    if (fWs.GetGroupWidget() != nullptr)
        fWs.GetViews().GroupsPaneFromXML(groups, context);
    // The manager leaves the element unread for the pane; both have read it.
    root->GetFirstElement(XMLElem_WS_GroupManager);
    progress.DoTick(0.5f);
    if (fWs.GetSampleWidget() != nullptr)
        fWs.GetViews().SamplesPaneFromXML(samples, context);
    if (fWs.GetSampleMgr() != nullptr)
        fWs.GetSampleMgr()->RecreateDeletedNodesForXML();
    progress.DoTick(0.8f);

    if (fWs.GetCalcDimMgr() != nullptr)
        fWs.GetCalcDimMgr()->StreamFromXML(root->GetFirstElement(XMLElem_WS_CalcDimManager));
    if (fWs.GetAutoCompensation() != nullptr)
        fWs.GetViews().AutoCompensationFromXML(root->GetFirstElement(XMLElem_WS_AutoCompensation));
    if (fWs.GetSampleMgr() != nullptr)
        fWs.GetSampleMgr()->PrepAllComps();
    if (fWs.GetLayoutEditor() != nullptr)
        fWs.GetViews().LayoutEditorFromXML(root->GetFirstElement(XMLElem_WS_LayoutEditor), context);
    if (fWs.GetTableEditor() != nullptr)
        fWs.GetViews().TableEditorFromXML(root->GetFirstElement(XMLElem_WS_TableEditor));
    if (fXMLVersion == 1) {
        // Version 1 kept the editors' window rectangles on the root.
        const std::pair<const char*, SRecListDocument*> editors[] = {
            {XMLAttr_WS_LayoutEditorRect, fWs.GetViews().LayoutDocument()},
            {XMLAttr_WS_TableEditorRect, fWs.GetViews().TableDocument()}};
        for (const auto& [attribute, editor] : editors) {
            Rect r{0, 0, 0, 0};
            if (editor != nullptr && root->Get(attribute, r)) {
                SRecListPersistanceRec rec{};
                rec.editorWindow = r;
                editor->SetSRecListPersistanceRec(rec, false);
            }
        }
    }
    if (fWs.GetVavArer() != nullptr)
        fWs.GetVavArer()->StreamFromXML(root->GetFirstElement(XMLElem_WS_VavArer));
    Rect notebookBounds{0, 0, 0, 0};
    SInt32 paneSize = 0;
    bool hasRect = root->Get(XMLAttr_WS_VavArerRect, notebookBounds);
    bool hasSize = root->Get(XMLAttr_WS_VavArerSize, paneSize);
    INotebookView* notebook = fWs.GetViews().NotebookView();
    if (hasRect && hasSize && notebook != nullptr)
        notebook->SetWindowInfo(notebookBounds, paneSize);
    progress.DoTick(0.9f);

    CheckReadReferences(fWs);
    fWs.ReassignNodeListeners();
    if (fWs.GetCalcDimMgr() != nullptr)
        fWs.GetCalcDimMgr()->SetAllUsageFlags();
    fWs.RemoveUnusedTables(fWs.GetSampleMgr());
    fWs.GetViews().AdjustGroupsPane();
    fWs.GetViews().AdjustSamplesPane();
    fWs.GetViews().AdjustColumns();
    fWs.SetModified(false);

    SStringTable unread(0);
    root->RecordUnreadElements(unread);
    // One notice for everything found wrong: the parts left out are named
    // in it, and with the parse errors on the clipboard.
    // Analyses kept that refer to nothing are no construction fault: told
    // with the rest, or alone, and not put on the clipboard.
    const bool leftOut = dropped.Count() > dropped.KeptCount();
    if (leftOut || parseErrors.GetNRows() > 0) {
        SString reason;
        if (leftOut) {
            reason.Assign("these damaged parts were left out:\r");
            reason.Append(dropped.LeftOutLines());
        }
        if (parseErrors.GetNRows() > 0) {
            if (!reason.IsEmpty()) reason.Append("\r");
            reason.Append(BadlyFormedReason(parseErrors));
        }
        if (dropped.KeptCount() > 0) {
            reason.Append(".");
            reason.Append(KeptReferencesParagraph(dropped));
        }
        FWorkspace::NotifyAboutFile(kBadConstructionMessage, fileName, reason);
    } else if (dropped.KeptCount() > 0) {
        NotifyPlainText(ReadPartsNotice(fileName, dropped));
    }
    // The report replaces the clipboard only when there is something to
    // report, and a notice says so.
    if (parseErrors.GetNRows() > 0 || leftOut || unread.GetNRows() > 0) {
        SStringTable report(parseErrors);
        for (SInt32 row = 0; row < dropped.Count(); ++row)
            SXMLElement::AddError(report, *(*dropped.Rows().GetRow(row))[0], *(*dropped.Rows().GetRow(row))[1], 0, 0);
        report[report.GetNRows()];   // the empty row between the two parts
        for (SInt32 row = 0; row < unread.GetNRows(); ++row)
            *report[report.GetNRows()] = *unread.GetRow(row);
        report.PutOnClipboard(SStringSt("\t"), SStringSt("\r"));
    }
    if (unread.GetNRows() > 0)
        Notify(kUnreadItemsMessage, nullptr);
}
