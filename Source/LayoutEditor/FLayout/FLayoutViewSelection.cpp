// Commands on a layout page's selected items, and the QYML sample lookups
// of its text items.
#include "Source/LayoutEditor/FLayout/FLayoutView.h"

// Answers questions about a layout page's selection and its text samples with fixed results. The
// selection tests and the item dialog return false, the attribute query reports kObAttrStateNone,
// and the sample lookups give null or an empty id.
bool FLayoutView::SingleGraphSelected()
{
    return false;
}

bool FLayoutView::SelectedIncludeGraphs()
{
    return false;
}

bool FLayoutView::AnySelectedGraphsNonOrthogonal()
{
    return false;
}

void FLayoutView::TransposeAxes() {}

void FLayoutView::OpenOriginalNodes() {}

void FLayoutView::PolyChromatize() {}

void FLayoutView::Clockerize() {}

void FLayoutView::UniformOverlays() {}

void FLayoutView::InsertCompMatrix() {}

bool FLayoutView::DoMultiItemInfoDLog()
{
    return false;
}

void FLayoutView::IterateGetValue(ObAttribute, ObAttributeState& state, void*)
{
    // The state is set on every call, so the caller's variable needs no starting value; the value
    // pointer is not touched.
    state = kObAttrStateNone;
}

void FLayoutView::IterateSetValue(ObAttribute, void*) {}

void FLayoutView::IterateFillParameterMenu(SPopupMenu*) {}

void FLayoutView::AddItemToMenu(SStringArray&, SStringArray&, ObDraw*, long&) {}

void FLayoutView::GetQYMLSamples(SString&, SString&, SString&, SString&, SampleArray&, SInt32) {}

FSample* FLayoutView::GetQYMLSample(SString&, SString&, SString&, SString&)
{
    return nullptr;
}

void FLayoutView::GetSamplesFor(QYMLPieceType, SString&, SampleArray&) {}

void FLayoutView::GetSampleFor(QYMLPieceType, SString&, SampleIDT& id)
{
    // Overwrites the id passed in, so one left from an earlier lookup cannot be taken for this
    // answer.
    id = SampleIDT{};
}

void FLayoutView::FillTextPieceInfo(QYMLPieceInfo&, char*&) {}
