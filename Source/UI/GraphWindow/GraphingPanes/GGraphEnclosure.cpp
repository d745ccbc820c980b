/*
 * Surrounds a graph pane with the margin for its axes and keeps the window's statistic captions
 * and Y-axis pop-up in step with the graph. FinishCreateSelf finds the pane and its window, on
 * which the other methods rely. The pane calls back during its work: it takes its plot rectangles
 * from GetRects, runs SetStatFields from Plot once the gates are computed, and runs SetAxisLabels
 * after a change of specification. Drawing goes the other way, from DrawAxes to the picture the
 * pane owns.
 */
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <string>

GGraphEnclosure::GGraphEnclosure(LStream* stream) : LView(stream) {}

void GGraphEnclosure::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    // The lookup waits for FinishCreateSelf because the sub-panes do not exist yet while the
    // constructor runs.
    fContentPane = dynamic_cast<GGraphPane*>(FindPaneByID('Ctnt'));
    if (fContentPane == nullptr) AssertionFailed("fContentPane", __FILE__, __LINE__);
    fGraphWindow = fContentPane->GetWindow();
    SetAxisLabels();
}

void GGraphEnclosure::DrawSelf() { DrawAxes(); }

void GGraphEnclosure::DrawAxes()
{
    if (fContentPane == nullptr) AssertionFailed("fContentPane", __FILE__, __LINE__);
    // GetAxesPic remakes the picture when the plot's size has changed. While a new plot is pending
    // it can return null, and the picture PurgePlot set aside is drawn instead.
    Pic* axes = fContentPane->GetAxesPic();
    if (axes == nullptr) axes = fContentPane->GetInvalAxesPic();
    if (axes == nullptr) return;
    Rect frame;
    CalcLocalFrameRect(frame);
    axes->Draw(&frame);
}

Rect GGraphEnclosure::GetContentRect()
{
    Rect r = {0, 0, 0, 0};
    if (fContentPane == nullptr) return r;
    SPoint32 paneAt, ownAt;
    SDimension16 size;
    // With the pane at (60, 20), the enclosure at (10, 5) and a pane of 200 by 150, the result
    // runs from (50, 15) to (250, 165).
    fContentPane->GetFrameLocation(paneAt);
    fContentPane->LPane::GetFrameSize(size);
    GetFrameLocation(ownAt);
    r.left = SInt16(paneAt.h - ownAt.h);
    r.top = SInt16(paneAt.v - ownAt.v);
    r.right = SInt16(r.left + size.width);
    r.bottom = SInt16(r.top + size.height);
    return r;
}

void GGraphEnclosure::GetRects(Rect& plot, Rect& frame)
{
    plot = GetContentRect();
    CalcLocalFrameRect(frame);
}

// ---- the Y-axis pop-up and the statistic fields ---------------------------------------------

namespace {

// The window's pane of that ID when it is of the class, else null.
template <class PaneClass>
PaneClass* EnclosureFieldOf(LWindow* window, PaneIDT id)
{
    return window != nullptr ? dynamic_cast<PaneClass*>(window->FindPaneByID(id)) : nullptr;
}

}  // namespace

void GGraphEnclosure::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn)
{
    // The pane goes first, so the arrow replaces a cursor it may have set.
    if (fContentPane != nullptr) fContentPane->AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
    UCursor::Normalize();
}

void GGraphEnclosure::SetAxisLabels()
{
    if (fContentPane == nullptr || fContentPane->GetTwistNode() == nullptr || fContentPane->GetSample() == nullptr)
        return;
    GAxisPopup* yPopup = EnclosureFieldOf<GAxisPopup>(fGraphWindow, 'pop2');
    if (yPopup == nullptr) return;
    switch (fContentPane->GetGraphType()) {
    case kGraphTypeCellCycle:
    case kGraphTypeComparison:
        yPopup->Disable();
        break;
    // For this type the pop-up keeps whatever state it had.
    case kGraphTypeCDF:
        break;
    default:
        yPopup->Enable();
        break;
    }
}

bool GGraphEnclosure::ContentPaneGates()
{
    return dynamic_cast<GatePane*>(fContentPane) != nullptr;
}

void GGraphEnclosure::SetStatFields()
{
    if (fContentPane == nullptr) return;
    FGraphNode* node = fContentPane->GetTwistNode();
    if (node == nullptr) return;
    const SInt32 count = node->Count(true);
    GraphSpec* spec = fContentPane->GetGraphSpec();
    FSample* sample = node->ParentSample();
    // -1 marks an unknown total; setCount turns a negative value into an empty caption, while 0 is
    // shown as a number.
    const SInt32 total = sample != nullptr ? sample->GetNRows() : -1;

    // Unknown numbers show as empty captions.
    auto setCount = [this](PaneIDT id, SInt32 value) {
        if (SCaption* caption = EnclosureFieldOf<SCaption>(fGraphWindow, id)) {
            if (value >= 0) caption->SetValue(value);
            else caption->SetDescriptor(SString(""));
        }
    };
    setCount('Totl', total);
    setCount('Visb', count);
    if (SCaption* percent = EnclosureFieldOf<SCaption>(fGraphWindow, 'Pcnt')) {
        SString text;
        // A total of 0 skips the division and leaves the caption empty; 250 of 1000 gives 25,
        // written with the preferred significant figures, or 3 without preferences.
        if (total > 0 && count >= 0) {
            const double value = double(float(count)) * 100.0 / double(float(total));
            GenericPreferences* prefs = nullptr;
            if (FWorkspace* workspace = node->GetWorkspace()) prefs = WorkspacePrefsOf(workspace);
            prefs = PrefObj(prefs);
            const SInt32 figures = prefs != nullptr ? prefs->GetSigFigs(float(count)) : 3;
            text.Assign(value, figures);
            text.Append('%');
        }
        percent->SetDescriptor(text);
    }

    if (LEditField* stats = EnclosureFieldOf<LEditField>(fGraphWindow, 'Stat')) {
        FPopulationNode* population = node->FindDependentGateNode();
        // This leaves the whole method: with a 'Stat' field present, a pane that does not gate
        // also skips the shown-count captions below.
        if (!ContentPaneGates()) return;
        if (population != nullptr) {
            SString text;
            const UInt32 type = population->GetType();
            // Other types clear the field, since the text stays empty; without a population it
            // keeps its content.
            if (type == 2 || type == 3) population->GetChildrensStatsStr(text);
            stats->SetText(std::string(text.Data(), size_t(text.Length())));
        }
    }

    SInt32 shown = 0;
    if (spec != nullptr && (spec->GetType() == kGraphTypeDotPlot || spec->GetType() == kGraphTypePolyChromatic))
        shown = spec->EventsToDisplay(count);
    // Both captions appear only when some events are left out: 2000 shown of 10000 makes them
    // visible, while an unknown count of -1 or a result of 0 hides them.
    const bool fewer = shown > 0 && count > shown;
    if (fewer) {
        if (SCaption* caption = EnclosureFieldOf<SCaption>(fGraphWindow, 'Shwn')) caption->SetValue(shown);
    }
    ShowHide(EnclosureFieldOf<LPane>(fGraphWindow, 'ShwC'), fewer);
    ShowHide(EnclosureFieldOf<LPane>(fGraphWindow, 'Shwn'), fewer);
}
