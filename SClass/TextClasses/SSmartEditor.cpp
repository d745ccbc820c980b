/*
 * Supplies a smart edit field with candidate values and completes typed text from them.
 * PredictValue asks the virtual GetMenuStrings for the candidates and hands them to
 * SelectPredictedValue, so a derived class that overrides only the list still gets completion.
 * Attaching links editor and field in both directions.
 */
#include "SClass/TextClasses/SSmartEditor.h"

#include "Platform/PowerPlant/LView.h"
#include "SClass/TextClasses/SSmartEditField.h"

#include <cctype>

namespace {

// An empty inStart begins every text, so empty input is completed only when there is a single
// candidate.
bool SmartEditorStartsCaseless(const SString& inText, const SString& inStart)
{
    if (inText.Length() < inStart.Length()) return false;
    for (SInt32 i = 0; i < inStart.Length(); ++i)
        if (SString::ToUpper(inText.Data()[i]) != SString::ToUpper(inStart.Data()[i])) return false;
    return true;
}

}  // namespace

SSmartEditor::SSmartEditor(const SStringArray& inValues, LView* inView, long inPaneID) : fValues(inValues)
{
    AttachToSmartEditField(inView, inPaneID);
}

bool SSmartEditor::CheckCaptionValue(long, const SString&, SString& outCaption) const
{
    outCaption.Clear();
    return false;
}

bool SSmartEditor::PredictValue(long inPaneID, const SString& inTyped, SString& outPredicted)
{
    SStringArray candidates;
    GetMenuStrings(inPaneID, candidates);
    outPredicted.Clear();
    if (candidates.GetCount() == 0) return false;
    SelectPredictedValue(inTyped, candidates, outPredicted);
    return !outPredicted.IsEmpty();
}

void SSmartEditor::GetMenuStrings(long, SStringArray& outValues) { outValues = fValues; }

void SSmartEditor::SelectPredictedValue(const SString& inTyped, SStringArray& inValues, SString& outPredicted)
{
    outPredicted.Clear();
    SInt32 match = -1;
    // The scan goes on after a match because a second one makes the completion ambiguous. With
    // "Red" and "Rose", typing "r" gives nothing, while "re" gives "red", keeping the typed case.
    for (SInt32 i = 0; i < inValues.GetCount(); ++i) {
        if (!SmartEditorStartsCaseless(*inValues[i], inTyped)) continue;
        if (match >= 0) return;  // two or more: nothing
        match = i;
    }
    if (match < 0) return;
    const SString& candidate = *inValues[match];
    outPredicted.Assign(inTyped);
    outPredicted.Append(candidate.Data() + inTyped.Length(), candidate.Length() - inTyped.Length());
}

void SSmartEditor::AttachToSmartEditField(LView* inView, long inPaneID)
{
    fField = inView != nullptr ? dynamic_cast<SSmartEditField*>(inView->FindPaneByID(static_cast<PaneIDT>(inPaneID))) : nullptr;
    if (fField != nullptr) fField->SetEditor(this);
}
