// The event-number gate dialog (layout 567): a range of events typed from
// 1, or, for index-sorted samples, one gate per well.
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/UI/Gates/GateDialogs.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/Gates/GateDialogSupport.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <string>

using namespace gatedialog;

namespace {

// Makes or edits a gate on a range of event numbers, or hands over to FEventNumberGate to create
// gates from index information. Users type numbers counted from 1 while the gate stores bounds
// counted from 0, so loading adds one and saving subtracts one. The loop checks the name on each
// pass and reads the two bounds only when Create is accepted.
constexpr SInt32 kEventGateUsageCounter = 55;

}  // namespace

void RunEventNumberGateDialog(FAnalysisNode* node, bool edit)
{
    TaskApplicationService::Get().AddUsage(kEventGateUsageCounter, 1.0f);
    // The lines below use the node without a null test, so callers must pass a population or
    // sample node.
    AssertMsg_(node != nullptr && (node->IsPopulation() || node->GetType() == kSampleNodeType),
               "node is a population node");
    auto* population = node->IsPopulation() ? dynamic_cast<FPopulationNode*>(node) : nullptr;
    // Stays null unless edit is set and the population holds an event-number gate; the dialog then
    // makes a new gate under the node.
    FEventNumberGate* edited =
        edit && population != nullptr ? dynamic_cast<FEventNumberGate*>(population->GetGate()) : nullptr;
    FAnalysisNode* parent = edited != nullptr ? dynamic_cast<FAnalysisNode*>(node->Parent()) : node;
    FSample* sample = node->ParentSample();
    if (parent == nullptr || sample == nullptr) return;

    StDialogHandler handler(567, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) AssertionFailed("dialog", __FILE__, __LINE__);
    LPane* indexCaption = RequirePane<LPane>(dialog, 'IxCp', "indexCap");
    LPane* range = RequirePane<LPane>(dialog, 'Rang', "rangeCap");
    LPane* indexButton = RequirePane<LPane>(dialog, 'Indx', "indexButton");
    LPane* create = RequirePane<LPane>(dialog, 'Cre8', "createButton");
    auto* nameField = RequirePane<LEditField>(dialog, 'Name', "subsetName");
    auto* firstField = RequirePane<LEditField>(dialog, 'Frst', "lower");
    auto* lastField = RequirePane<LEditField>(dialog, 'Last', "upper");
    LPane* nameInUse = RequirePane<LPane>(dialog, 'NmHn', "errorMsg");
    LPane* byRow = RequirePane<LPane>(dialog, 'ORow', "orgRow");

    const bool indexed = FEventNumberGate::SampleHasIndexedInfo(sample);
    // The caption, the button and the row option belong together and appear only if the sample has
    // index information.
    for (LPane* p : {indexCaption, indexButton, byRow}) ShowPane(p, indexed);
    // The range is shown as guidance. Numbers outside it do not disable Create, which depends on
    // the name alone.
    SetCaption(range, SString(("Enter values between 1 and " + std::to_string(sample->GetNRows())).c_str()));
    if (edited != nullptr) {
        SString name;
        node->GetName(name);
        nameField->SetText(StdOf(name));
        SInt32 first = 0, last = 0;
        edited->GetGateBounds(first, last);
        // Stored bounds 0 and 99 are shown as 1 and 100. Widening to 64 bits first keeps the
        // addition from overflowing at the largest 32-bit value.
        firstField->SetText(std::to_string(SInt64(first) + 1));
        lastField->SetText(std::to_string(SInt64(last) + 1));
    } else {
        // The default name is incremented until it is free under the parent.
        SString name("Event Number Gate");
        FPopulationNode* existing = nullptr;
        while (parent->HasPopulation(name, existing) && existing != nullptr) name.IncrementName();
        nameField->SetText(StdOf(name));
    }
    dialog->Show();

    for (;;) {
        const std::string name = nameField->GetText();
        FPopulationNode* existing = nullptr;
        if (!name.empty()) parent->HasPopulation(TextOf(name), existing);
        // An edited population may keep its own name. For a new gate the exception has no effect,
        // since a node is not found among its own children.
        const bool inUse = existing != nullptr && existing != population;
        // An empty name is not looked up above, so the blank test is what refuses it.
        const bool ready = !inUse && !IsBlankText(name);
        EnablePane(create, ready);
        ShowPane(nameInUse, inUse);

        const MessageT message = handler.DoDialog();
        if (message == 'Cncl') return;
        // Ignores the name and both bounds and works from the node itself, even when the dialog
        // was opened to edit a gate; that gate is left unchanged. The row option is read only now,
        // just before it is passed on.
        if (message == 'Indx' && indexed) {
            const bool organize = byRow->GetValue() != 0;
            FEventNumberGate::CreateIndexedGates(node, organize);
            return;
        }
        // Any other message leads back to the top, where the name is checked again.
        if (message != 'Cre8' || !ready) continue;
        // Typed from 1; the computation clamps them to the sample's events.
        // A number below 1 stands for the first event, as the computation
        // takes it: stored so, a bound is always an event index.
        const SInt32 first = std::max<SInt32>(firstField->GetValue(), 1) - 1;
        // Typing 100 stores 99, while 0 or a negative number stores 0, the index of the first
        // event.
        const SInt32 last = std::max<SInt32>(lastField->GetValue(), 1) - 1;
        if (edited != nullptr) {
            edited->SetGateBounds(first, last);
            population->SetName(TextOf(name));
            // Invalidated last, when the bounds and the name are already in place.
            population->InvalidateData(false);
            return;
        }
        FGateMgr* mgr = nullptr;
        GateSampleOf(parent, mgr);
        FEventNumberGate* gate = mgr != nullptr ? mgr->MakeEventGate() : nullptr;
        // Without a manager or a gate the dialog closes and nothing is added.
        if (gate == nullptr) return;
        // The bounds are set before the gate is attached, so the new population starts with its
        // final range.
        gate->SetGateBounds(first, last);
        AddGatePopulation(gate, parent, TextOf(name));
        return;
    }
}
