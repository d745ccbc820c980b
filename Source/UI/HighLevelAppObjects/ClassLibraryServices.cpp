/*
 * Connects the class library's service slots to the application's own objects: message texts, task
 * cancelling, preferences, polygon gates and ignored workspace attributes. The adapters have no
 * data members; those for tasks and preferences read gTaskManager, gPrefsMgr and gApplication at
 * each call, so they can be installed before these exist and answer with a fallback while they are
 * null. InstallClassLibraryServices keeps the adapters as function statics, fills the slots with
 * them and runs the installers of the other subsystems.
 */
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/UPolygonGateService.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Utilities/UAppMessages.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "SClass/Utilities/UserCancel.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/UI/FTP/FRemoteFilesService.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/UI/Platforms/Compensation/FCompWindow.h"
#include "Source/UI/Platforms/Compensation/UCompMatrixImport.h"
#include "Source/UI/HighLevelAppObjects/QyntelPrefsDlog.h"
#include "Source/UI/Utilities/FPrintArrangementDialog.h"
#include "Source/UI/Utilities/PrintWorkspaceName.h"
#include "Source/UI/Platforms/DerivedParameters/PlatformWorkspace.h"
#include "Source/UI/Gates/GateDialogs.h"
#include "Source/UI/Platforms/FitNodeWindows.h"
#include "Source/UI/HighLevelAppObjects/GraphWindowTools.h"
#include "Source/UI/Platforms/SampleValidity/FSampleValidity.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/QYML/QYMLTextBoxes.h"
#include "Source/UI/Workspace/WorkspaceWindow/FWorkspaceViews.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutHosts.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/DocumentsServices.h"
#include "Source/Documents/Workspace/FWorkspaceXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"

#include <algorithm>
#include <cstring>

namespace {

class AppMessageTables : public IAppMessageService {
public:
    std::string MessageText(SInt16 table, SInt16 index) override { return GetQyntelMessage(table, index); }
};

// Root attributes of a workspace the reader never reads.
class WorkspaceIgnoredAttributes : public IIgnoredAttributes {
public:
    bool IsIgnored(const SString& attributeName, const SString& elementName) override
    {
        // Both names of one pair must match: an attribute listed for one element still counts when
        // it stands on another.
        for (const AttributeToIgnore& pair : gPCSpecificAttributesToIgnore)
            if (attributeName.IsEqual(SStringSt(pair.attributeName)) &&
                elementName.IsEqual(SStringSt(pair.elementName)))
                return true;
        return false;
    }
};

class TaskManagerCancel : public ITaskCancelService {
public:
    void CancelTasks() override
    {
        // Without a task manager nothing can be running, so the request is dropped.
        if (gTaskManager)
            gTaskManager->SetCancelled(true);
    }
};

// The key of a preference of the given type, or null.
const PreferenceKey* FindKeyOfType(const char* key, EPreferenceType type)
{
    // The type is compared as well as the name, because callers cast the field's untyped pointer
    // to the type they asked for. A key of another type gives null instead of a misread field.
    for (const PreferenceKey* k = PreferenceKeysBegin(); k != PreferenceKeysEnd(); ++k)
        if (k->type == type && std::strcmp(k->key, key) == 0)
            return k;
    return nullptr;
}

class AppPreferencesService : public IPreferencesService {
public:
    GenericPreferences* AppPreferences() override { return gPrefsMgr; }

    SInt16 SignificantFigures() override
    {
        if (gPrefsMgr) return static_cast<SInt16>(gPrefsMgr->GetSigFigs());
        // The factory value before the preferences exist (made once: every
        // number shown asks).
        static const SInt32 sFactory = PreferencesRecord().QY_SignificantFigures;
        SInt32 figures = sFactory;
        // A negative setting is handed on as it stands, ahead of the clamp; only values from zero
        // up are brought between the smallest and the largest count.
        if (figures < 0) return static_cast<SInt16>(figures);
        return static_cast<SInt16>(std::clamp<SInt32>(figures, QyntelAppPreferences::sMinSigFigs,
                                                      QyntelAppPreferences::sMaxSigFigs));
    }

    bool MemoryUtilization(float& share) override
    {
        // On false, share keeps whatever the caller had in it.
        if (!gPrefsMgr) return false;
        share = gPrefsMgr->GetPreferenceSource(QY_MemoryUtilization)->QY_MemoryUtilization;
        return true;
    }

    GenericPreferences* NewViewPreferences() override
    {
        auto* preferences = new GenericPreferences;
        // The application's preferences become the source of the new object, or null before they
        // exist. The caller owns the object until it goes back through DeleteViewPreferences.
        preferences->SetSource(gPrefsMgr);
        return preferences;
    }
    void DeleteViewPreferences(GenericPreferences* preferences) override { delete preferences; }

    bool EditViewPreferences(GenericPreferences& view, const char* title) override
    {
        // The temporary set starts with the view's own values and follows
        // the view, so what it does not define reads as the view sees it.
        GenericPreferences edited(view, false);
        edited.SetSource(&view);
        // The list of ids ends with a zero entry, so a new id has to be added before that one.
        for (const UInt32* id = kLayoutViewPreferences; *id != 0; ++id)
            edited.AdoptPreference(*id, false);
        constexpr SInt32 kViewPreferencesDialogMode = 5;
        return edited.ModifyPreferences(SString(title), &view, kViewPreferencesDialogMode);
    }

    bool PreferenceOn(GenericPreferences* source, const char* key) override
    {
        // An unknown key and missing preferences both read as off, since Record gives null for
        // either. The cast to bool holds because only keys of type kPrefBool are found here.
        const PreferenceKey* k = FindKeyOfType(key, kPrefBool);
        PreferencesRecord* record = Record(source, k);
        return record && *static_cast<bool*>(k->field(*record));
    }

    bool GetPreviousDialogAnswer(SInt16 table, SInt16 index, SInt32& outAnswer) override
    {
        if (!gPrefsMgr) return IPreferencesService::GetPreviousDialogAnswer(table, index, outAnswer);
        return gPrefsMgr->GetPreviousDialogAnswer(table, index, outAnswer);
    }
    void AddDialogAnswer(SInt16 table, SInt16 index, SInt32 answer) override
    {
        if (!gPrefsMgr) return IPreferencesService::AddDialogAnswer(table, index, answer);
        gPrefsMgr->AddDialogAnswer(table, index, answer);
    }
    void ClearDialogAnswers() override
    {
        // Both stores are cleared: answers given before the preferences existed went to the base
        // implementation, later ones to the preferences.
        IPreferencesService::ClearDialogAnswers();
        if (gPrefsMgr) gPrefsMgr->ClearDialogAnswerSettings(false);
    }
    // Tinting counts as allowed while there is no application object to ask.
    bool AllowTinting() override { return gApplication == nullptr || gApplication->AllowTinting(); }
    bool UseLiveWindowDrags() override
    {
        // The failed-check dialog turns live drags off even before the
        // preferences exist.
        if (gPrefsMgr == nullptr) return !FErrMgr::AssertionDialog() && IPreferencesService::UseLiveWindowDrags();
        return gPrefsMgr->UseLiveWindowDrags();
    }
    UInt32 DialogTimeoutSeconds() override
    {
        if (!gPrefsMgr) return 0;
        const SInt32 seconds = gPrefsMgr->GetPreferenceSource(QY_DialogTimeout)->QY_DialogTimeout;
        // Zero and negative settings both give 0, as missing preferences do. Without the test a
        // setting of -1 would become 4294967295 seconds in the unsigned result.
        return seconds > 0 ? static_cast<UInt32>(seconds) : 0;
    }

    bool TextTraits(GenericPreferences* source, const char* key, TextTraitsRecord& traits) override
    {
        const PreferenceKey* k = FindKeyOfType(key, kPrefTextTraits);
        if (!k) return false;
        // Without preferences the factory traits hold.
        PreferencesRecord factory;
        // Only an unknown key makes this fail. When no record is found the traits are copied from
        // the local factory record, which is why they are copied before the return and no pointer
        // to them is handed out.
        PreferencesRecord* record = Record(source, k);
        traits = *static_cast<TextTraitsRecord*>(k->field(record ? *record : factory));
        return true;
    }

    // ---- typed preferences of the picture files and the picture clipboard ----
    bool PreferenceOSType(GenericPreferences* source, const char* key, OSType& out) override
    {
        // The key may be null here. Record then answers null too, so the return on a null record
        // comes before the key is used to reach the field.
        const PreferenceKey* k = FindKeyOfType(key, kPrefOSType);
        PreferencesRecord* record = Record(source, k);
        if (!record) return false;
        out = *static_cast<OSType*>(k->field(*record));
        return true;
    }
    bool PreferenceShort(GenericPreferences* source, const char* key, SInt16& out) override
    {
        const PreferenceKey* k = FindKeyOfType(key, kPrefShort);
        PreferencesRecord* record = Record(source, k);
        if (!record) return false;
        out = *static_cast<SInt16*>(k->field(*record));
        return true;
    }

private:
    // The record supplying key along source's chain (the application's when
    // source is null); null without preferences or key.
    static PreferencesRecord* Record(GenericPreferences* source, const PreferenceKey* key)
    {
        GenericPreferences* p = PrefObj(source);
        return p && key ? p->GetPreferenceSource(key->id) : nullptr;
    }
};

class AppPolygonGates : public IPolygonGateService {
public:
    ETransformMatch MatchTransforms(FGate* gate, GraphSpec* spec, SString& specX, SString& specY) override
    {
        // Transformations are compared only when both sides use transformed parameters. If just
        // one side does, the answer is a mismatch; if neither does, the axis names are handed out
        // for the caller to compare. The two names are filled in that last case only.
        if (!gate || !spec) return kTransformMismatch;
        if (spec->UsesTransformedParms()) {
            if (!gate->UsesTransformedParms()) return kTransformMismatch;
            TSArray<ParameterTransformation>* mine = nullptr;
            gate->GetTransformations(mine);
            SwappableParmTransArray vectors;
            // The gate may leave the list null; vectors then stays empty and the comparison still
            // runs with the pivot and the scales.
            if (mine)
                for (SInt32 i = 0; i < mine->GetCount(); ++i)
                    vectors.InsertItem(vectors.GetCount(), (*mine)[i]);
            float x0, x1, y0, y1;
            gate->GetTransformScales(x0, x1, y0, y1);
            return spec->CompareTransformTo(vectors, gate->GetTransformPivot(), x0, x1, y0, y1)
                       ? kTransformMatch
                       : kTransformMismatch;
        }
        if (gate->UsesTransformedParms()) return kTransformMismatch;
        specX = spec->GetXAxisName();
        specY = spec->GetYAxisName();
        return kCompareAxisNames;
    }

    bool IsReferential(FGate* gate) override { return gate && gate->IsReferential(); }
    void GetReferentialQYML(FGate* gate, SString& out) override
    {
        // Without a gate the text is cleared, so the caller does not go on with what the string
        // held before.
        if (gate)
            gate->GetReferentialQYML(out);
        else
            out.Clear();
    }
    void SetReferentialQYML(FGate* gate, SString& text) override
    {
        if (gate) gate->SetReferentialQYML(text);
    }

    bool GetTethering(FGate* gate, SString& text, SString& xName, SString& yName) override
    {
        auto* polygonGate = dynamic_cast<FPolygonGate*>(gate);
        // The three strings are written only for a tethered polygon gate; for another kind of
        // gate, or none, they stay as they were and the answer is false.
        if (!polygonGate || !polygonGate->IsTethered()) return false;
        polygonGate->GetTethering(text);
        polygonGate->GetPolyXChannelName(xName);
        polygonGate->GetPolyYChannelName(yName);
        return true;
    }
};

}  // namespace

void InstallClassLibraryServices()
{
    // Statics, because the slots keep plain addresses of these objects and use them long after
    // this function has returned. Calling the function again installs the same five objects.
    static AppMessageTables sMessages;
    static TaskManagerCancel sCancel;
    static AppPreferencesService sPreferences;
    static AppPolygonGates sGates;
    static WorkspaceIgnoredAttributes sIgnored;
    // Comes ahead of the other installs, so a check that fails in one of them already finds its
    // reporter.
    InstallFailedCheckReporter();
    AppMessageService::Install(&sMessages);
    TaskCancelService::Install(&sCancel);
    PreferencesService::Install(&sPreferences);
    InstallQYMLTextBoxes();
    InstallLayoutItemDialogs();
    PolygonGateService::Install(&sGates);
    IgnoredAttributes::Install(&sIgnored);
    InstallWorkspaceWindows();
    InstallDocumentsServices();
    InstallPopupMenuControlService();
    InstallPicturePrinting();
    InstallPlatformWorkspace();
    InstallTransferDialogs();
    InstallFitNodeWindows();
    InstallGraphWindowTools();
    InstallGateDialogs();
    InstallCompMatrixCommand();
    InstallCompMatrixDialogs();
    InstallPreferencesDialogs();
    InstallPrintArrangementDialog();
    InstallPrintWorkspaceName();
    // Before any stand-in or dialog, so that one put back restores the tree's.
    InstallAnalysisServices();
    InstallSampleValidityReports();
}
