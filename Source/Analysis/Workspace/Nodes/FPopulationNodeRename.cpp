// What a population does when it is renamed, when a copied analysis lands
// on it or is dropped on it, when it is duplicated into another sample or
// group, when its sample's parameters change; the texts that label its gate
// on graphs, and its rows of a group's database tables.
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Analysis/QYML/QYMLSingleSample.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

#include <ctime>
#include <vector>

namespace {

// Written into the label template as a statistic's name, so it has to be spelled as the template
// evaluation knows it.
const char* const kFreqOfParentName = "Freq. of Parent";

// The database tables' running date and time texts.
void DatabaseDateTime(SString& date, SString& time)
{
    // The month names are fixed here so that the date text does not depend on the user's language
    // settings. tm_mon counts from 0 and so indexes the table directly; tm_year counts from 1900.
    static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    date.Assign(SInt32(local.tm_mday), 2);
    date.Append('-');
    date.Append(kMonths[local.tm_mon % 12]);
    date.Append('-');
    date.Append(SInt32(local.tm_year + 1900));
    time.Assign(SInt32(local.tm_hour), 2);
    time.Append(':');
    SString minutes;
    minutes.Assign(SInt32(local.tm_min), 2);
    time.Append(minutes);
}

// The polygon of a polygon gate; null for any other gate.
ObPolygon* PolygonOf(FGate* gate)
{
    // A null gate is fine: the cast of a null pointer gives null, so callers pass GetGate()
    // straight in.
    auto* polygonGate = dynamic_cast<FPolygonGate*>(gate);
    return polygonGate != nullptr ? polygonGate->GetPolygon() : nullptr;
}

}  // namespace

// ---- database rows ------------------------------------------------------------------------

SString FPopulationNode::DatabaseField(const SString& text)
{
    // Quotes are doubled and line ends escaped, so no field can end its
    // row or its quotes early.
    SString out;
    // Each character is handled once, so a backslash added as an escape is not escaped again. The
    // text it's becomes 'it''s', and an empty text becomes a pair of quotes, which keeps the field
    // in its place in the row.
    out.Append('\'');
    for (SInt32 i = 0; i < text.Length(); ++i) {
        const char c = text.Data()[i];
        switch (c) {
            case '\'': out.Append("''"); break;
            case '\\': out.Append("\\\\"); break;
            case '\r': out.Append("\\r"); break;
            case '\n': out.Append("\\n"); break;
            default: out.Append(c); break;
        }
    }
    out.Append('\'');
    return out;
}

void FPopulationNode::PutPopulationRecordSelf(SFileStream& gating, SFileStream& boundary, SFileStream&,
                                              SInt32 parentKey, SInt32 key)
{
    SString date, time;
    DatabaseDateTime(date, time);
    FSample* sample = ParentSample();
    if (sample == nullptr) AssertionFailed("sample", __FILE__, __LINE__);
    FGate* gate = GetGate();
    // Only a polygon gate writes boundary rows. For other gates, or none, the axis names stay
    // empty and validated stays false, so the gating row says "no" and "single".
    auto* polygonGate = dynamic_cast<FPolygonGate*>(gate);
    SString xName, yName;
    bool validated = false;
    if (polygonGate != nullptr && polygonGate->GetPolygon() != nullptr) {
        // The vertices are written under the same key as the gating row below, which is what ties
        // the two tables together.
        const SString vertices = polygonGate->GateVerticesString(key);
        boundary.WriteBytes(vertices.Data(), vertices.Length());
        polygonGate->GetPolyXChannelName(xName);
        // yName is left empty for a one-dimensional gate, and that emptiness is what later selects
        // "single" over "double".
        if (!polygonGate->IsOneDimensionalGate()) polygonGate->GetPolyYChannelName(yName);
        validated = polygonGate->GetPolygon()->GetValidated();
    }
    SString fileName, name, annotation;
    sample->GetFileName(fileName);
    GetName(name);
    GetAnnotation(annotation);

    // The order is the table's column order: key, date, time, validated, parent key, single or
    // double, file name, population name, x, y, annotation. The two keys are bare numbers, while
    // each text goes through DatabaseField. A CR ends the row.
    SString row;
    row.Append(key);
    row.Append(',');
    row.Append(DatabaseField(date));
    row.Append(',');
    row.Append(DatabaseField(time));
    row.Append(',');
    row.Append(DatabaseField(SString(validated ? "yes" : "no")));
    row.Append(',');
    row.Append(parentKey);
    row.Append(',');
    row.Append(DatabaseField(SString(yName.IsEmpty() ? "single" : "double")));
    for (const SString* field : {&fileName, &name, &xName, &yName, &annotation}) {
        row.Append(',');
        row.Append(DatabaseField(*field));
    }
    row.Append('\r');
    gating.WriteBytes(row.Data(), row.Length());
}

// ---- renaming ---------------------------------------------------------------------------

bool FPopulationNode::SetName(const SString& name)
{
    // The old path has to be taken before the name changes, since afterwards PopulationPath gives
    // the new one. HandleRenamedNode fills the second entry.
    SStringArray paths;
    PopulationPath(*paths[0]);
    SString oldName;
    TwistListNode::GetName(oldName);
    if (name.IsEqual(oldName)) return false;
    if (!TwistListNode::SetName(name)) return false;
    SString newName;
    // The name is read back and compared because the stored name decides, not the argument: when
    // the base class accepts the call but the name is still the old one, nothing is propagated.
    TwistListNode::GetName(newName);
    if (newName.IsEqual(oldName)) return false;
    HandleRenamedNode(oldName, paths, false);
    return true;
}

bool FPopulationNode::Rename()
{
    SStringArray paths;
    PopulationPath(*paths[0]);
    SString oldName;
    TwistListNode::GetName(oldName);
    // Unlike SetName, the result is the base class's own answer and does not say whether the name
    // changed. The names are compared separately, and only a real change is propagated.
    const bool result = TwistListNode::Rename();
    SString newName;
    TwistListNode::GetName(newName);
    if (!newName.IsEqual(oldName)) HandleRenamedNode(oldName, paths, false);
    return result;
}

// Runs after the new name is stored, with the old path in paths[0]. It updates the node's windows,
// then the polygon and the parent's windows, then reapplies the group analyses unless noReapply is
// set, and broadcasts last, when the tree is in its final state.
void FPopulationNode::HandleRenamedNode(const SString& oldName, SStringArray& paths, bool noReapply)
{
    IGraphWindowService& windows = GraphWindowService::Get();
    for (LWindow* window = GetGraphWindow(1); window != nullptr; window = NextGraphWindow(window))
        windows.SetGateSequence(window, this);
    // The gate is drawn in the windows of the population above, so outlines and group analyses
    // matter only when there is one.
    if (auto* parent = dynamic_cast<FPopulationNode*>(Parent())) {
        if (ObPolygon* polygon = PolygonOf(GetGate())) {
            SString name;
            TwistListNode::GetName(name);
            polygon->SetName(name);
        }
        // The windows are given the old name, as the polygon already carries the new one by now.
        TellGatingWindows(parent, [&oldName](IGraphWindowService& gating, LWindow* window) {
            gating.PolygonRenamed(window, oldName);
        });
        if (!noReapply) {
            FSample* sample = ParentSample();
            if (sample == nullptr) AssertionFailed("sample", __FILE__, __LINE__);
            // Nodes that came from a group are the group's no longer: the
            // group analyses are applied again under the new name.
            std::vector<TaskExecutorRef> subtree;
            // The subtree is collected in full before any node is changed, so the walk does not
            // run over nodes being altered. A reference that gives null later fails the cast and
            // is skipped.
            TreeIterator walk(this, false, true);
            STreeNode* node = nullptr;
            while (walk.Next(node)) subtree.emplace_back(node);
            for (const TaskExecutorRef& ref : subtree)
                if (auto* analysis = dynamic_cast<FAnalysisNode*>(ref.Get())) analysis->SetSource(nullptr, true);
            // Comes after the sources are cleared; in the other order the nodes just added again
            // would lose their group too.
            if (FGroupMgr* groups = GetGroupMgr()) groups->ReAddAllGroupAnalyses(sample, nullptr);
        }
    }
    // The array belongs to the caller, a local in SetName and Rename, so a listener must copy the
    // paths it wants to keep and not hold the pointer.
    PopulationPath(*paths[1]);
    BroadcastMessage(kNodeRenamedMessage, &paths);
}

// ---- gate labels --------------------------------------------------------------------------

void FPopulationNode::CreateGateAnnotationString(GenericPreferences* preferences, SString& out, bool withFrequency,
                                                 bool withName)
{
    GenericPreferences* prefs = PrefObj(preferences);
    out.Clear();
    if (prefs != nullptr) out.Assign(prefs->GetPreferenceSource(GW_GateAnnotationQYML)->GW_GateAnnotationQYML);
    // A template from the preferences is taken whole, and withName and withFrequency then have no
    // effect. They shape only the built-in template.
    if (!out.IsBlank()) return;
    out.Clear();
    if (withName) {
        out.Append('<');
        out.Append(QYMLPropertyString);
        out.Append(" :");
        out.Append(QYMLNodeProperty_Name);
        out.Append('>');
        // The CR stands only between the two parts. With just one flag set there is a single tag,
        // and with neither the result is empty.
        if (withFrequency) out.Append('\r');
    }
    if (withFrequency) {
        out.Append('<');
        out.Append(QYMLStatString);
        out.Append(" :");
        out.Append(kFreqOfParentName);
        out.Append('>');
    }
}

void FPopulationNode::GetGateAnnotationString(const SString& text, SString& out, bool computeNow,
                                              GenericPreferences* preferences)
{
    out.Clear();
    SString path, templ(text);
    PopulationPath(path);
    GenericPreferences* prefs = PrefObj(preferences);
    // Set up before the evaluation and in scope until it is over. Without preferences the figures
    // are the current global setting of SString.
    StQYMLSigFigs figures(prefs != nullptr ? prefs->GetSigFigs() : SString::fFloatingPointSigFigs);
    // The template is evaluated on the parent sample at this population's path, so a statistic in
    // it refers to this population. computeNow is handed on to the evaluation.
    QYMLSingleSample evaluator(ParentSample());
    evaluator.Evaluate(templ, path, out, computeNow);
}

// ---- duplicates and copies ----------------------------------------------------------------

SInt16 FPopulationNode::AskDupAction()
{
    // An answer other than the three named ones counts as cancel.
    switch (AnalysisNodeQuestions::Get().AskDupAction()) {
        case 'Repl': return kDupActionReplace;
        case 'Reta': return kDupActionRetain;
        case 'Rena': return kDupActionRename;
        default: return kDupActionCancel;
    }
}

TwistListNode* FPopulationNode::DupSelf(FGateOwner* destination)
{
    if (destination == nullptr) AssertionFailed("destOwner", __FILE__, __LINE__);
    FPopulationNode* copy = nullptr;
    FSample* sample = nullptr;
    // The destination decides the class of the copy. For a group, sample stays null, and
    // AttachConverters below is called with null.
    if (destination->IsSample()) {
        copy = new FPopulationNode(this);
        sample = dynamic_cast<FSample*>(destination);
    } else {
        copy = new FGroupPopulationNode(this);
    }
    FGateMgr* manager = destination->GetGateMgr();
    FGate* gate = GetGate();
    // Without a manager to hold a gate, or without a gate to copy, the node is returned as its
    // constructor made it.
    if (manager == nullptr || gate == nullptr) return copy;
    // Until it is returned, the copy has no owner but this function, so it is deleted when
    // duplicating the gate or attaching the converters throws.
    try {
        // A gate bit has meaning only within one manager, so the copy must take the bit of the
        // duplicate and cannot keep the one it took from this node.
        FGate* duplicate = manager->DuplicateGate(gate, copy);
        // No free gate bit: the copy has no gate.
        copy->SetMaskBit(duplicate != nullptr ? duplicate->GetGateBit() : SInt16(0));
        if (duplicate != nullptr) duplicate->AttachConverters(sample);
    } catch (...) {
        delete copy;
        throw;
    }
    return copy;
}

// Ends in one of three ways: an equivalent gate stays and takes only the look of the source's, a
// different one is replaced by a duplicate, and without a manager or a source gate the present
// gate stays as it is. In each case the not-gate is dropped and the graph part is copied.
void FPopulationNode::CopyContentSelf(TwistListNode* source)
{
    auto* from = dynamic_cast<FPopulationNode*>(source);
    // The gate owner's manager: a group population's gate is its group's.
    FGateOwner* owner = GetGateOwner();
    FGateMgr* manager = owner != nullptr ? owner->GetGateMgr() : nullptr;
    // The not-gate is released while its bit is still known; the reset to -1 after it then marks
    // that there is none.
    if (manager != nullptr) ReleaseNotGate(manager);
    fNegativeMaskBit = -1;
    FGate* mine = GetGate();
    FGate* theirs = from != nullptr ? from->GetGate() : nullptr;
    // Comparing the pointers first covers a shared gate and also two nodes without gates.
    // IsGateEquivalent is asked only when both gates exist.
    const bool equivalent = mine == theirs || (mine != nullptr && theirs != nullptr && mine->IsGateEquivalent(theirs));
    if (equivalent) {
        // A source without a group leaves this node's own group link unchanged.
        if (FGroup* group = source->GetSource()) SetSource(group, false);
        ObPolygon* polygon = PolygonOf(mine);
        ObPolygon* sourcePolygon = PolygonOf(theirs);
        // Only the label position and the colors are copied, so membership and counts stay valid
        // and nothing is invalidated. A polygon shared by both nodes is skipped.
        if (polygon != nullptr && sourcePolygon != nullptr && polygon != sourcePolygon) {
            polygon->SetAnnotationOffset(sourcePolygon->GetAnnotationOffset());
            polygon->SetFillColor(sourcePolygon->GetFillColor());
            polygon->SetLineColor(sourcePolygon->GetLineColor());
            // The outline is drawn in the parent's graphs, so those windows are redrawn and not
            // this node's own.
            if (auto* parent = dynamic_cast<FPopulationNode*>(Parent()))
                for (LWindow* w = parent->GetGraphWindow(1); w != nullptr; w = parent->NextGraphWindow(w))
                    GraphWindowService::Get().InvalidateGraph(w);
        }
    } else if (manager != nullptr && theirs != nullptr) {
        // The outline goes first, because it is found through the polygon of the gate that the
        // next line deletes.
        RemoveOutlineFromParentWindows();
        // The bit is read from the master, where a clipboard or drag copy keeps its mask bit.
        manager->DeleteGate(Alias(0)->fMaskBit);
        FGate* duplicate = manager->DuplicateGate(theirs, this);
        SetMaskBit(duplicate != nullptr ? duplicate->GetGateBit() : SInt16(0));
        if (ObPolygon* polygon = PolygonOf(duplicate)) {
            // Done after the new bit is set, so that windows told of the polygon find the new gate
            // through this node. The outline is deselected first so that it does not carry over a
            // selection from the source.
            polygon->Select(false);
            TellGatingWindows(Parent(), [](IGraphWindowService& windows, LWindow* window) {
                windows.PolygonAdded(window);
            });
        }
        if (duplicate != nullptr) duplicate->AttachConverters(ParentSample());
        // The count and membership came from the deleted gate, so they are discarded before the
        // change of gate is announced.
        InvalidateData(false);
        DefiningGateChanged();
    }
    FGraphNode::CopyContentSelf(source);
}

// Goes through the virtual overload, so a class that overrides the one with a group handles this
// call as well.
bool FPopulationNode::ReceiveDrop(FAnalysisNode* dropped, UInt32& flags) { return ReceiveDrop(dropped, flags, nullptr); }

bool FPopulationNode::ReceiveDrop(FAnalysisNode* dropped, UInt32& flags, FGroup* group)
{
    if (dropped == nullptr) return false;
    // flags is passed on by reference and tested further down, so bits changed during the copy
    // count there.
    dropped->CopyContent(this, false, flags, group);
    FAnalysisNode* first = Child();
    if (first == nullptr) return true;
    SString name;
    dropped->GetName(name);
    // The child is looked up by name because CopyContent gives no pointer to it here. Not finding
    // it is no failure: the drop still counts as received, and only the recalculation and the
    // redraw are left out.
    auto* child = dynamic_cast<FAnalysisNode*>(first->FindByName(name));
    if (child == nullptr) return true;
    FSample* sample = ParentSample();
    // Recalculation needs the events, so it is scheduled only when they are loaded and the flag
    // asks for it. It runs as a task on the child's tree and not within the drop.
    if (sample != nullptr && sample->DataLoaded() && TestBits(flags, kDropRecalcWhenLoaded))
        child->ScheduleTask(kRecalculateTreeTask, kDropRecalculatePriority);
    ShowSublist(true);
    if (IsVisible())
        if (IAnalysisHost* host = GetHost()) host->AdjustPaneImage(false);
    return true;
}

// ---- parameter converters, stains and changed parameters ----------------------------------

void FPopulationNode::InstallConverters()
{
    FSample* sample = ParentSample();
    FGate* gate = GetGate();
    ObPolygon* polygon = PolygonOf(gate);
    // A polygon implies a gate, so gate is used below without a test of its own.
    if (sample == nullptr || polygon == nullptr) return;
    SString yName;
    polygon->GetYAxisName(yName);
    const bool oneD = gate->IsOneDimensionalGate();
    // The rule checked here: a gate is one-dimensional exactly when its y axis has no name.
    if (oneD != yName.IsEmpty()) AssertionFailed("oneD == (yParmName.IsEmpty())", __FILE__, __LINE__);
    gate->AttachConverters(sample);
}

void FPopulationNode::SetGateStainNames()
{
    FSample* sample = ParentSample();
    FGate* gate = GetGate();
    if (sample == nullptr || gate == nullptr) return;
    SStringArray names, stains;
    gate->GetParmNames(names);
    // stains runs parallel to names. A parameter the sample does not have still gets an entry, an
    // empty one, so that each later stain stays at the index of its parameter.
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        SString stain;
        if (GParameter* parameter = sample->FindParmByName(*names[i], false)) parameter->GetStain(stain);
        stains[i]->Assign(stain);
    }
    gate->SetStainNames(stains);
}

// After true the caller must not go on with this node, since it may have been deleted. A gate
// whose parameters changed but still exist is invalidated and gives false.
bool FPopulationNode::NewParmInvalidateDataSelf(GParameter** parameters, SInt16 count)
{
    FSample* sample = ParentSample();
    // A sample without parameters has no graph to fall back to: its graph
    // specifications are left as they are.
    if ((sample == nullptr || sample->GetNParms() > 0) && FGraphNode::NewParmInvalidateDataSelf(parameters, count))
        return true;
    FGate* gate = GetGate();
    if (sample == nullptr || gate == nullptr) return false;
    SStringArray names;
    gate->GetParmNames(names);
    bool changed = false;
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        GParameter* parameter = sample->FindParmByName(*names[i], false);
        if (parameter == nullptr) {
            // The gate can no longer be drawn or computed.
            Delete();
            return true;
        }
        // Parameters are compared by pointer, so the array must hold the sample's own objects.
        // With a null array nothing counts as changed, but a missing parameter is still found.
        for (SInt16 k = 0; k < count && parameters != nullptr; ++k)
            if (parameters[k] == parameter) changed = true;
    }
    // Left until all names are checked, so it happens once at most. If the first parameter changed
    // and the second is missing, the node is deleted without being invalidated first.
    if (changed) InvalidateData(false);
    return false;
}
