// Iteration values of the layout editor and the samples a batch page shows.
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"

#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/LayoutEditor/SLayout/SLayoutView.h"

// Answers the layout editor's iteration queries with fixed defaults. The text getters hand back an
// empty string, the batch flag and the step to a next value are false, and the two template calls
// return true.
void FLayoutEditor::ValueChanged() {}

void FLayoutEditor::GetIterationByNthInfo(FGroup*& group, SInt32& n)
{
    // Both outputs are set on every call: no group, and an n of 1.
    group = nullptr;
    n = 1;
}

void FLayoutEditor::SetIterationAttribute(const SString&) {}
void FLayoutEditor::SetDiscriminator(const SString&) {}
void FLayoutEditor::GetIterationAttribute(SString& text) { text.Assign(""); }
void FLayoutEditor::PokeIterationValue(const SString&) {}
void FLayoutEditor::SetIterationValue(const SString&) {}
void FLayoutEditor::GetIterationValue(SString& text) { text.Assign(""); }
void FLayoutEditor::GetDiscriminator(SString& text) { text.Assign(""); }
bool FLayoutEditor::GetBatchFlag() { return false; }
void FLayoutEditor::SetBatchFlag(bool) {}
bool FLayoutEditor::IncrementIterationValue(SString*) { return false; }
// Resetting means setting the empty value, so it takes the same path as any other call of
// SetIterationValue.
void FLayoutEditor::ResetIterationValue() { SetIterationValue(SString("")); }
void FLayoutEditor::ChangeIterationValue(SInt32) {}
void FLayoutEditor::AttributeChanged() {}
void FLayoutEditor::DiscriminatorChanged() {}

SInt32 FLayoutEditor::GetBatchSamples(SampleIDT&, bool, SString&, SStringArray&, SampleArray&, SInt32)
{
    // The reference arguments stay as they came, so only the count of 0 tells the caller that
    // nothing was added.
    return 0;
}

bool FLayoutEditor::CheckIteratorsForTemplate() { return true; }
bool FLayoutEditor::ResetIteratorsForTemplate() { return true; }
void FLayoutEditor::EnableLayoutButtons() {}

SPopupMenu* FLayoutEditor::GetValuePopup() const { return nullptr; }

StIterationInfoSaver::StIterationInfoSaver(FLayoutEditor* editor) : fEditor(editor) {}
StIterationInfoSaver::~StIterationInfoSaver() = default;
