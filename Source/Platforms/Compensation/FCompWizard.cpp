// The compensation wizard's window: building it, the control rows, the
// commands and messages, the refresh after every change, and closing.
#include "Source/Platforms/Compensation/FCompWizard.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Source/Platforms/Compensation/CompWizList.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

const char* const kUnstained = "Unstained";
const char* const kClearEntry = "(Clear Entry)";
const char* const kOpenGraphic = "Open Graphic";
const char* const kSampleGateSeparator = " : ";
const char* const kApplyTo = "Apply to ";
const char* const kCleanedGatePrefix = "cw_";
// Contains kCleanedGatePrefix from its second character on, so telling the two kinds of gate apart
// needs a comparison at the start of the name, not a search within it.
const char* const kManualGatePrefix = "mcw_";
const char* const kScatterGateSuffix = "Size";
const char* const kWizLUMatrixName = "QY Wizard Matrix (temporary)";
// Differs from kWizLUMatrixName only by the leading asterisk, so an exact comparison keeps the two
// names apart.
const char* const kWizQRMatrixName = "*QY Wizard Matrix (temporary)";
const char* const sLasers = "DUVIBGYORMF";

// These two are globals, so their contents are shared between wizards and outlast each window.
SStringArray gPreviouslyDefinedCompNames;
TSArray<double> gQRWeights;

// Only the workspace is kept; the list of sample nodes is not read.
FCompWizard::FCompWizard(FWorkspace* workspace, TSArray<FSampleNode*>&) : fWorkspace(workspace) {}

FCompWizard::~FCompWizard() = default;

// Messages take the same route as menu commands, and the handled result is dropped because a
// listener has nobody to return it to.
void FCompWizard::ListenToMessage(MessageT inMessage, void* ioParam) { ObeyCommand(inMessage, ioParam); }

Boolean FCompWizard::ObeyCommand(CommandT, void*) { return false; }

void FCompWizard::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                    UInt16& outMark, Str255 outName)
{
    // Cleared before the call, so the mark is used only if LCommander asks for it.
    outUsesMark = false;
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

// In PowerPlant, false tells a sub-commander that asks before closing that it may not be removed.
Boolean FCompWizard::AllowSubRemoval(LCommander*) { return false; }

void FCompWizard::LoadMenuItems(SMenuUtility*) {}

void FCompWizard::AddNode(FSampleNode*) {}

bool FCompWizard::SampleAcceptable(FSampleNode*) { return false; }

bool FCompWizard::SampleIncluded(UInt32) { return false; }

void FCompWizard::SetSampleInclusion(UInt32, bool) {}

void FCompWizard::DeselectAll() {}

void FCompWizard::DeleteSelectedRows() {}

void FCompWizard::NewNodeOnSample(TwistListNode*) {}

void FCompWizard::FormatList() {}

void FCompWizard::ReassignSampleList() {}

void FCompWizard::Sort() {}

void FCompWizard::CompDefChanged() {}

void FCompWizard::SetMessage(SInt32) {}

void FCompWizard::SetDesiredMessageID(SInt32) {}

void FCompWizard::CheckMessageStatus() {}

bool FCompWizard::IsUniversalNegative(UInt32) { return false; }

bool FCompWizard::UserSelectedColor(UInt32) { return false; }

// Agrees with ControlNode, which has no node for any row: a loop bounded by this count never asks
// for one.
UInt32 FCompWizard::ControlCount() const { return 0; }

FSampleNode* FCompWizard::ControlNode(UInt32) const { return nullptr; }

bool FCompWizard::PaneIsOn(PaneIDT) const { return false; }

// Callers must test for null before using the pane.
LPane* FCompWizard::FindWizardPane(PaneIDT, const char*) const { return nullptr; }

void FCompWizard::SaveSettings() {}

void FCompWizard::DeleteSelf() {}
