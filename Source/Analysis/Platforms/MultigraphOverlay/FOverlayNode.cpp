/*
 * Holds the saved state of a multigraph overlay and passes it between memory, the binary workspace
 * stream, XML and an open window. Gate paths, graph axes, colours, background, dot percentage,
 * bounds and graph type sit in members that are current only while fView is null. With a window
 * open, SynchronizeView first pulls the live state into the members, so the writing and copying
 * methods call it before they read them. ShowStateInView pushes the members the other way after a
 * copy or when a window opens. Changes go to the window if there is one and to the members
 * otherwise.
 */
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"

#include <memory>

// These strings are both written to and looked up in saved workspaces, so renaming one makes
// existing files lose that item when read.
const char* const XMLElem_OV_GraphList = "graphList";
const char* const XMLElem_OV_SubsetList = "subsetList";
const char* const XMLAttr_OV_XParameter = "xParameter";
const char* const XMLAttr_OV_YParameter = "yParameter";
const char* const XMLAttr_OV_GatePath = "gatePath";
const char* const XMLAttr_OV_Color = "color";
const char* const XMLAttr_OV_Background = "backgroundColor";
const char* const XMLAttr_OV_PercentDots = "percentOfDots";
const char* const XMLAttr_OV_WindowRect = "windowRect";
const char* const XMLAttr_OV_GraphType = "graphType";

namespace {

const char* const kOverlayDefaultName = "Overlay Graphs";
// Indexed by graph type minus 1, so the order must follow the enum: kOverlayContour is 2 and finds
// "Contour" at index 1.
const char* const kOverlayGraphTypeNames[] = {"Dotplot", "Contour", "ContourOutliers", "Density"};
constexpr RGBColor kOverlayBlack = {0, 0, 0};

// Streams before these versions lack the later fields of the record.
constexpr SInt32 kOverlayPercentVersion = 60;
// The checks in ReadSelf are strictly greater: version 60 has none of the later fields, 61 has the
// percentage, 62 adds the rectangle, and 63 adds the type.
constexpr SInt32 kOverlayRectVersion = 61;
constexpr SInt32 kOverlayTypeVersion = 62;
constexpr SInt32 kOverlayShortTypeVersion = 63;

// Visits a node before its children. It also descends through nodes that are not populations, so
// populations below them are still found.
void OverlayWalkPopulations(FOverlayNode* overlay, FAnalysisNode* node)
{
    if (node == nullptr) return;
    if (node->IsPopulation()) overlay->AddPopulation(static_cast<FPopulationNode*>(node));
    for (FAnalysisNode* child = node->Child(); child != nullptr; child = child->Next())
        OverlayWalkPopulations(overlay, child);
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

FOverlayNode::FOverlayNode(UInt32 type) : FAnalysisNode(type) { Init(); }

// Without a sample node the overlay gets indent 1 and no workspace.
FOverlayNode::FOverlayNode(const SString& name, FSampleNode* sampleNode)
    : FAnalysisNode(nullptr, sampleNode != nullptr ? sampleNode->GetIndent() + 1 : 1, kOverlayNode, name,
                    sampleNode != nullptr ? sampleNode->GetWorkspace() : nullptr)
{
    Init();
}

// Init has to precede ReadSelf, because an older stream leaves the rectangle and graph type unread
// and they then keep the defaults set here.
FOverlayNode::FOverlayNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace)
    : FAnalysisNode(stream, type, workspace)
{
    Init();
    ReadSelf(stream);
}

// fView is not copied and stays null, so the two nodes never share a window. The source is
// synchronised before its members are read, or edits made in its open window would be missing from
// the copy.
FOverlayNode::FOverlayNode(FOverlayNode* source) : FAnalysisNode(source)
{
    Init();
    source->SynchronizeView();
    CopyStateFrom(*source);
}

// Leaves fView alone, which lets StreamSelfFromXML use it as a plain reset of the stored state.
void FOverlayNode::Init()
{
    fGraphList.Clear();
    fGatePaths.Clear();
    fColors.clear();
    fBackgroundColor = kOverlayBlack;
    fPercentOfDots = 100;
    fWindowRect = Rect{0, 0, 0, 0};
    fGraphType = kOverlayDotplot;
}

// Must not be called with the node itself: the paths are cleared before they are appended, so a
// self-copy would lose them. CopyContentSelf checks for that case.
void FOverlayNode::CopyStateFrom(const FOverlayNode& other)
{
    fGraphList = other.fGraphList;
    fGatePaths.Clear();
    fGatePaths.Append(other.fGatePaths);
    fColors = other.fColors;
    fBackgroundColor = other.fBackgroundColor;
    fPercentOfDots = other.fPercentOfDots;
    fWindowRect = other.fWindowRect;
    fGraphType = other.fGraphType;
}

// Falls back to the node itself when fAlias is null or is not an overlay, so callers get a usable
// node without a null check.
FOverlayNode* FOverlayNode::Alias(SInt32) const
{
    auto* master = dynamic_cast<FOverlayNode*>(fAlias);
    return master != nullptr ? master : const_cast<FOverlayNode*>(this);
}

STreeNode* FOverlayNode::CopyNode() { return new FOverlayNode(this); }

TwistListNode* FOverlayNode::DupSelf(FGateOwner*)
{
    SynchronizeView();
    return new FOverlayNode(Alias(0));
}

// Takes the state from the source's master and shows it in this node's window if one is open. A
// null source, or one of another type, skips the overlay part and goes only through the base
// class.
void FOverlayNode::CopyContentSelf(TwistListNode* source)
{
    auto* other = source != nullptr ? dynamic_cast<FOverlayNode*>(source) : nullptr;
    if (other != nullptr) {
        other = other->Alias(0);
        other->SynchronizeView();
        if (other != this) CopyStateFrom(*other);
        ShowStateInView();
    }
    FAnalysisNode::CopyContentSelf(source);
    NodeModified();
}

// ---- making and opening ------------------------------------------------------------------

FOverlayNode* FOverlayNode::OpenNewOverlayNode(FPopulationNode** populations, long count, FPopulationNode* parent)
{
    // Only the first population is checked here; null entries further on are ignored by
    // AddPopulation.
    if (populations == nullptr || count < 1 || populations[0] == nullptr) return nullptr;
    FSample* sample = populations[0]->ParentSample();
    FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
    if (sampleNode == nullptr) return nullptr;
    FPopulationNode* under = parent != nullptr ? parent : sampleNode;
    auto* node = new FOverlayNode(SString(kOverlayDefaultName), sampleNode);
    // The node goes into the tree before Open, which returns without a window when ParentSample
    // finds no sample.
    under->InsertChild(node, false);
    // No window exists yet, so these calls store gate paths, each one once. Open then hands the
    // collected paths to the new window.
    for (long i = 0; i < count; ++i) node->AddPopulation(populations[i]);
    node->Open();
    return node;
}

void FOverlayNode::AddPopulationTree(FPopulationNode* root)
{
    NodeModified();
    OverlayWalkPopulations(this, root);
}

void FOverlayNode::ViewClosing()
{
    // The order matters: SynchronizeView does nothing once fView is null, so the last state has to
    // be fetched before the pointer is dropped.
    NodeModified();
    SynchronizeView();
    fView = nullptr;
}

bool FOverlayNode::SetName(const SString& name)
{
    // The title is refreshed only if the base class accepted the name.
    const bool named = FAnalysisNode::SetName(name);
    if (named) ShowNameInView();
    return named;
}

// ---- outline -----------------------------------------------------------------------------

bool FOverlayNode::UsesColumnType(UInt8 kind, SInt32) { return kind == kColumnKindName; }

// Names TwistListNode explicitly, so an override in FAnalysisNode would be bypassed.
void FOverlayNode::GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row, bool forExport,
                                    bool* errorShown)
{
    TwistListNode::GetDisplayColumn(column, out, row, forExport, errorShown);
}

// ---- saved forms -------------------------------------------------------------------------

void FOverlayNode::WriteSelf(SCommonStreamIO& stream)
{
    // Brings in an open window's state first. The base record then precedes the overlay's fields,
    // as the stream constructor expects.
    SynchronizeView();
    FAnalysisNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Overlay node specifics."), SString());
    fGraphList.StreamTo(stream);
    fGatePaths.StreamTo(stream);
    // The colour count is stored separately because it may be smaller than the number of paths.
    stream << SInt32(fColors.size());
    for (const RGBColor& c : fColors) stream << c;
    stream << fBackgroundColor << fPercentOfDots;
    // Written as top, left, bottom, right in 16 bits each; ReadSelf reads the same order and size.
    stream << SInt16(fWindowRect.top) << SInt16(fWindowRect.left) << SInt16(fWindowRect.bottom)
           << SInt16(fWindowRect.right);
    stream << UInt32(fGraphType);
}

// Reads the fields in the order WriteSelf puts them. The percentage is reset here, but the
// rectangle and graph type keep their previous values when the version lacks them.
void FOverlayNode::ReadSelf(SCommonStreamIO& stream)
{
    fGraphList.Clear();
    fGraphList.StreamFrom(stream);
    fGatePaths.Clear();
    fGatePaths.StreamFrom(stream);
    fColors.clear();
    SInt32 count = 0;
    stream >> count;
    for (SInt32 i = 0; i < count; ++i) {
        RGBColor c;
        stream >> c;
        fColors.push_back(c);
    }
    stream >> fBackgroundColor;
    fPercentOfDots = 100;
    // A negative version is the current one.
    SInt32 version = stream.GetVersion();
    // Raising a negative version to the largest integer makes it pass each check below and take
    // the 32-bit graph type.
    if (version < 0) version = SInt32(0x7FFFFFFF);
    if (version > kOverlayPercentVersion) stream >> fPercentOfDots;
    if (version > kOverlayRectVersion) {
        SInt16 top = 0, left = 0, bottom = 0, right = 0;
        stream >> top >> left >> bottom >> right;
        fWindowRect = Rect{top, left, bottom, right};
    }
    if (version > kOverlayTypeVersion) {
        // Only version 63 holds the type in 16 bits. Reading 32 bits there would consume two bytes
        // too many and shift whatever follows in the stream.
        if (version == kOverlayShortTypeVersion) {
            SInt16 type = 1;
            stream >> type;
            fGraphType = UInt32(SInt32(type));
        } else {
            stream >> fGraphType;
        }
    }
}

void FOverlayNode::StreamSelfToXML(SXMLElement* element)
{
    SynchronizeView();
    FAnalysisNode::StreamSelfToXML(element);
    for (SInt32 r = 0; r < fGraphList.GetNRows(); ++r) {
        const SString* x = fGraphList.GetCell(r, 0);
        const SString* y = fGraphList.GetCell(r, 1);
        // The unique_ptr frees the element if an attribute call throws; release then gives it up
        // to the parent element.
        auto graph = std::make_unique<SXMLElement>(SString(XMLElem_OV_GraphList), 0);
        graph->AddAttribute(XMLAttr_OV_XParameter, x != nullptr ? *x : SString());
        // An empty y is left out, and the reader's blank default turns the missing attribute back
        // into an empty string.
        if (y != nullptr && !y->IsEmpty()) graph->AddAttribute(XMLAttr_OV_YParameter, *y);
        element->AddElement(graph.release());
    }
    for (SInt32 i = 0; i < fGatePaths.GetCount(); ++i) {
        auto subset = std::make_unique<SXMLElement>(SString(XMLElem_OV_SubsetList), 0);
        subset->AddAttribute(XMLAttr_OV_GatePath, *fGatePaths[i]);
        // Paths added while the window was closed have no colour yet: the
        // window gives them one when it opens.
        if (size_t(i) < fColors.size()) subset->Add(XMLAttr_OV_Color, fColors[size_t(i)]);
        element->AddElement(subset.release());
    }
    // The defaults passed here match those in StreamSelfFromXML; change both sides together.
    element->Add(XMLAttr_OV_Background, fBackgroundColor, kOverlayBlack);
    element->Add(XMLAttr_OV_PercentDots, fPercentOfDots, SInt32(100));
    element->Add(XMLAttr_OV_WindowRect, fWindowRect);
    // A type outside 1 to 4, which a binary stream could supply, is written as "Dotplot". Without
    // this, type 0 would make type - 1 wrap round and index far outside the table.
    const UInt32 type = fGraphType >= 1 && fGraphType <= 4 ? fGraphType : kOverlayDotplot;
    element->AddAttribute(XMLAttr_OV_GraphType, SString(kOverlayGraphTypeNames[type - 1]));
}

void FOverlayNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    FAnalysisNode::StreamSelfFromXML(element, context);
    Init();
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(XMLElem_OV_GraphList, child) != nullptr) {
        SString x, y;
        child->GetAttributeValue(XMLAttr_OV_XParameter, x, XML_DefaultValue_Blank);
        child->GetAttributeValue(XMLAttr_OV_YParameter, y, XML_DefaultValue_Blank);
        // The index one past the last row yields the row to fill: cell 0 takes x and cell 1 takes
        // y, the same cells StreamSelfToXML reads.
        SStringArray* row = fGraphList[fGraphList.GetNRows()];
        *(*row)[0] = x;
        *(*row)[1] = y;
    }
    child = nullptr;
    // Colours belong to the paths by position, so the first path without one
    // ends them: it and the paths after it get the window's next colours.
    bool coloured = true;
    while (element->GetNextUnreadElement(XMLElem_OV_SubsetList, child) != nullptr) {
        SString path;
        child->GetAttributeValue(XMLAttr_OV_GatePath, path, XML_DefaultValue_Blank);
        // Appends without looking for duplicates, which keeps file order and so the match between
        // path index and colour index.
        fGatePaths.InsertItemAt(fGatePaths.GetCount(), path);
        RGBColor c = kOverlayBlack;
        // With colours on the first and third of three paths, the second turns the flag off, the
        // third's colour is not read, and fColors ends with one entry.
        coloured = coloured && child->Get(XMLAttr_OV_Color, c);
        if (coloured) fColors.push_back(c);
    }
    element->Get(XMLAttr_OV_Background, fBackgroundColor, kOverlayBlack);
    element->Get(XMLAttr_OV_PercentDots, fPercentOfDots, SInt32(100));
    element->Get(XMLAttr_OV_WindowRect, fWindowRect, Rect{0, 0, 0, 0});
    SString type;
    // The name is compared without regard to case, and an unknown one leaves the dotplot.
    // "density" matches index 3 and gives type 4.
    fGraphType = kOverlayDotplot;
    if (element->GetAttributeValue(XMLAttr_OV_GraphType, type, XML_DefaultValue_Blank)) {
        for (UInt32 i = 0; i < 4; ++i)
            if (type.IsEqualCaseless(SString(kOverlayGraphTypeNames[i]))) fGraphType = i + 1;
    }
}

// ---- the window's state, through IOverlayView ----

void FOverlayNode::SynchronizeView()
{
    if (fView == nullptr) return;
    // Overwrites the members with the window's state; the axis names it delivers are then
    // translated in place. Without a sample they stay as the window gave them.
    fView->GetInfo(fGatePaths, fGraphList, fColors, fBackgroundColor, fPercentOfDots, fWindowRect, fGraphType);
    FSample* sample = ParentSample();
    if (sample == nullptr) return;
    for (SInt32 r = 0; r < fGraphList.GetNRows(); ++r) {
        SStringArray* row = fGraphList[r];
        // Only the x and y cells are translated, and a row with fewer cells is not read past its
        // end.
        for (SInt32 c = 0; c < 2 && c < row->GetCount(); ++c) {
            SString* name = (*row)[c];
            if (!name->IsEmpty()) sample->TranslateParameterName(*name);
        }
    }
}

void FOverlayNode::ShowStateInView()
{
    if (fView != nullptr)
        fView->SetGraphs(fGatePaths, fGraphList, fColors, fBackgroundColor, fPercentOfDots, fWindowRect, fGraphType);
}

long FOverlayNode::SetViewSetup(long item) { return fView != nullptr ? fView->SetupMenuAction(item, 0) : 0; }

void FOverlayNode::ShowNameInView()
{
    if (fView != nullptr) fView->UpdateTitle();
}

FOverlayNode::~FOverlayNode()
{
    // The window's close asks the node; the node is going, so it asks nobody.
    IOverlayView* view = fView;
    fView = nullptr;
    if (view != nullptr) view->Destroy();
}

void FOverlayNode::OpenView()
{
    fView = FitNodeWindows::Get().MakeView(*this, fWindowRect);
    if (fView == nullptr) return;
    // The stored state goes in first. A starting graph is added only if that state has none, and
    // it reaches fGraphList at the next SynchronizeView.
    ShowStateInView();
    if (fGraphList.GetNRows() == 0) fView->NewGraph();
}

void FOverlayNode::Open()
{
    if (ParentSample() == nullptr) return;
    // One window per node: a second open brings it forward.
    if (fView != nullptr) {
        fView->BringToFront();
        return;
    }
    FitNodeWindows::Get().Open(*this, nullptr);
}

std::vector<NodeWindowPlace> FOverlayNode::OpenWindowPlaces()
{
    LWindow* window = fView != nullptr ? fView->GetWindow() : nullptr;
    // A hidden window counts as no window, so nothing is reported for it.
    if (window == nullptr || !window->IsVisible()) return {};
    NodeWindowPlace place;
    place.window = window;
    window->GetGlobalBounds(place.place);
    return {place};
}

LWindow* FOverlayNode::OpenWindowAgain(const NodeWindowPlace& was)
{
    // A node has at most one window, so only index 1 can refer to it.
    if (was.index != 1) return nullptr;
    Open();
    LWindow* window = fView != nullptr ? fView->GetWindow() : nullptr;
    // A new window stands beside the workspace's: put back where it was.
    if (window != nullptr) window->DoSetBounds(was.place);
    return window;
}

void FOverlayNode::AddPopulation(FPopulationNode* population)
{
    if (population == nullptr) return;
    NodeModified();
    // Aliases are replaced by their master, so adding an alias and its original while closed
    // stores one path rather than two.
    FPopulationNode* master = population->Alias(0);
    if (fView != nullptr) {
        fView->AddNode(master);
        return;
    }
    SString path;
    master->PopulationPath(path);
    fGatePaths.AddUnique(path);
}

void FOverlayNode::CreateXbyAll(const SString& xName, bool raw)
{
    if (fView != nullptr) fView->CreateXbyAll(xName, raw);
}

bool FOverlayNode::NewParmInvalidateDataSelf(GParameter**, SInt16)
{
    // Without a window there is nothing to rebuild, since the members hold only names and
    // settings. The answer is true either way.
    if (fView != nullptr) fView->RecreateGraphs();
    return true;
}
