// The compensation wizard: the graphs of the controls and spectra.
#include "Source/Platforms/Compensation/FCompWizard.h"

void FCompWizard::RecreateGraphs() {}

void FCompWizard::DrawGraphs() {}

// The reference is to the caller's own pointer, so setting it to null keeps the caller from
// drawing a stale picture. The rectangle and colours are not touched.
void FCompWizard::GetGatePic(long, Pic*& pic, Rect&, bool, RGBColor&, RGBColor&, RGBColor&) { pic = nullptr; }

void FCompWizard::GetSpecPlot(long, bool, Pic*& pic, Rect&, RGBColor&, RGBColor&, RGBColor&, bool)
{
    // As in GetGatePic, null means no picture, and the caller must test for it.
    pic = nullptr;
}

void FCompWizard::CreateSpectralOverlay(TSArray<Pic*>&, TSArray<Rect>&, Rect, bool) {}

void FCompWizard::DrawSpectralGraph(long, Rect&, bool, RGBColor&, RGBColor&, bool, bool, bool) {}

void FCompWizard::GetFluorPic(Pic*& pic, Rect&, RGBColor&, RGBColor&, RGBColor&, RGBColor&) { pic = nullptr; }

void FCompWizard::DrawDotPlot(Rect&, SString&, SString&, FPopulationNode*, RGBColor&, RGBColor&, long) {}

void FCompWizard::GraphicDoubleClick(SPictureClick&) {}

void FCompWizard::OpenGraphic(UInt32, bool, bool) {}

void FCompWizard::OutputGraphic(long) {}

void FCompWizard::SwitchGraphView() {}

void FCompWizard::SwitchMatrixView() {}

void FCompWizard::DrawRTVTable(RowTableView* view, Rect& rect)
{
    // The table draws itself into the caller's rectangle, and without a table nothing is drawn.
    if (view != nullptr) view->DrawSelfNatural(rect);
}
