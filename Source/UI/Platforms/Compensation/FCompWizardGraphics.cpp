// The compensation wizard's graph pane: the gate columns of every control,
// the spectral plots and their overlay, the Y-by-Y dot plots of the selected
// control, the map from picture areas back to populations, the matrix
// table's drawing, and the output of the graph picture.
#include "Source/UI/Platforms/Compensation/FCompWizard.h"

#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Strings/SStringTableRender.h"
#include "SClass/Utilities/AppGlobals.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Platforms/Compensation/CompWizardMath.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/Data/Platforms/Compensation/CompWizGraphicsRules.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/PictureOutput.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Text traits resources: this one sets the wizard's titles, hints and spectral labels, the next
// one the matrix table.
constexpr ResIDT kCWGTextTraits = 133;
constexpr ResIDT kCWGTableTextTraits = 138;
// Size of one gate graph in pixels. CompWizGateColumn steps its cells by the width plus 1, so
// neighbours are one pixel apart and k cells take k * 169 - 1 pixels, for instance 506 for three.
constexpr SInt32 kCWGGateCellWidth = 168;
constexpr SInt32 kCWGGateCellHeight = 150;
// Shared by the gate graphs, where it is passed twice, and by the Y-by-Y dot plots, so both kinds
// of picture ask for the same plot type.
constexpr SInt32 kCWGDotPlotType = 5521;
// The layout option that leaves gate names off.
constexpr UInt32 kCWGHideGateNames = 0x2000000;

// QuickDraw coordinates are 16 bits wide while the layout here is added up in 32. Clamping pins a
// coordinate of 40000 to 32767, where a plain cast would wrap it to -25536 and turn a rectangle
// inside out.
SInt16 CWGClamp16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); }

// Takes the sides in the order of Rect itself: top, left, bottom, right. Each side is clamped by
// itself, so a rectangle partly out of range keeps its other sides.
Rect CWGRect(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    return Rect{CWGClamp16(top), CWGClamp16(left), CWGClamp16(bottom), CWGClamp16(right)};
}

SInt32 CWGWidth(const Rect& r) { return r.right - r.left; }
SInt32 CWGHeight(const Rect& r) { return r.bottom - r.top; }

TextTraitsRecord CWGTraits(ResIDT id)
{
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(id, traits);
    return traits;
}

SInt32 CWGFontSize() { return CWGTraits(kCWGTextTraits).size; }

// The text of a cell of the control table.
SString CWGCell(const FCompWizard& wizard, SInt32 row, SInt32 column)
{
    // Stays empty when the table or the cell is missing, so callers can append to it or test it
    // for blanks without a null check.
    SString text;
    if (wizard.fWizList != nullptr)
        if (const SString* cell = wizard.fWizList->GetCell(row, column)) text.Assign(*cell);
    return text;
}

// The selected control row, 0 when none is.
SInt32 CWGSelectedRow(const FCompWizard& wizard)
{
    if (wizard.fWizList == nullptr) return 0;
    const SInt32 row = wizard.fWizList->GetFirstSelected();
    // Row 0 is the header, so a selected header counts as no selection, and callers can use 0 for
    // none.
    return row >= 1 ? row : 0;
}

// Rows of the control table, header included.
SInt32 CWGTableRows(const FCompWizard& wizard)
{
    return wizard.fWizList != nullptr ? wizard.fWizList->GetNRows() : 0;
}

LPane* CWGPane(const FCompWizard& wizard, PaneIDT id, const char* role)
{
    // The role is the text handed to AssertionFailed when the window or the pane is missing; it
    // plays no part in the lookup, which goes by id.
    LPane* pane = wizard.fWindow != nullptr ? wizard.fWindow->FindPaneByID(id) : nullptr;
    if (pane == nullptr) AssertionFailed(role, __FILE__, __LINE__);
    return pane;
}

SPicture* CWGPicturePane(const FCompWizard& wizard)
{
    auto* pane = dynamic_cast<SPicture*>(CWGPane(wizard, kCWPanePicture, "drawView"));
    if (pane == nullptr) AssertionFailed("drawView", __FILE__, __LINE__);
    return pane;
}

// A check box's state; a missing Y-by-Y box counts as checked.
bool CWGBoxOn(const FCompWizard& wizard, PaneIDT id, bool missing)
{
    // Looks the pane up directly and not through CWGPane, because here a missing box is a case
    // with an answer and must not raise an assertion.
    LPane* pane = wizard.fWindow != nullptr ? wizard.fWindow->FindPaneByID(id) : nullptr;
    return pane == nullptr ? missing : pane->GetValue() != 0;
}

// What the graph pane shows. The two flags are never both set; with both clear it shows the
// positive and negative gate columns of the controls, one row below the other.
struct CWGModes {
    bool yByY;
    bool spectralPlots;
};

CWGModes CWGCurrentModes(const FCompWizard& wizard)
{
    CWGModes m{};
    m.yByY = CWGBoxOn(wizard, kCWPaneYByY, true);
    // Both boxes must be on for spectral plots, and the second one is looked up only when the
    // first is on.
    m.spectralPlots = CWGPane(wizard, kCWPaneSpectral, "spectral")->GetValue() != 0 &&
                      CWGPane(wizard, kCWPaneSpecPlots, "spectralP")->GetValue() != 0;
    // Spectral plots win over Y-by-Y, whatever the Y-by-Y box says. The later code relies on this
    // when it tests one flag and takes the other as clear.
    if (m.spectralPlots) m.yByY = false;
    return m;
}

// Stops a listener hearing broadcasts for a scope.
class StCWGDeaf {
public:
    // Remembers whether the listener was listening, so that a scope inside another one, or around
    // a listener that was already deaf, does not switch listening on when it ends.
    explicit StCWGDeaf(LListener& listener) : fListener(listener), fWas(listener.IsListening())
    {
        fListener.StopListening();
    }
    ~StCWGDeaf()
    {
        if (fWas) fListener.StartListening();
    }
    // A copy would start the listener again at its own end, while the first scope still needs it
    // deaf.
    StCWGDeaf(const StCWGDeaf&) = delete;
    StCWGDeaf& operator=(const StCWGDeaf&) = delete;

private:
    LListener& fListener;
    bool fWas;
};

// Sets the gate graphs' look for the wizard's small pictures in the
// workspace's preferences (bigger frequencies, thicker gates, no names)
// and puts every value, and whether the workspace defined it, back when the
// scope ends, also when drawing throws.
class StCWGGatePicturePrefs {
public:
    explicit StCWGGatePicturePrefs(GenericPreferences* prefs) : fPrefs(PrefObj(prefs))
    {
        // Without preferences nothing is saved, so the destructor's loop has nothing to run over
        // and does not touch the null pointer.
        if (fPrefs == nullptr) return;
        // The old values are saved before the first one is changed; saving after a change would
        // record the wizard's value as the one to put back.
        Save(GW_GraphGateFrequencyTextTraits);
        Save(GW_DefaultGatePenWidth);
        Save(GW_ShowGateNamesOnGraphs);
        // Only the size within the text traits is set here. The save copied the whole traits
        // record, so the destructor can put it back in one assignment.
        fPrefs->SetPreferenceSource(GW_GraphGateFrequencyTextTraits)->GW_GraphGateFrequencyTextTraits.size = 24;
        fPrefs->SetPreferenceSource(GW_DefaultGatePenWidth)->GW_DefaultGatePenWidth = 3;
        fPrefs->SetPreferenceSource(GW_ShowGateNamesOnGraphs)->GW_ShowGateNamesOnGraphs = false;
    }
    ~StCWGGatePicturePrefs()
    {
        // Undoes the changes in the reverse of the order in which they were saved.
        for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
            PreferencesRecord* target = fPrefs->SetPreferenceSource(it->id);
            switch (it->id) {
            case GW_GraphGateFrequencyTextTraits:
                target->GW_GraphGateFrequencyTextTraits = it->value.GW_GraphGateFrequencyTextTraits;
                break;
            case GW_DefaultGatePenWidth: target->GW_DefaultGatePenWidth = it->value.GW_DefaultGatePenWidth; break;
            case GW_ShowGateNamesOnGraphs: target->GW_ShowGateNamesOnGraphs = it->value.GW_ShowGateNamesOnGraphs; break;
            default: break;
            }
            // The value is written back first and the definition removed afterwards. Without this
            // step a preference the workspace did not define before would stay defined there.
            if (!it->defined) fPrefs->UndefinePreference(it->id);
        }
    }
    StCWGGatePicturePrefs(const StCWGGatePicturePrefs&) = delete;
    StCWGGatePicturePrefs& operator=(const StCWGGatePicturePrefs&) = delete;

private:
    // One saved preference. The record has room for each of the three values, but the destructor
    // reads back only the field that belongs to id.
    struct Saved {
        UInt32 id;
        bool defined;
        PreferencesRecord value;
    };
    void Save(UInt32 id)
    {
        // Asks whether the preference is defined before anything sets it, since the constructor's
        // later SetPreferenceSource calls are what the destructor has to undo.
        Saved s{id, fPrefs->DefinesPreference(id), {}};
        const PreferencesRecord* source = fPrefs->GetPreferenceSource(id);
        if (source != nullptr) {
            s.value.GW_GraphGateFrequencyTextTraits = source->GW_GraphGateFrequencyTextTraits;
            s.value.GW_DefaultGatePenWidth = source->GW_DefaultGatePenWidth;
            s.value.GW_ShowGateNamesOnGraphs = source->GW_ShowGateNamesOnGraphs;
        }
        fSaved.push_back(s);
    }
    GenericPreferences* fPrefs;
    std::vector<Saved> fSaved;
};

// Sets font, size and style of traits for what follows.
void CWGUseTraits(const TextTraitsRecord& traits)
{
    sPicGraph.TextFont(traits.fontNumber);
    sPicGraph.TextSize(traits.size);
    sPicGraph.TextFace(traits.style);
}

// Draws text with its left end at h and its baseline at v.
void CWGDrawString(const SString& text, SInt32 h, SInt32 v, const RGBColor& colour)
{
    // Colour and pen position are set here, but font, size and style are whatever was set last, so
    // callers run CWGUseTraits first.
    sPicGraph.RGBForeColor(&colour);
    sPicGraph.MoveTo(CWGClamp16(h), CWGClamp16(v));
    text.DrawText();
}

// A picture of the given size holding a hint in a text box inset by 5.
Pic* CWGHintPicture(const char* title, SInt32 width, SInt32 height, const SString& text)
{
    // The caller owns the picture returned. The inner scope ends the recording before the picture
    // is handed out.
    auto* pic = new Pic(title);
    Rect frame = CWGRect(0, 0, height, width);
    {
        StPicOpen open(pic, frame);
        StPicTextState textState;
        TextTraitsRecord traits = CWGTraits(kCWGTextTraits);
        traits.color = kHalfPurple;
        Rect box = frame;
        InsetRect(&box, 5, 5);
        Rect used{};
        DrawTextBox(text, box, traits, true, used, true, false, false, kRotationNone);
    }
    return pic;
}

// The population's sample node is the population itself.
bool CWGIsSampleNode(FPopulationNode* population)
{
    return population != nullptr && dynamic_cast<FSampleNode*>(population) != nullptr;
}

FPopulationNode* CWGParentPopulation(FPopulationNode* population)
{
    // Null comes back for a null population, for one without a parent and for a parent that is no
    // population. Callers can therefore climb several levels in a row and test the result at the
    // end.
    return population != nullptr ? dynamic_cast<FPopulationNode*>(population->Parent()) : nullptr;
}

// Draws item so that it fills r in the picture being recorded.
void CWGDrawItem(PicItem* item, Rect r)
{
    // The rectangle is taken by value because Draw gets a pointer to it; whatever happens to it
    // there, the caller's rectangle stays as it was.
    if (item != nullptr) item->Draw(&r);
}

SString CWGParameterName(GParameter* parameter)
{
    SString name;
    if (parameter != nullptr) parameter->GetName(name);
    return name;
}

// The first forward- and side-scatter parameters of the sample, each in its
// pulse-area form when it has one.
void CWGScatterParameters(FSample* sample, SString& forward, SString& side)
{
    // Both names are emptied first, so a sample that is missing or has no scatter parameters gives
    // two empty strings, which CompWizFluorPicture takes as a sign to leave the scatter plot out.
    forward.Assign("");
    side.Assign("");
    if (sample == nullptr) return;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParmNoLoad(i);
        if (p == nullptr) continue;
        // The exchange comes before the name is read, so both the tests and the names returned use
        // the pulse-area form.
        GParameter* area = sample->PulseAreaEquivalent(p);
        if (area != nullptr) p = area;
        const SString name = CWGParameterName(p);
        // The first match is kept, as a name is taken only while its string is empty. A parameter
        // taken as forward scatter is not tried as side scatter.
        if (forward.IsEmpty() && GParameter::IsForwardScatter(name)) forward = name;
        else if (side.IsEmpty() && GParameter::IsSideScatter(name, p)) side = name;
        if (!forward.IsEmpty() && !side.IsEmpty()) return;
    }
}

// The axis names beside a Y-by-Y cell: X centred under it, Y turned beside it.
void CWGAxisNames(const Rect& cell, const SString& xName, const SString& yName, TextTraitsRecord traits)
{
    // The traits are a copy, so the blue set for the turned name does not reach the caller's
    // record. An empty name is skipped, which is how the caller labels just one side of a cell.
    traits.color = kBlue;
    CWGUseTraits(traits);
    FontInfo info{};
    GetFontInfo(&info);
    if (!xName.IsEmpty()) {
        const SInt32 w = xName.TextWidth();
        // Centres the name: 40 pixels of text under a cell from 0 to 100 start at 30. The baseline
        // lies the font's ascent plus 1 below the cell, so the letters clear its lower edge.
        CWGDrawString(xName, cell.left + (CWGWidth(cell) - w) / 2, cell.bottom + info.ascent + 1, kBlue);
    }
    if (!yName.IsEmpty()) {
        const SInt32 w = yName.TextWidth();
        SString y(yName);
        sPicGraph.RGBForeColor(&kBlue);
        // The turned text starts at its lower end and runs upwards. In a cell 100 high, a name 40
        // long starts 70 below the top and ends 30 below it, which centres it. The descent plus 2
        // keeps it off the cell's left edge.
        sPicGraph.DrawRotatedText(CWGClamp16(cell.left - info.descent - 2), CWGClamp16(cell.top + (CWGHeight(cell) + w) / 2),
                                  -90, 0, y, traits);
    }
}

// A cell's number in the C locale whatever the process's; 0 when it is none.
double CWGCellNumber(const SString& text)
{
    // std::from_chars ignores the locale, but it accepts neither leading blanks nor a plus sign,
    // so both are stepped over by hand.
    const char* begin = text.Data();
    const char* end = begin + text.Length();
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    if (begin < end && *begin == '+') ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    // Text after the number is ignored, so "12.5 x" gives 12.5. Empty text, text that starts with
    // no number and a number out of range for a double give 0.
    return result.ec == std::errc() ? value : 0.0;
}

}  // namespace

// ---- rebuilding and showing ----------------------------------------------------------------------

void FCompWizard::RecreateGraphs()
{
    // Leaves the old picture alone while the wizard is being built, while another rebuild or
    // OpenGraphic holds the busy flag, and while the graph side is hidden. SwitchGraphView flips
    // fGraphsShown before it calls this, so showing the graphs again rebuilds them.
    if (fConstructing || fBusy || !fGraphsShown) return;
    // Held until the method returns, DrawGraphs included, so a nested call ends at the test above
    // and cannot delete the picture in use here.
    CompWizMath::StCompWizFlag busy(fBusy, true);
    SPicture* pane = CWGPicturePane(*this);
    const CWGModes modes = CWGCurrentModes(*this);
    const bool showRange = fSpecShowRange;

    // The row bands describe places in fDrawnPic, so they are dropped together with it. The
    // pointer is nulled after the delete because DrawGraphs takes null to mean that there is
    // nothing to show.
    fRowBands.Clear();
    delete fDrawnPic;
    fDrawnPic = nullptr;
    const RGBColor paneBackground = modes.yByY ? kGray2 : kWhite;
    pane->SetBackgroundColor(paneBackground);
    SDimension16 frame{};
    pane->GetFrameSize(frame);
    const SInt32 selected = CWGSelectedRow(*this);

    // Y-by-Y needs a selected control. Without one the hint fills the pane, and the emptied area
    // list leaves a double click nothing to hit.
    if (selected == 0 && modes.yByY) {
        fGraphInfo.Clear();
        fDrawnPic = CWGHintPicture("blank", frame.width, frame.height,
                                   SString("Click on a compensation control to view its validation graphs."));
        DrawGraphs();
        return;
    }

    std::vector<SInt32> rows;
    // Y-by-Y draws just the selected control. The other modes draw each row below the header, so a
    // table of 5 rows gives rows 1 to 4.
    if (modes.yByY) rows.push_back(selected);
    else
        for (SInt32 r = 1; r < CWGTableRows(*this); ++r) rows.push_back(r);
    fGraphInfo.Clear();

    // One entry per drawn row (spectral: plus the overlay); the pictures are
    // owned here until they are drawn into the result.
    struct Entry {
        // The rectangles of an entry are measured from its own top left corner, and its place in
        // the stack is known only later. firstInfo up to, but not including, endInfo are the areas
        // added for it in fGraphInfo, kept so that they can be moved along with it.
        std::unique_ptr<Pic> left, right;
        Rect leftRect{}, rightRect{};
        SInt32 firstInfo = 0, endInfo = 0;
    };
    std::vector<Entry> entries;
    std::unique_ptr<Pic> yByYPic;
    Rect yByYRect{};
    {
        // Broadcasts sent while the pictures are built do not reach the wizard; it listens again
        // once this block is left, also by an exception.
        StCWGDeaf deaf(*this);
        if (modes.spectralPlots) ComputeSpectralPcts(showRange);
        const SInt32 paneWidth = frame.width;
        for (SInt32 r : rows) {
            Entry e;
            e.firstInfo = fGraphInfo.GetCount();
            Pic* left = nullptr;
            Pic* right = nullptr;
            if (modes.spectralPlots) {
                e.leftRect = CWGRect(0, 0, 100, paneWidth - 1);
                // Colours go by row and start over at the end of the list. CreateSpectralOverlay
                // uses the same formula, so a control has one colour wherever its spectrum is
                // drawn.
                RGBColor colour = kSequencedColors[(r - 1) % kSequencedColorCt];
                RGBColor background = paneBackground, axis = kGray10;
                GetSpecPlot(r, showRange, left, e.leftRect, colour, background, axis, fSpecShowAll);
            } else {
                RGBColor yellow = kYellow, cyan = kCyan, grey = kGray2, black = kBlack;
                // Positive events go to the left in yellow and negative ones to the right in cyan,
                // the colours used for them in the Y-by-Y plots as well.
                GetGatePic(r, left, e.leftRect, true, yellow, grey, black);
                GetGatePic(r, right, e.rightRect, false, cyan, grey, black);
            }
            // The methods called above hand their pictures back through raw pointers; ownership
            // passes to the entry here.
            e.left.reset(left);
            e.right.reset(right);
            // A row without a picture keeps an empty band, so bands stay one per row.
            if (e.left == nullptr) e.leftRect = Rect{0, 0, 0, 0};
            if (e.right == nullptr) e.rightRect = Rect{0, 0, 0, 0};
            e.endInfo = fGraphInfo.GetCount();
            entries.push_back(std::move(e));
        }
        if (modes.spectralPlots) {
            TSArray<Pic*> pics;
            TSArray<Rect> rects;
            const SInt32 first = fGraphInfo.GetCount();
            CreateSpectralOverlay(pics, rects, CWGRect(0, 0, 100, paneWidth - 1), showRange);
            for (SInt32 i = 0; i < pics.GetCount(); ++i) {
                Entry e;
                e.left.reset(pics[i]);
                e.leftRect = rects[i];
                e.firstInfo = first;
                e.endInfo = fGraphInfo.GetCount();
                entries.push_back(std::move(e));
            }
        } else if (modes.yByY) {
            Pic* pic = nullptr;
            RGBColor yellow = kYellow, cyan = kCyan, black = kBlack, grey = kGray10;
            GetFluorPic(pic, yByYRect, yellow, cyan, black, grey);
            yByYPic.reset(pic);
        }
    }

    // Size: the widest entry, the entries stacked.
    SInt32 width = 0, height = 0;
    // Spectral entries have a left picture only. A gate entry is as wide as both columns plus the
    // 20 pixels between them and as high as the higher one: columns of 337 and 168 pixels need
    // 525.
    for (const Entry& e : entries) {
        if (modes.spectralPlots) {
            width = std::max(width, CWGWidth(e.leftRect));
            height += CWGHeight(e.leftRect);
        } else {
            width = std::max(width, CWGWidth(e.leftRect) + CWGWidth(e.rightRect) + 20);
            height += std::max(CWGHeight(e.leftRect), CWGHeight(e.rightRect));
        }
    }
    if (modes.yByY && yByYPic != nullptr) {
        width = std::max(width, CWGWidth(yByYRect));
        // The 20 extra pixels leave 10 above the Y-by-Y picture, where it is drawn below, and 10
        // under it.
        height += CWGHeight(yByYRect) + 20;
    }
    width += 5;
    height += 5;

    fDrawnPic = new Pic("drawn");
    Rect all = CWGRect(0, 0, height, width);
    {
        StPicOpen open(fDrawnPic, all);
        SInt32 y = 0;
        for (Entry& e : entries) {
            const SInt32 leftWidth = CWGWidth(e.leftRect);
            // Computed as in the size loop above; the two must agree, or the stack would not fit
            // the frame opened for it.
            const SInt32 entryHeight = modes.spectralPlots ? CWGHeight(e.leftRect)
                                                           : std::max(CWGHeight(e.leftRect), CWGHeight(e.rightRect));
            // The band reaches over the whole pane when the picture is narrower than the pane, so
            // the shading of a selected row is not cut off at the picture's edge.
            fRowBands.InsertItem(fRowBands.GetCount(), CWGRect(y, 0, y + entryHeight, std::max<SInt32>(width, frame.width)));
            if (e.left != nullptr)
                CWGDrawItem(e.left.get(), CWGRect(y, 0, y + CWGHeight(e.leftRect), leftWidth));
            if (e.right != nullptr)
                CWGDrawItem(e.right.get(), CWGRect(y, leftWidth + 20, y + CWGHeight(e.rightRect),
                                                   leftWidth + 20 + CWGWidth(e.rightRect)));
            // Moves the areas from the entry's own coordinates to those of the whole picture.
            // Areas of the left column carry a flag other than 0 and move down only; those of the
            // right column also move past the left one and the gap. GraphicDoubleClick depends on
            // this having been done.
            for (SInt32 i = e.firstInfo; i < e.endInfo; ++i) {
                CompWizGraphInfo& info = fGraphInfo[i];
                OffsetRect(&info.rect, CWGClamp16(info.flag ? 0 : leftWidth + 20), CWGClamp16(y));
            }
            y += entryHeight;
        }
        if (yByYPic != nullptr)
            CWGDrawItem(yByYPic.get(), CWGRect(y + 10, 0, y + 10 + CWGHeight(yByYRect), CWGWidth(yByYRect)));
    }
    DrawGraphs();
}

void FCompWizard::DrawGraphs()
{
    // Puts the finished picture into the pane with the selected row shaded. fDrawnPic is drawn
    // from and kept, so this method can show a new selection without the graphs being built again.
    if (fDrawnPic == nullptr) return;
    SPicture* pane = CWGPicturePane(*this);
    const SInt32 selected = CWGSelectedRow(*this);
    const bool yByY = CWGCurrentModes(*this).yByY;
    Rect bounds = fDrawnPic->BoundingRect(false);
    auto* shown = new Pic("all");
    Rect band{};
    // Table rows count from 1 and bands from 0, hence the step of one. The bound is tested because
    // there can be fewer bands than table rows: Y-by-Y has one, the hint none.
    const bool hasBand = selected > 0 && selected - 1 < fRowBands.GetCount();
    if (hasBand) band = fRowBands[selected - 1];
    {
        StPicOpen open(shown, bounds);
        // The shading is painted first and the graphs over it, so it shows where the graphs leave
        // the background free and hides none of them.
        if (hasBand) sPicGraph.PaintRect(band, kGray2);
        sPicGraph.DrawPicture(fDrawnPic, bounds);
    }
    pane->SetPicture(shown, true);

    SPoint32 scroll{};
    pane->GetScrollPosition(scroll);
    if (selected == 0 || yByY || !hasBand) {
        pane->ScrollPinnedImageTo(0, 0, false);
    } else {
        SDimension16 frame{};
        pane->GetFrameSize(frame);
        // Scrolls no further than needed. With 400 visible pixels and a scroll of 0, a band from
        // 450 to 600 moves the picture to 200, which puts the band's end at the lower edge. A band
        // already in view leaves the scroll as it is.
        SInt32 v = scroll.v;
        if (band.top < scroll.v) v = band.top;
        else if (band.bottom > scroll.v + frame.height) v = band.bottom - frame.height;
        if (v != scroll.v) pane->ScrollPinnedImageTo(scroll.h, v, false);
    }
    pane->Refresh();
}

// ---- gate columns ------------------------------------------------------------------------------

void FCompWizard::GetGatePic(long row, Pic*& pic, Rect& rect, bool positive, RGBColor& eventColour,
                             RGBColor& background, RGBColor& gateColour)
{
    // The row's gate is looked up here and the drawing left to CompWizGateColumn, which also deals
    // with a gate that is missing.
    FPopulationNode* population =
        positive ? GetPositiveGate(UInt32(row)) : GetNegativeGate(UInt32(row), true);
    pic = CompWizGateColumn(*this, SInt32(row), population, positive, eventColour, background, gateColour, rect);
}

Pic* CompWizGateColumn(FCompWizard& wizard, SInt32 row, FPopulationNode* population, bool positive,
                       RGBColor eventColour, RGBColor background, RGBColor gateColour, Rect& rect)
{
    const char* which = positive ? "positive" : "negative";
    // No gate graph can be drawn for a missing population or for the sample itself, so a hint of
    // one cell's size takes its place. It adds nothing to the wizard's click areas.
    if (population == nullptr || CWGIsSampleNode(population)) {
        SString text;
        if (population != nullptr) {
            text.Assign("The positive events for this compensation control are the ungated sample.");
        } else {
            text.Assign("This compensation control does not have a ");
            text.Append(which);
            text.Append(" gate defined.");
        }
        rect = CWGRect(0, 0, kCWGGateCellHeight, kCWGGateCellWidth);
        return CWGHintPicture("gatePic", kCWGGateCellWidth, kCWGGateCellHeight, text);
    }

    // The chain from just below the sample down to the population.
    std::vector<FPopulationNode*> chain;
    // Climbs from the population and puts each parent in front, so the column reads in gating
    // order. For a sample with A in it, B in A and C in B, the chain of C is A, B, C and k is 3.
    for (FPopulationNode* p = population; p != nullptr && !CWGIsSampleNode(p); p = CWGParentPopulation(p))
        chain.insert(chain.begin(), p);
    const SInt32 k = SInt32(chain.size());

    std::vector<std::unique_ptr<PicItem>> graphs;
    {
        FWorkspace* workspace = wizard.fWorkspace;
        // The changed preferences must be in force while DefiningGatePict makes the graphs, and no
        // longer: they are the workspace's own, so the scope ends before the column is put
        // together.
        StCWGGatePicturePrefs prefs(WorkspacePrefsOf(workspace));
        for (FPopulationNode* member : chain) {
            FPopulationNode* parent = CWGParentPopulation(member);
            // Each member is drawn by its parent, on whose graph its gate lies. A member without a
            // parent gets a null entry, so graphs and chain keep the same indexes and its cell
            // stays blank.
            graphs.emplace_back(parent == nullptr ? nullptr
                                                  : parent->DefiningGatePict(member, nullptr, 0, &background,
                                                                             &eventColour, &gateColour,
                                                                             kCWGDotPlotType, kCWGDotPlotType,
                                                                             nullptr, nullptr));
        }
    }

    SString title = CWGCell(wizard, row, kCWColPrimaryColor);
    title.Append(": Gates defining ");
    title.Append(which);
    title.Append(" events.");
    const TextTraitsRecord traits = CWGTraits(kCWGTextTraits);
    const SInt32 fontSize = traits.size;
    SInt32 width = k * (kCWGGateCellWidth + 1) - 1;
    // The title line and its margins above the cells: with text of size 12 the cells start at 20
    // and the column is 170 high.
    const SInt32 height = fontSize + kCWGGateCellHeight + 8;
    {
        // The title's width in the text it is drawn with.
        StPicTextState textState;
        CWGUseTraits(traits);
        // A short chain can be narrower than its title. The title starts at 5, so text width plus
        // 6 leaves a pixel behind it.
        width = std::max<SInt32>(width, title.TextWidth() + 6);
    }

    auto* pic = new Pic("gatePic");
    rect = CWGRect(0, 0, height, width);
    {
        StPicOpen open(pic, rect);
        StPicTextState textState;
        CWGUseTraits(traits);
        sPicGraph.PaintRect(rect, kGray10);
        CWGDrawString(title, 5, fontSize + 3, positive ? kYellow : kCyan);
        for (SInt32 i = 0; i < k; ++i) {
            const Rect cell = CWGRect(fontSize + 8, i * (kCWGGateCellWidth + 1), fontSize + 8 + kCWGGateCellHeight,
                                      i * (kCWGGateCellWidth + 1) + kCWGGateCellWidth);
            CWGDrawItem(graphs[size_t(i)].get(), cell);
            // Registers the cell for double clicks, in this column's coordinates; RecreateGraphs
            // moves it to its final place. The 1 or 0 tells it which column the cell belongs to.
            wizard.fGraphInfo.InsertItem(wizard.fGraphInfo.GetCount(),
                                         CompWizGraphInfo{cell, row, positive ? 1 : 0, chain[size_t(i)]});
        }
    }
    return pic;
}

// ---- spectra -----------------------------------------------------------------------------------

void FCompWizard::GetSpecPlot(long row, bool showRange, Pic*& pic, Rect& rect, RGBColor& colour,
                              RGBColor& background, RGBColor& axisColour, bool drawGraph)
{
    pic = nullptr;
    FPopulationNode* population = GetPositiveGate(UInt32(row));
    if (population == nullptr) population = GetNegativeGate(UInt32(row), false);
    // Leaves pic null, and RecreateGraphs then gives the row an empty band. A control with either
    // gate gets a plot; the positive one is preferred.
    if (population == nullptr) return;

    SString title = CWGCell(*this, SInt32(row), kCWColCompName);
    if (title.IsBlank()) title = CWGCell(*this, SInt32(row), kCWColPrimaryColor);
    title.Append(": Spectral plot");
    const TextTraitsRecord traits = CWGTraits(kCWGTextTraits);
    const SInt32 fontSize = traits.size;
    // With the graphs switched off only the title is left, so the rectangle passed in shrinks to
    // one line: 22 pixels instead of 100 with text of size 12. The caller stacks the rows by this
    // changed rectangle.
    if (!drawGraph) rect.bottom = CWGClamp16(rect.top + fontSize + 10);

    pic = new Pic("gatePic");
    {
        StPicOpen open(pic, rect);
        StPicTextState textState;
        CWGUseTraits(traits);
        // Without a graph the title takes the control's colour, so it still tells which line
        // belongs to the control.
        CWGDrawString(title, rect.left + 5, rect.top + fontSize + 3, drawGraph ? kBlack : colour);
        if (drawGraph) {
            Rect area = rect;
            area.top = CWGClamp16(area.top + fontSize + 7);
            sPicGraph.PaintRect(area, background);
            DrawSpectralGraph(row, area, showRange, colour, axisColour, false, true, false);
        }
    }
    // Made after the shrinking above, so the click area is no higher than what was drawn. The 1
    // marks it as left column, which spares it the sideways move.
    fGraphInfo.InsertItem(fGraphInfo.GetCount(), CompWizGraphInfo{rect, SInt32(row), 1, population});
}

void FCompWizard::CreateSpectralOverlay(TSArray<Pic*>& pics, TSArray<Rect>& rects, Rect rect, bool showRange)
{
    const SInt32 d = fSpecDetectors.GetCount();
    if (d <= 0 || pics.GetCount() == 0) return;
    const SInt32 fontSize = CWGFontSize();
    // The 200 pixels below the graph area hold the turned detector names.
    Rect frame = rect;
    frame.bottom = CWGClamp16(frame.bottom + 200);
    Rect area = rect;
    area.top = CWGClamp16(area.top + fontSize + 7);
    // Makes the graph area half as high again and the frame longer by the same amount, so the room
    // for the names is kept. With a rectangle of 100 and text of size 12, the area runs from 19 to
    // 140 and the frame ends at 340.
    const SInt32 grow = CWGHeight(area) / 2;
    area.bottom = CWGClamp16(area.bottom + grow);
    frame.bottom = CWGClamp16(frame.bottom + grow);

    SString title("Overlay of all spectral plots");
    if (fHasWeights) title.Append(" and optimized weights");
    const SInt32 count = CWGTableRows(*this);
    const SInt32 selected = CWGSelectedRow(*this);
    auto* pic = new Pic("gatePic");
    {
        StPicOpen open(pic, frame);
        StPicTextState textState;
        CWGUseTraits(CWGTraits(kCWGTextTraits));
        CWGDrawString(title, frame.left + 5, frame.top + fontSize + 3, kBlack);
        RGBColor axis = kGray10;
        auto drawRow = [&](SInt32 r) {
            RGBColor colour = kSequencedColors[(r - 1) % kSequencedColorCt];
            // The spectra share one set of axes, detector names and weights, so these are drawn
            // once, along with the table's last row.
            const bool last = r == count - 1;
            Rect a = area;
            DrawSpectralGraph(r, a, showRange, colour, axis, last, last, last);
        };
        // The selected control is left out of the loop and drawn after it, so that its spectrum
        // lies on top of the others.
        for (SInt32 r = 1; r < count; ++r)
            if (r != selected) drawRow(r);
        if (selected > 0 && selected < count) drawRow(selected);
    }
    // The area has no population, so GraphicDoubleClick passes over it.
    fGraphInfo.InsertItem(fGraphInfo.GetCount(), CompWizGraphInfo{frame, count, 1, nullptr});
    pics.InsertItem(pics.GetCount(), pic);
    rects.InsertItem(rects.GetCount(), frame);
}

void FCompWizard::DrawSpectralGraph(long row, Rect& rect, bool showRange, RGBColor& colour, RGBColor& axisColour,
                                    bool drawLabels, bool drawAxes, bool drawWeights)
{
    const SInt32 d = fSpecDetectors.GetCount();
    // Without detectors there is nothing to plot, and the divisions by d below would fail.
    if (d <= 0) return;
    Rect area = rect;
    InsetRect(&area, 2, 2);
    const SInt32 areaWidth = CWGWidth(area), areaHeight = CWGHeight(area);
    // Half of one detector's share of the width. The names get at most a full share each as their
    // text size, but never less than 1: with 400 pixels and 50 detectors, the margin is 4 and the
    // size at most 7.
    const SInt32 margin = areaWidth / d / 2;
    const SInt32 w = areaWidth - 2 * margin;
    TextTraitsRecord labelTraits = CWGTraits(kCWGTextTraits);
    labelTraits.size = SInt16(std::max<SInt32>(1, std::min<SInt32>(w / d, labelTraits.size)));
    auto xOf = [&](SInt32 i) { return CompWizDetectorX(area.left, areaWidth, d, i); };
    // Values run from 0 at the bottom to 1 at the top, while y grows downwards. In an area 80 high
    // that starts at 20, a value of 0.25 lies at 80.
    auto yOf = [&](double v) { return SInt32((1.0 - v) * areaHeight) + area.top; };
    auto cell = [&](SMatrix<float>& m, SInt32 i) -> double {
        // A row or detector the matrix does not hold counts as 0, so its point sits on the axis
        // instead of being read out of range.
        if (row < 0 || row >= m.GetUsedRows() || i >= m.GetUsedColumns()) return 0.0;
        return m.Cell(SInt32(row), i);
    };

    if (drawAxes) {
        sPicGraph.PenNormal();
        sPicGraph.RGBForeColor(&axisColour);
        sPicGraph.MoveTo(CWGClamp16(area.left), CWGClamp16(area.top));
        sPicGraph.LineTo(CWGClamp16(area.left), CWGClamp16(area.bottom));
        sPicGraph.LineTo(CWGClamp16(area.right), CWGClamp16(area.bottom));
        for (SInt32 i = 0; i < d; ++i) {
            sPicGraph.MoveTo(CWGClamp16(xOf(i)), CWGClamp16(area.bottom + 3));
            sPicGraph.LineTo(CWGClamp16(xOf(i)), CWGClamp16(area.bottom));
        }
    }
    if (drawLabels) {
        StPicTextState textState;
        labelTraits.color = kBlack;
        CWGUseTraits(labelTraits);
        for (SInt32 i = 0; i < d; ++i) {
            SString name(*fSpecDetectors[i]);
            const SInt32 nameWidth = name.TextWidth();
            sPicGraph.RGBForeColor(&kBlack);
            // The start lies below the axis by the name's own length plus 8, so names of different
            // lengths all end 8 pixels under it.
            sPicGraph.DrawRotatedText(CWGClamp16(xOf(i) + labelTraits.size / 2 + 2),
                                      CWGClamp16(area.bottom + nameWidth + 8), -90, 0, name, labelTraits);
        }
    }

    if (showRange) {
        // Forward through the 5th percentiles, back through the 95th.
        PolyHandle poly = sPicGraph.OpenPoly();
        for (SInt32 i = 0; i < d; ++i) {
            const SInt32 y = yOf(cell(fSpecLow, i));
            if (i == 0) sPicGraph.MoveTo(CWGClamp16(xOf(i)), CWGClamp16(y));
            else sPicGraph.LineTo(CWGClamp16(xOf(i)), CWGClamp16(y));
        }
        for (SInt32 i = d - 1; i >= 0; --i) {
            const SInt32 low = yOf(cell(fSpecLow, i));
            // Keeps the upper edge at least one pixel above the lower one. Where both percentiles
            // are equal the band would otherwise have no height and vanish when painted.
            const SInt32 y = std::min(yOf(cell(fSpecHigh, i)), low - 1);
            sPicGraph.LineTo(CWGClamp16(xOf(i)), CWGClamp16(y));
        }
        // Back to the first point, so that the outline is closed before ClosePoly.
        sPicGraph.LineTo(CWGClamp16(xOf(0)), CWGClamp16(yOf(cell(fSpecLow, 0))));
        sPicGraph.ClosePoly();
        if (poly != nullptr) {
            sPicGraph.RGBForeColor(&colour);
            sPicGraph.PaintPoly(poly);
            // The polygon is a handle of its own and has to be disposed of after painting.
            KillPoly(poly);
        }
    } else {
        sPicGraph.RGBForeColor(&colour);
        sPicGraph.PenSize(2, 2);
        for (SInt32 i = 0; i < d; ++i) {
            const SInt32 y = yOf(cell(fSpecMedians, i));
            if (i == 0) sPicGraph.MoveTo(CWGClamp16(xOf(i)), CWGClamp16(y));
            else sPicGraph.LineTo(CWGClamp16(xOf(i)), CWGClamp16(y));
        }
        sPicGraph.PenNormal();
    }

    if (drawWeights && fHasWeights && betaTestVersion && fWeights.GetCount() > 0) {
        // The weights are scaled so that the greatest one reaches the top of the graph. If none is
        // above 0 there is no scale to divide by, and no line is drawn.
        double greatest = 0;
        for (SInt32 i = 0; i < fWeights.GetCount(); ++i) greatest = std::max(greatest, fWeights[i]);
        if (greatest > 0) {
            // Dashes and gaps of 4 pixels along the polyline.
            sPicGraph.RGBForeColor(&kBlack);
            sPicGraph.PenSize(2, 2);
            // How far the current dash or gap has come. It lives outside the segment loop, so the
            // pattern runs on around corners: a dash that has 1 pixel left at the end of one
            // segment spends it on the next.
            double carried = 0;
            bool on = true;
            // Uses the shorter of the two lists, so neither the detectors nor the weights are read
            // past their end.
            const SInt32 n = std::min<SInt32>(d, fWeights.GetCount());
            for (SInt32 i = 0; i + 1 < n; ++i) {
                const double ax = xOf(i), ay = yOf(fWeights[i] / greatest);
                const double bx = xOf(i + 1), by = yOf(fWeights[i + 1] / greatest);
                const double length = std::hypot(bx - ax, by - ay);
                double at = 0;
                while (at < length) {
                    // The step ends where the dash or the segment does, whichever comes first. For
                    // a segment of 10 pixels with 0 carried, the steps are 4, 4 and 2, and 2 is
                    // carried on. A segment of length 0 skips the loop and with it the division by
                    // length.
                    const double step = std::min(4.0 - carried, length - at);
                    const double t0 = at / length, t1 = (at + step) / length;
                    if (on) {
                        sPicGraph.MoveTo(CWGClamp16(SInt32(ax + (bx - ax) * t0)), CWGClamp16(SInt32(ay + (by - ay) * t0)));
                        sPicGraph.LineTo(CWGClamp16(SInt32(ax + (bx - ax) * t1)), CWGClamp16(SInt32(ay + (by - ay) * t1)));
                    }
                    at += step;
                    carried += step;
                    if (carried >= 4.0) {
                        carried = 0;
                        on = !on;
                    }
                }
            }
            sPicGraph.PenNormal();
        }
    }
    sPicGraph.RGBForeColor(&kBlack);
}

// ---- Y by Y ------------------------------------------------------------------------------------

void FCompWizard::GetFluorPic(Pic*& pic, Rect& rect, RGBColor& positiveColour, RGBColor& negativeColour,
                              RGBColor& plotBackground, RGBColor&)
{
    // Falls back to the first control when no row is selected.
    SInt32 row = CWGSelectedRow(*this);
    if (row == 0) row = 1;
    FPopulationNode* positive = GetPositiveGate(UInt32(row));
    FPopulationNode* negative = GetNegativeGate(UInt32(row), true);
    // The distinct primary colours of the included controls that are no universal negatives.
    std::vector<SString> colours;
    for (SInt32 r = 1; r < CWGTableRows(*this); ++r) {
        if (!SampleIncluded(UInt32(r)) || IsUniversalNegative(UInt32(r))) continue;
        const SString colour = CWGCell(*this, r, kCWColPrimaryColor);
        if (colour.IsBlank()) continue;
        // Keeps the order of the control table and drops repeats, so each colour gives one row and
        // one column of plots even when several controls share it.
        if (std::none_of(colours.begin(), colours.end(), [&](const SString& c) {
                return SString::Compare(c.Data(), colour.Data(), c.Length(), colour.Length()) == 0;
            }))
            colours.push_back(colour);
    }
    pic = CompWizFluorPicture(*this, positive, negative, colours, positiveColour, negativeColour, plotBackground, rect);
}

Pic* CompWizFluorPicture(FCompWizard& wizard, FPopulationNode* positive, FPopulationNode* negative,
                         const std::vector<SString>& colours, RGBColor positiveColour, RGBColor negativeColour,
                         RGBColor plotBackground, Rect& rect)
{
    // With no gate at all there are no events to plot. One of the two is enough, as plotCell below
    // skips the missing one.
    if (positive == nullptr && negative == nullptr) {
        rect = CWGRect(0, 0, 100, 300);
        return CWGHintPicture("gatePic", 300, 100,
                              SString("Fluorescence validataion graphs are shown only for controls with either "
                                      "positive or negative gates defined."));
    }
    const SInt32 n = SInt32(colours.size());
    // A plot needs two different colours as its axes, so a single one leaves no pair to draw.
    if (n < 2) {
        rect = CWGRect(0, 0, 100, 300);
        return CWGHintPicture("gatePic", 300, 100,
                              SString("Validation gates are shown only when there are at least 2 parameters "
                                      "included in the compensation."));
    }

    FWorkspace* workspace = wizard.fWorkspace;
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);
    // Either population will do to find the sample; one of them is not null after the first test
    // above.
    FPopulationNode* withSample = positive != nullptr ? positive : negative;
    SString forward, side;
    CWGScatterParameters(withSample->ParentSample(), forward, side);
    const bool scatter = !forward.IsEmpty() && !side.IsEmpty();
    const bool forwardOnX = PreferenceOrFactory(prefs, GW_ForwardScatterOnXAxis).GW_ForwardScatterOnXAxis;

    const CompWizYByYLayout layout = CompWizYByYGeometry(n);
    const TextTraitsRecord axisTraits = PreferenceOrFactory(prefs, GW_GraphAxesTextTraits).GW_GraphAxesTextTraits;
    rect = CWGRect(0, 0, layout.height, layout.width);
    auto* pic = new Pic("gatePic");
    {
        StPicOpen open(pic, rect);
        StPicTextState textState;
        // The rectangle and the names are copies, because DrawDotPlot takes them by reference.
        // Drawing in the area one pixel further in keeps the plots off the blue frame.
        auto plotCell = [&](Rect cell, SString xName, SString yName) {
            sPicGraph.PenNormal();
            sPicGraph.RGBForeColor(&kBlue);
            sPicGraph.FrameRect(&cell);
            Rect inner = cell;
            InsetRect(&inner, 1, 1);
            sPicGraph.PaintRect(inner, plotBackground);
            // The negative events go first, so the positive ones lie on top where they overlap.
            if (negative != nullptr)
                wizard.DrawDotPlot(inner, xName, yName, negative, negativeColour, plotBackground, 1);
            if (positive != nullptr)
                wizard.DrawDotPlot(inner, xName, yName, positive, positiveColour, plotBackground, 2);
        };
        // Draws each pair once, as the half of the grid above the diagonal: colour a sets the row
        // and the Y axis, colour b the column and the X axis. Four colours give 6 plots.
        for (SInt32 a = 0; a < n; ++a)
            for (SInt32 b = a + 1; b < n; ++b) plotCell(CompWizYByYCell(layout, a, b), colours[size_t(b)], colours[size_t(a)]);
        // Names over the plots (the gaps are narrow): X under the first cell of
        // its column, Y beside the first cell of its row.
        for (SInt32 a = 0; a < n; ++a)
            for (SInt32 b = a + 1; b < n; ++b)
                CWGAxisNames(CompWizYByYCell(layout, a, b), a == 0 ? colours[size_t(b)] : SString(),
                             b == a + 1 ? colours[size_t(a)] : SString(), axisTraits);
        // The scatter plot uses the free corner below the diagonal, at the left. With more than 4
        // colours its lower edge lies four cells and three gaps down; with fewer it is 20 pixels
        // above the picture's end.
        if (scatter) {
            const SInt32 bottom = n > 4 ? 3 * layout.gap + 4 * layout.cell : layout.height - 20;
            const Rect cell = CWGRect(bottom - layout.cell, 20, bottom, 20 + layout.cell);
            const SString& x = forwardOnX ? forward : side;
            const SString& y = forwardOnX ? side : forward;
            plotCell(cell, x, y);
            CWGAxisNames(cell, x, y, axisTraits);
        }
    }
    return pic;
}

void FCompWizard::DrawDotPlot(Rect& rect, SString& xName, SString& yName, FPopulationNode* population,
                              RGBColor& dotColour, RGBColor&, long order)
{
    // An empty rectangle has no room for a plot, so no picture is asked for.
    if (population == nullptr || CWGWidth(rect) <= 0 || CWGHeight(rect) <= 0) return;
    GraphSpec spec(WorkspacePrefsOf(fWorkspace));
    spec.SetGraphSpec(xName, yName, kCWGDotPlotType, 0x8000 | 0x10000, 0);
    spec.SetForeColor(dotColour);
    spec.SetBackColor(kWhite);
    SLayoutOptionRec option;
    // Marks the plot as one layer of an overlay. The order given by the caller becomes the layer,
    // 1 for negative and 2 for positive events.
    option.overlay = 1;
    option.layerCount = 3;
    option.layer = SInt32(order);
    option.lineColor = dotColour;
    option.fillColor = gColorOfNoFill;
    option.showFlags = kCWGHideGateNames;
    Rect layout;
    population->GetLayoutRect(layout);
    Rect outRect{};
    // The picture returned is owned here and freed once it has been drawn into the cell.
    std::unique_ptr<PicList> plot(population->GetPicture(&spec, layout, &option, false, outRect, true, 0));
    if (plot != nullptr) CWGDrawItem(plot.get(), rect);
}

// ---- clicks and opening graphs -----------------------------------------------------------------

void FCompWizard::GraphicDoubleClick(SPictureClick& info)
{
    if (info.mouseDown == nullptr || info.picture == nullptr) return;
    Point p = info.mouseDown->whereLocal;
    Rect frame;
    info.picture->CalcLocalFrameRect(frame);
    SPoint32 scroll{};
    info.picture->GetScrollPosition(scroll);
    const float m = info.magnification > 0 ? info.magnification : 1.0f;
    // Turns the click into a place in the unscaled picture, where the areas are kept: away from
    // the pane's corner, on by the scroll, then divided by the magnification. A click at 110 in a
    // pane that starts at 10, scrolled by 100 and shown at 2, gives 100.
    const SInt32 h = SInt32(float(p.h - frame.left + scroll.h) / m);
    const SInt32 v = SInt32(float(p.v - frame.top + scroll.v) / m);
    for (SInt32 i = 0; i < fGraphInfo.GetCount(); ++i) {
        const CompWizGraphInfo& g = fGraphInfo[i];
        if (g.population == nullptr) continue;
        // Left and top belong to the area, right and bottom do not, so a point on the edge between
        // two touching areas hits just one of them.
        if (h < g.rect.left || h >= g.rect.right || v < g.rect.top || v >= g.rect.bottom) continue;
        // The parent does the selecting. The click counts as handled once an area is hit, even if
        // the population has no parent.
        if (FPopulationNode* parent = CWGParentPopulation(g.population)) parent->SelectSubpopulation(g.population);
        info.handled = true;
        return;
    }
}

void FCompWizard::OpenGraphic(UInt32 row, bool positiveCell, bool negativeCell)
{
    FSampleNode* sampleNode = ControlNode(row);
    if (sampleNode == nullptr) return;
    // Held while windows are opened, so a RecreateGraphs call that comes in meanwhile returns at
    // once.
    CompWizMath::StCompWizFlag busy(fBusy, true);
    auto openOn = [sampleNode](FPopulationNode* population) {
        // The sample is opened itself when there is no population or the population is the sample;
        // otherwise the parent opens, showing the graph on which the population's gate lies.
        if (population == nullptr || population == sampleNode || CWGIsSampleNode(population)) {
            sampleNode->Open();
            return;
        }
        if (FPopulationNode* parent = CWGParentPopulation(population)) parent->Open(population);
    };
    // The positive cell is asked first, so it wins if both flags are set. With neither set the
    // code below picks the graph.
    if (positiveCell) {
        openOn(GetPositiveGate(row));
        return;
    }
    if (negativeCell) {
        openOn(GetNegativeGate(row, true));
        return;
    }
    FPopulationNode* population = GetPositiveGate(row);
    if (population == nullptr) population = GetNegativeGate(row, false);
    if (population == nullptr || CWGIsSampleNode(population)) {
        sampleNode->Open();
        return;
    }
    // Climbs from the control's population to choose a gate further up. With A in the sample and B
    // in A, B leads to the sample's graph with A. With C in B, C also leads to that graph, this
    // time through p3. With D in C, D leads to the graph of A with B.
    FPopulationNode* p1 = CWGParentPopulation(population);
    FPopulationNode* p2 = CWGParentPopulation(p1);
    if (p1 == nullptr) return;
    if (CWGIsSampleNode(p1)) {
        // The population lies right below the sample: its own gate's graph.
        p1->Open(population);
    } else if (p2 == nullptr || CWGIsSampleNode(p2)) {
        sampleNode->Open(p1);
    } else if (FPopulationNode* p3 = CWGParentPopulation(p2)) {
        p3->Open(p2);
    }
}

// ---- output ------------------------------------------------------------------------------------

void FCompWizard::OutputGraphic(long command)
{
    SPicture* pane = CWGPicturePane(*this);
    PicItem* picture = pane->GetPic();
    if (picture == nullptr) return;
    // The output is the picture the pane holds, so it includes the shading DrawGraphs painted
    // behind the selected row. The function passed along builds a name from the selected control's
    // sample, or the first control's when none is selected.
    OutputPicture(picture, UInt32(command), fWorkspace, SString("CompView"), [this] {
        SInt32 row = CWGSelectedRow(*this);
        if (row == 0) row = 1;
        SString name("Compensation view: ");
        name.Append(CWGCell(*this, row, kCWColSampleName));
        return name;
    });
}

// ---- panes -------------------------------------------------------------------------------------

void FCompWizard::SwitchGraphView()
{
    LPane* scroller = CWGPane(*this, kCWPanePictureScroller, "rightView");
    LPane* vSep = CWGPane(*this, kCWPaneVSep, "vSep");
    LPane* output = CWGPane(*this, kCWPaneGraphOutput, "graphOutControls");
    LPane* left = CWGPane(*this, kCWPaneLeft, "leftView");
    SDimension16 size{};
    // The scroller's width is what the window loses or gains. It is read before any binding or
    // bound changes, so hiding and showing use the same amount.
    scroller->GetFrameSize(size);
    Rect bounds;
    fWindow->GetGlobalBounds(bounds);
    SBooleanRect binding{};
    if (fGraphsShown) {
        scroller->Hide();
        vSep->Hide();
        output->Hide();
        // The graph side keeps its size and rides on the right edge while hidden.
        for (LPane* p : {scroller, output}) {
            p->GetFrameBinding(binding);
            binding.left = false;
            p->SetFrameBinding(binding);
        }
        // Narrow first: bound to the right edge while the window shrinks, the
        // left view would lose the scroller's width instead of the window.
        bounds.right = CWGClamp16(bounds.right - size.width);
        fWindow->DoSetBounds(bounds);
        for (LPane* p : {left, vSep}) {
            p->GetFrameBinding(binding);
            binding.right = true;
            // The separator moves with the edge; it keeps its width.
            if (p == vSep) binding.left = false;
            p->SetFrameBinding(binding);
        }
    } else {
        scroller->Show();
        vSep->Show();
        output->Show();
        // The reverse of hiding, in the opposite order. The left view is let go from the right
        // edge before the window grows, so the new room is not added to it.
        for (LPane* p : {left, vSep}) {
            p->GetFrameBinding(binding);
            binding.right = false;
            if (p == vSep) binding.left = true;
            p->SetFrameBinding(binding);
        }
        bounds.right = CWGClamp16(bounds.right + size.width);
        fWindow->DoSetBounds(bounds);
        // Bound to the left only after the window has grown: until then the two ride on the right
        // edge into their place, and from now on they stretch with the window.
        for (LPane* p : {scroller, output}) {
            p->GetFrameBinding(binding);
            binding.left = true;
            p->SetFrameBinding(binding);
        }
    }
    // Flipped before RecreateGraphs, which looks at it: after showing it rebuilds the pictures,
    // after hiding it returns at once and keeps the ones it has.
    fGraphsShown = !fGraphsShown;
    RecreateGraphs();
    fWindow->Refresh();
}

void FCompWizard::SwitchMatrixView()
{
    LPane* matrix = CWGPane(*this, kCWPaneView2, "matrixView");
    LPane* hSep = CWGPane(*this, kCWPaneHSep, "hSep");
    LPane* controls = CWGPane(*this, kCWPaneView1, "controlView");
    SDimension16 size{};
    matrix->GetFrameSize(size);
    Rect bounds;
    fWindow->GetGlobalBounds(bounds);
    // While hidden the matrix view keeps its height (its bottom no longer
    // follows the window), so showing it again gives back the same room.
    SBooleanRect binding{};
    matrix->GetFrameBinding(binding);
    if (fMatrixShown) {
        matrix->Hide();
        hSep->Hide();
        // Must come before the window shrinks; a matrix view still bound to the bottom would lose
        // its height along with it.
        binding.bottom = false;
        matrix->SetFrameBinding(binding);
        // Gives the controls the height the matrix leaves. For a view that follows the window's
        // lower edge, the shrinking of the window by the same amount takes it back again.
        controls->ResizeFrameBy(0, SInt16(size.height), false);
        bounds.bottom = CWGClamp16(bounds.bottom - size.height);
        fWindow->DoSetBounds(bounds);
    } else {
        matrix->Show();
        hSep->Show();
        bounds.bottom = CWGClamp16(bounds.bottom + size.height);
        fWindow->DoSetBounds(bounds);
        controls->ResizeFrameBy(0, SInt16(-size.height), false);
        // The window may have been resized while the matrix was away: the
        // separator and the matrix view go right below the controls again.
        Rect above{}, below{};
        // The separator goes first, as the matrix view is then placed against the separator's new
        // position. If the upper one ends at 300 and the lower one starts at 320, the lower one
        // moves by -20.
        for (LPane* p : {hSep, matrix}) {
            LPane* upper = p == hSep ? controls : hSep;
            if (upper->CalcPortFrameRect(above) && p->CalcPortFrameRect(below) && below.top != above.bottom)
                p->MoveBy(0, above.bottom - below.top, false);
        }
        // Bound again only when the view is in its place, so the growth of the window above did
        // not stretch it.
        binding.bottom = true;
        matrix->SetFrameBinding(binding);
    }
    fMatrixShown = !fMatrixShown;
    fWindow->Refresh();
}

void CompWizHandleSpecMenu(FCompWizard& wizard)
{
    LPane* menu = CWGPane(wizard, kCWPaneSpecMenu, "specMenu");
    const SInt32 item = menu->GetValue();
    // The menu rule works on a copy of the four options and says whether anything changed; the
    // values are copied back into the wizard before the graphs are rebuilt from them.
    CompWizSpecOptions options{wizard.fSpecShowAll, wizard.fSpecShowRange, wizard.fSpecSortDetectors,
                               wizard.fSpecSortLaser};
    const bool changed = CompWizApplySpecMenuItem(item, options);
    wizard.fSpecShowAll = options.showAll;
    wizard.fSpecShowRange = options.showRange;
    wizard.fSpecSortDetectors = options.sortDetectors;
    wizard.fSpecSortLaser = options.sortLaserFirst;
    {
        // The menu goes back to its title without announcing it.
        StCWGDeaf deaf(wizard);
        menu->SetValue(1);
    }
    // A choice that changes nothing costs no rebuild.
    if (changed) wizard.RecreateGraphs();
}

// ---- the matrix table --------------------------------------------------------------------------

void CompWizConfigureMatrixRender(SStringTableRender& render)
{
    TextTraitsRecord traits = CWGTraits(kCWGTableTextTraits);
    TextTraitsRecord bold = traits;
    bold.style = 1;
    render.SetTableTextTraits(traits);
    render.SetTableOuterBorderWidth(2);
    render.SetTableOuterBorderColor(kBlack);
    render.SetTableBackgroundColor(kWhite);
    render.SetTableBorderColor(kGray2);
    render.SetTableBorderPenWidth(1);
    render.SetTableJustificationHorizontal(0);
    render.SetTableJustificationVertical(1);
    render.SetRowFormatDefault(0);
    render.SetColFormatDefault(0);
    STCF_4ValueF margins{{3, 5, 3, 5}};
    render.SetTableTextMargins(margins);
    // The counts are read from the render, so its cells must have been filled before this function
    // is called; DrawRTVTable copies them first.
    const SInt32 rows = render.GetNRows(), columns = render.GetNCols();
    // The sides are in the order top, left, bottom, right. Here only the bottom and only the right
    // one get a width of their own, which sets the header row and the name column apart.
    STCF_4ValueF heavyBottom{{-1, -1, 2, -1}}, heavyRight{{-1, -1, -1, 2}};
    render.SetRowBorderPenWidth(0, heavyBottom);
    render.SetRowBorderColor(0, SStringTableRender::kSideBottom, &kGray8);
    render.SetColBorderPenWidth(0, heavyRight);
    render.SetColBorderColor(0, SStringTableRender::kSideRight, &kGray8);
    render.SetRowTextTraits(0, &bold);
    render.SetColTextTraits(0, &bold);
    // A darker line after each fourth row and column helps the eye follow a large matrix. The
    // header is row 0, so the lines fall after data rows 4, 8 and so on.
    for (SInt32 r = 4; r < rows; r += 4) render.SetRowBorderColor(r, SStringTableRender::kSideBottom, &kGray6);
    for (SInt32 c = 4; c < columns; c += 4) render.SetColBorderColor(c, SStringTableRender::kSideRight, &kGray6);
    const SInt32 heatLast = CompWizHeatLastRow(render);
    // Row 0 and column 0 hold names and get no heat colour. Blank cells keep the white background,
    // while a cell with text that is no number is coloured as 0.
    for (SInt32 r = 1; r <= heatLast && r < rows; ++r)
        for (SInt32 c = 1; c < columns; ++c)
            if (const SString* cell = render.GetCell(r, c))
                if (!cell->IsBlank()) {
                    const RGBColor heat = CompWizHeatColour(CWGCellNumber(*cell));
                    render.SetCellBackgroundColor(r, c, &heat);
                }
}

void FCompWizard::DrawRTVTable(RowTableView* view, Rect& rect)
{
    if (view == nullptr) return;
    SStringTableRender render;
    // The order matters: the cells are copied, then the look is set by their number and content,
    // and then the table is measured with that look.
    render.CopyArray(*view);
    CompWizConfigureMatrixRender(render);
    Rect size{};
    render.PrepareForRendering(&size);
    std::unique_ptr<Pic> table(new Pic("FCW Table"));
    {
        StPicOpen open(table.get(), size);
        render.Render(false);   // measured just above
    }
    // The table keeps its measured size; the rectangle passed in gives only its top left corner.
    Rect where = size;
    OffsetRect(&where, rect.left, rect.top);
    sPicGraph.DrawPicture(table.get(), where);
    // Fits the view's image to the table just measured, so that it can be scrolled to the table's
    // end and no further.
    view->ResizeImageTo(CWGWidth(size), CWGHeight(size), false);
}
