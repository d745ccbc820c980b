// Batch output of the layout editor: a layout produced over the values of
// its iteration attribute.
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"

#include "Source/LayoutEditor/FLayout/FLayoutStream.h"

// Forwards the layout editor's plain DoIt to the form that takes a code, which drops the code and
// runs SRecListDocument::DoIt, so both end in the same document action. The batch calls beside
// them answer with fixed results, such as false from AskBatchLayout and null from MakeFramePic.
void FLayoutEditor::DoIt() { DoIt('DoIt'); }
void FLayoutEditor::DoIt(SInt32) { SRecListDocument::DoIt(); }
void FLayoutEditor::MakeLayout(DataListElement*, SInt32) {}
void FLayoutEditor::MakeHTMLLayout(FLayoutStream&, const SString&, const SString&, LayoutInfoRec&) {}
bool FLayoutEditor::AskBatchLayout(const SString&, LayoutInfoRec*) { return false; }
void FLayoutEditor::BatchedLayout(LayoutInfoRec, DataListElement*) {}
// The count is an output and is set to 0 on every call, so the caller reads a defined value
// whatever it held before.
void FLayoutEditor::BatchLayoutLoop(Handle, LayoutInfoRec, SInt16, SInt16, SInt32& count) { count = 0; }
void FLayoutEditor::MakeLayoutLoop(FLayoutStream&, PicList*, MultiTaskPlaceHolder*, LayoutInfoRec) {}
PicList* FLayoutEditor::MakeFramePic(FLayoutStream&, MultiTaskPlaceHolder*) { return nullptr; }
void FLayoutEditor::MakeRowMarkup(FLayoutStream&, SHtml*) {}
void FLayoutEditor::OutputToView(FLayoutStream&, const SString&, const SString&, LayoutInfoRec&) {}
void FLayoutEditor::OutputToPrint(FLayoutStream&, const SString&, const SString&, LayoutInfoRec&) {}
