/*
 * Runs the window in which low and high control populations are dropped per parameter and turned
 * into a spillover matrix. AddSampleInfo builds the rows, button and box messages arrive in
 * ListenToMessage, and ComputeMatrix checks the boxes, asks for a name, builds the matrix as text
 * and adds it to the workspace's matrix manager. The workspace must be set before the sample,
 * because the boxes take it when they are made. Closing from a button waits for an idle pass and
 * finds the window again by ID. The service layer at the end opens the window and passes other
 * requests to the service beneath it.
 */
#include "Source/UI/Platforms/Compensation/FCompWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/UI/Platforms/Compensation/FMultiDropBox.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/WindowIDRegistry.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr PaneIDT kCompEnclosureID = 'CEnc';
constexpr PaneIDT kCompBackgroundBoxID = 'BckG';
constexpr PaneIDT kCompPopulationCaptionID = 'Popu';
constexpr ResIDT kCompRowCaptionTraits = 101;
constexpr SInt16 kCompRowBoxIcon = 3;
constexpr SInt16 kCompRowHeight = 22;
constexpr SInt16 kCompHelpPage = 4;
constexpr SInt16 kComputingMatrixTitle = 41;
constexpr SInt16 kMatrixSigFigs = 5;
constexpr float kBreakPointPercentile = 90.0f;
// Thrown inside ComputeMatrix and caught by its own catch-all, which shows a notice without
// looking at the code.
constexpr ExceptionCode kEqualMediansCode = 12007;

enum : SInt16 {
    kNoteHighWithoutLow = 4,
    kNoteSameInBoth = 6,
    kNoteEqualMedians = 7,
    kNoteTooFewRows = 26,
    kNoteControlLacksParameter = 70,
    kNoteCloseWhileComputing = 124,
};

// Windows by an ID never reused: a close waiting for the next idle pass
// finds nothing when the window went another way meanwhile.
TWindowIDRegistry<FCompWindow>& CompWindowRegistry()
{
    // Allocated once and not deleted, so a window destroyed late in shutdown can still reach the
    // registry from its destructor.
    static auto* registry = new TWindowIDRegistry<FCompWindow>;
    return *registry;
}

// Lets code that holds only a window pointer find its registry ID. The constructor adds the entry
// and the destructor erases it, so a dead window's address does not stay behind.
std::map<const FCompWindow*, UInt32>& CompWindowIDs()
{
    static auto* ids = new std::map<const FCompWindow*, UInt32>;
    return *ids;
}

// Deletes a window at the next idle pass: a button's broadcast must return
// before its window goes.
class CompWindowCloser : public LPeriodical {
public:
    // Starts its own idling and deletes itself in SpendTime, so it must be made with new and not
    // be kept by the caller.
    explicit CompWindowCloser(UInt32 id) : fID(id) { StartIdling(); }
    void SpendTime(const EventRecord&) override
    {
        StopIdling();
        // Two close requests before an idle pass make two closers with the same ID. The first
        // deletes the window, whose destructor removes the ID; the second finds nothing and only
        // deletes itself.
        if (FCompWindow* window = CompWindowRegistry().Find(fID)) delete window;
        delete this;
    }

private:
    UInt32 fID;
};

void CloseCompWindowSoon(FCompWindow* window)
{
    // The pointer is only compared here, so a window no longer in the map is ignored. A known one
    // is hidden at once, while the object and its panes live on until the idle pass.
    auto found = CompWindowIDs().find(window);
    if (found == CompWindowIDs().end()) return;
    window->Hide();
    new CompWindowCloser(found->second);
}

// Frees the record names the computation made, whatever way it ends.
struct CompRecordNames {
    // Only the names belong to this struct; the low and high nodes in the records are borrowed and
    // are not deleted.
    std::vector<CompensatorRec> records;
    ~CompRecordNames()
    {
        for (CompensatorRec& r : records) delete r.name;
    }
};

// Gives fComputing its saved value back on every way out.
class StCompComputing {
public:
    // The old value is saved before the flag is set, so a nested use restores true and not false.
    explicit StCompComputing(bool& flag) : fFlag(flag), fSaved(flag) { flag = true; }
    ~StCompComputing() { fFlag = fSaved; }

private:
    bool& fFlag;
    bool fSaved;
};

// Gives null for a missing box, an empty box and a node that is not a population, so callers need
// a single test for "no control here".
FPopulationNode* CompBoxNode(SDropBox* box)
{
    if (box == nullptr || !box->HasContents()) return nullptr;
    return dynamic_cast<FPopulationNode*>(GetDragNode(box->GetContents()));
}

}  // namespace

FCompWindow::FCompWindow(LStream* inStream) : LWindow(inStream)
{
    mClassID = class_ID;
    const UInt32 id = CompWindowRegistry().Add(this);
    CompWindowIDs()[this] = id;
}

FCompWindow::~FCompWindow()
{
    auto found = CompWindowIDs().find(this);
    if (found != CompWindowIDs().end()) {
        CompWindowRegistry().Remove(found->second);
        CompWindowIDs().erase(found);
    }
}

FCompWindow* FCompWindow::NewCompWindow(FWorkspace* workspace)
{
    LWindow* window = LWindow::CreateWindow(kCompWindowLayout, workspace);
    auto* comp = dynamic_cast<FCompWindow*>(window);
    // The cast fails for a null result and for a window of another class alike; deleting null does
    // nothing, so one branch serves both.
    if (comp == nullptr) {
        delete window;
        return nullptr;
    }
    comp->SetWorkspace(workspace);
    return comp;
}

SDropBox* FCompWindow::LowBox(SInt16 i)
{
    // Parameter index 3 has its low box at 10 * 3 + 1000 + 1 = 1031 and its high box at 1032. A
    // parameter without a row has no such pane and gives null.
    return dynamic_cast<SDropBox*>(FindPaneByID(GetBasePaneID(i) + 1));
}

SDropBox* FCompWindow::HighBox(SInt16 i)
{
    return dynamic_cast<SDropBox*>(FindPaneByID(GetBasePaneID(i) + 2));
}

template <class F>
void FCompWindow::ForEachRowBox(F&& f)
{
    // Walks all parameter indexes, including those that got no row; their boxes come back null and
    // are skipped.
    for (SInt16 i = 0; i < fNParms; ++i) {
        if (SDropBox* low = LowBox(i)) f(low);
        if (SDropBox* high = HighBox(i)) f(high);
    }
}

// ---- building the rows ----------------------------------------------------------------------

void FCompWindow::AddSampleInfo(FSample* sample)
{
    // Holding the option key while the window is built turns the fluorescence filter off, so each
    // measured parameter gets a row.
    const bool everyMeasured = OptionKeyDown();
    fSample = sample;
    fNParms = sample != nullptr ? sample->GetNParms() : 0;
    AssertMsg_(fNParms > 0, "fNParms > 0");
    if (fNParms <= 0) return;
    auto* enclosure = dynamic_cast<LView*>(FindPaneByID(kCompEnclosureID));
    AssertMsg_(enclosure != nullptr, "enclosure");
    if (enclosure == nullptr) return;
    LinkListenerToBroadcastersDeep(this, this);

    // The indexes are gathered first because the row count decides the window's height and the
    // place of the three boxes below the rows.
    std::vector<SInt16> rows;
    for (SInt16 i = 0; i < fNParms; ++i) {
        GParameter* parm = sample->GetParm(i, false);
        if (parm == nullptr || parm->GetKind() != kParmMeasured) continue;
        SString name;
        parm->GetName(name);
        if (everyMeasured || GParameter::IsFluorescenceParameter(name, parm)) rows.push_back(i);
    }
    const SInt32 r = SInt32(rows.size());

    Rect bounds;
    GetGlobalBounds(bounds);
    // Five rows make the window 110 taller. The enclosure is measured only after this resize, so
    // the panes are placed by its final width.
    bounds.bottom = SInt16(bounds.bottom + kCompRowHeight * r);
    DoSetBounds(bounds);

    SDimension16 size;
    enclosure->GetFrameSize(size);
    const SInt16 w = size.width;
    // The tops are offsets below the last row: with five rows the boxes sit at 118, 147 and 176.
    const struct {
        PaneIDT id;
        long kind;
        SInt32 top;
    } multi[] = {{kPairedBoxID, 1, 8}, {kMixedBoxID, 2, 37}, {kNegativeBoxID, 3, 66}};
    for (const auto& m : multi) {
        SPaneInfo info;
        info.paneID = m.id;
        info.width = info.height = 20;
        info.bindings = {false, false, false, true};
        info.left = 2;
        info.top = kCompRowHeight * r + m.top;
        info.superView = enclosure;
        auto* box = new FMultiDropBox(this, info, m.kind);
        box->SetAcceptableWS(fWorkspace);
    }

    // Two counters run here: row places the panes without gaps, while i forms their IDs. If the
    // parameters 2 and 5 are shown, parameter 5 is in row 1 with its caption at top 32 and ID
    // 1050.
    SInt32 row = 0;
    for (SInt16 i : rows) {
        SString name;
        sample->GetParm(i, false)->GetName(name);
        SPaneInfo caption;
        caption.paneID = GetBasePaneID(i);
        caption.left = 10;
        caption.top = kCompRowHeight * row + 10;
        caption.width = SInt16(w - 105);
        caption.height = 20;
        caption.bindings = {true, false, true, false};
        caption.superView = enclosure;
        auto* text = new SCaption(caption, name.PStr(), kCompRowCaptionTraits);
        // The caption is also data: ComputeMatrix reads the parameter name back from this
        // descriptor, so it must hold the plain, full name.
        text->SetDescriptor(name);
        // Slot 1 is the low box and slot 2 the high one, as LowBox and HighBox expect. In an
        // enclosure 300 wide they start at 210 and 260.
        for (SInt32 slot = 1; slot <= 2; ++slot) {
            SPaneInfo info;
            info.paneID = GetBasePaneID(i) + slot;
            info.left = slot == 1 ? w - 90 : w - 40;
            info.top = kCompRowHeight * row + 6;
            info.width = info.height = 20;
            info.bindings = {false, false, true, false};
            info.superView = enclosure;
            auto* box = new SDropBox(this, info, kCompRowBoxIcon);
            box->SetAcceptableWS(fWorkspace);
            // The deep link near the top of the method ran before this box existed, so the box
            // must be linked by itself for its clicks and drops to arrive.
            box->AddListener(this);
        }
        ++row;
    }
    enclosure->Show();
    enclosure->Activate();
    enclosure->Enable();
}

// ---- selection ------------------------------------------------------------------------------

void FCompWindow::SelectDropBox(long paneID)
{
    // Brings keystrokes to this window, so the delete keys reach HandleKeyPress after a click on a
    // box.
    LCommander::SwitchTarget(this);
    auto* box = dynamic_cast<SDropBox*>(FindPaneByID(PaneIDT(paneID)));
    if (box == nullptr) return;
    // Command toggles the box, Shift only adds it, and a plain click on an unselected box replaces
    // the whole selection. A plain or Shift click on a box already selected leaves the selection
    // alone.
    const bool selected = box->GetSelect();
    const bool command = CmdKeyDown();
    const bool shift = ShiftKeyDown();
    if (selected && command) {
        box->SetSelect(false);
    } else if (!selected && (shift || command)) {
        box->SetSelect(true);
    } else if (!selected) {
        ForEachRowBox([](SDropBox* b) { b->SetSelect(false); });
        box->SetSelect(true);
    }
    SelectionChanged();
}

void FCompWindow::SelectionChanged()
{
    auto* caption = dynamic_cast<SCaption*>(FindPaneByID(kCompPopulationCaptionID));
    AssertMsg_(caption != nullptr, "popuCaption");
    if (caption == nullptr) return;
    SDropBox* only = nullptr;
    SInt32 count = 0;
    ForEachRowBox([&](SDropBox* b) {
        if (b->GetSelect()) {
            only = b;
            ++count;
        }
    });
    SString text;
    // A path is shown only for exactly one selected box that holds a population; otherwise the
    // text stays empty and clears the caption.
    if (count == 1) {
        if (FPopulationNode* node = CompBoxNode(only)) {
            node->Path(text);
            if (text.Length() > 0 && text.Data()[text.Length() - 1] == '/') text.Truncate(text.Length() - 1);
            SDimension16 size;
            caption->GetFrameSize(size);
            // Truncation measures text with the port's current font, so the caption's traits must
            // be set first or the path would be cut at the wrong width.
            UTextTraits::SetPortTextTraits(caption->GetTextTraitsID());
            text.TruncString(short(size.width - 6), 0x4000);
        }
    }
    caption->SetDescriptor(text);
    caption->Refresh();
}

void FCompWindow::ClearSelectedBoxes()
{
    // The boxes are gathered before any is emptied, so the changes made by SetContents cannot
    // disturb the walk. With nothing selected the caption is left as it is.
    std::vector<SDropBox*> selected;
    ForEachRowBox([&](SDropBox* b) {
        if (b->GetSelect()) selected.push_back(b);
    });
    DragInfoRec empty;
    InitDragInfoRec(empty);
    for (SDropBox* b : selected) b->SetContents(empty);
    if (!selected.empty()) SelectionChanged();
}

void FCompWindow::ClearAllBoxes()
{
    DragInfoRec empty;
    InitDragInfoRec(empty);
    std::vector<SDropBox*> boxes;
    ForEachRowBox([&](SDropBox* b) { boxes.push_back(b); });
    for (SDropBox* b : boxes) b->SetContents(empty);
    SelectionChanged();
}

Boolean FCompWindow::HandleKeyPress(const EventRecord& inKeyEvent)
{
    // Backspace (8) and forward delete (127) count as handled even when no box is selected. With
    // Command held they go on to the base class.
    if ((inKeyEvent.modifiers & cmdKey) == 0) {
        const char c = char(inKeyEvent.message & charCodeMask);
        if (c == 8 || c == 127) {
            ClearSelectedBoxes();
            return true;
        }
    }
    return LWindow::HandleKeyPress(inKeyEvent);
}

void FCompWindow::ListenToMessage(MessageT inMessage, void* ioParam)
{
    switch (inMessage) {
    case msg_CompCompute: ComputeMatrix(); break;
    case msg_CompComputeAndClose:
        // The window closes only after a matrix was stored; after a refusal or a cancelled run it
        // stays open with its boxes filled.
        if (ComputeMatrix()) CloseCompWindowSoon(this);
        break;
    case msg_CompCancel:
    case msg_CompClose: CloseCompWindowSoon(this); break;
    case msg_CompClearAll: ClearAllBoxes(); break;
    case SDropBox::msg_DropBoxClicked:
    // The pointer parameter carries the box's pane ID as a number. It must not be dereferenced.
    case SDropBox::msg_DropBoxDropped: SelectDropBox(long(reinterpret_cast<intptr_t>(ioParam))); break;
    case msg_CompHelp: LaunchHelpUrl(kCompHelpPage); break;
    default: break;
    }
}

void FCompWindow::AttemptClose()
{
    // A close is refused while ComputeMatrix runs, since the computation still works on this
    // window's members.
    if (fComputing) {
        Notify(kNoteCloseWhileComputing, "");
        return;
    }
    LWindow::AttemptClose();
}

// ---- the matrix -----------------------------------------------------------------------------

bool FCompWindow::ComputeMatrix()
{
    auto* background = dynamic_cast<LControl*>(FindPaneByID(kCompBackgroundBoxID));
    AssertMsg_(background != nullptr, "bckBox");
    const bool breakPoints = background != nullptr && background->GetValue() == 1;
    // Covers the early returns and exceptions below as well, so the flag cannot stay set after a
    // failed run.
    StCompComputing computing(fComputing);
    if (fNParms <= 0) {
        Notify(kNoteTooFewRows, "");
        return false;
    }
    try {
        CompRecordNames owned;
        std::vector<CompensatorRec>& records = owned.records;
        // With room for every parameter reserved, push_back below does not reallocate, so a name
        // already released from its unique_ptr cannot be lost to a failed growth.
        records.reserve(size_t(fNParms));
        for (SInt16 i = 0; i < fNParms; ++i) {
            SDropBox* low = LowBox(i);
            if (low == nullptr) continue;
            SDropBox* high = HighBox(i);
            AssertMsg_(high != nullptr, "dropBoxHi");
            FPopulationNode* highNode = CompBoxNode(high);
            FPopulationNode* lowNode = CompBoxNode(low);
            if (highNode != nullptr && highNode == lowNode) {
                Notify(kNoteSameInBoth, "");
                return false;
            }
            if (highNode != nullptr && lowNode == nullptr) {
                Notify(kNoteHighWithoutLow, "");
                return false;
            }
            // A row with only a low population, or with none, is left out without a notice; a high
            // one alone was refused above.
            if (highNode == nullptr) continue;
            auto* caption = dynamic_cast<SCaption*>(FindPaneByID(GetBasePaneID(i)));
            AssertMsg_(caption != nullptr, "caption");
            auto name = std::make_unique<SString>();
            if (caption != nullptr) caption->GetDescriptor(*name);
            records.push_back(CompensatorRec{name.release(), lowNode, highNode});
        }
        const SInt32 r = SInt32(records.size());
        // One parameter has nothing to spill into: its matrix would be the single value 1.
        if (r < 2) {
            Notify(kNoteTooFewRows, "");
            return false;
        }
        // Each control is checked for all chosen parameters, because every matrix row reads its
        // two populations in all of them. The first gap ends the run before the user is asked for
        // a name.
        for (const CompensatorRec& m : records) {
            for (const CompensatorRec& k : records) {
                for (FPopulationNode* node : {m.high, m.low}) {
                    if (node->SampleHasParm(*k.name)) continue;
                    SString text;
                    if (FSample* sample = node->ParentSample()) sample->GetDescriptor(text);
                    text.Append(" does not have the parameter ");
                    text.Append(*k.name);
                    Notify(kNoteControlLacksParameter, static_cast<const char*>(text));
                    return false;
                }
            }
        }
        SString name;
        if (!Compensation::AskForUniqueMatrixName(fWorkspace, name)) return false;

        // The text is the name, a line holding the delimiter, the tab-separated parameter names
        // and then one line of r values per record, each line ended by a carriage return.
        SString matrix(name);
        matrix.Append("\r<\t>\r");
        for (SInt32 m = 0; m < r; ++m) {
            if (m > 0) matrix.Append('\t');
            matrix.Append(*records[size_t(m)].name);
        }
        matrix.Append('\r');

        SAnimationCursor progress(0, 0, 0, kComputingMatrixTitle);
        // The medians read the controls' memberships, which may not be
        // computed yet.
        for (const CompensatorRec& rec : records) {
            if (!rec.high->ComputePopulationGates() || !rec.low->ComputePopulationGates()) return false;
        }
        // Each record takes 2 medians for its divisor and 2r for its values, so r = 3 gives 24 in
        // all. With break points the total is 72, and the medians fill only the first third of the
        // progress.
        const double steps = double(r) * r + r;
        const double total = (breakPoints ? 6.0 : 2.0) * steps;
        double step = 0;
        auto median = [&](FPopulationNode* node, const SString& parm, double& out) {
            // A true tick stops the run: the lambda returns false without setting out, and its
            // callers return false before anything is stored.
            if (progress.DoTick(float(step / total))) return false;
            ++step;
            bool enough = false;
            out = node->Median(parm, enough);
            return true;
        };
        for (SInt32 m = 0; m < r; ++m) {
            const CompensatorRec& rec = records[size_t(m)];
            double pmm = 0, nmm = 0;
            if (!median(rec.high, *rec.name, pmm) || !median(rec.low, *rec.name, nmm)) return false;
            const double d = pmm - nmm;
            // A zero difference would divide the whole row by zero; the throw ends in the catch
            // below, which shows the notice.
            if (d == 0) Throw_(kEqualMediansCode);
            for (SInt32 k = 0; k < r; ++k) {
                double pmk = 0, nmk = 0;
                const SString& parm = *records[size_t(k)].name;
                if (!median(rec.high, parm, pmk) || !median(rec.low, parm, nmk)) return false;
                if (k > 0) matrix.Append('\t');
                SString value;
                // If record m's medians are 1000 and 100 in its own parameter and 190 and 100 in
                // parameter k, the value is 90 / 900 = 0.1. On the diagonal both differences are
                // the same, which gives 1.
                value.Assign(float((pmk - nmk) / d), kMatrixSigFigs);
                matrix.Append(value);
            }
            matrix.Append('\r');
        }

        FCalcDimMgr* matrices = fWorkspace != nullptr ? fWorkspace->GetCalcDimMgr() : nullptr;
        AssertMsg_(matrices != nullptr, "calcDimMgr");
        if (matrices == nullptr) Throw_(kEqualMediansCode);
        bool notified = false;
        const SInt32 id = matrices->Add(matrix, notified);
        // The matrix is added first because ComputeBreakPoints takes its ID. If the break points
        // fail, the plain matrix stays stored and the result is still true.
        if (id > 0 && breakPoints) {
            progress.DoTick(float(step / total));
            SString tail(kBackgroundInfoTag);
            tail.Append('\t');
            SString percentile;
            percentile.Assign(kBreakPointPercentile, 0);
            tail.Append(percentile);
            tail.Append('\r');
            std::vector<double> table(size_t(r) * size_t(r), 0.0);
            if (ComputeBreakPoints(id, kBreakPointPercentile, r, table.data(), records.data())) {
                for (SInt32 i = 0; i < r; ++i) {
                    for (SInt32 j = 0; j < r; ++j) {
                        if (j > 0) tail.Append('\t');
                        SString value;
                        // The table is read row by row: with r = 3, row 1 and column 2 are at
                        // index 1 * 3 + 2 = 5.
                        value.Assign(table[size_t(i) * size_t(r) + size_t(j)], 0);
                        tail.Append(value);
                    }
                    tail.Append('\r');
                }
                SString longer(matrix);
                longer.Append(tail);
                matrices->Replace(id, longer);
            }
        }
        return id > 0;
    } catch (...) {
        Notify(kNoteEqualMedians, "");
        return false;
    }
}

// ---- the workspace's command ----------------------------------------------------------------

namespace {

// The compensation window over the windows installed before it.
class CompSetupWindows : public ICompensationWindows {
public:
    // The layer beneath is not owned and may be null; the forwarding methods then do nothing or
    // answer null, 0 or false.
    explicit CompSetupWindows(ICompensationWindows* under) : fUnder(under) {}
    ICompensationWindows* Under() const { return fUnder; }
    bool IsAvailable(Feature feature) override
    {
        return feature == kCompensationWindow || (fUnder != nullptr && fUnder->IsAvailable(feature));
    }
    LWindow* NewCompWindow(FWorkspace* workspace, FSample* sample) override
    {
        // The rows are built at once from the sample's parameters, so a sample that is still
        // loading gets no window.
        if (workspace == nullptr || sample == nullptr || sample->IsLoading()) return nullptr;
        FCompWindow* window = FCompWindow::NewCompWindow(workspace);
        if (window == nullptr) return nullptr;
        window->AddSampleInfo(sample);
        return window;
    }
    void OpenCompWizard(FWorkspace* w, const std::vector<FSampleNode*>& n) override
    {
        if (fUnder != nullptr) fUnder->OpenCompWizard(w, n);
    }
    DeCompensator* NewMatrixEditor(FWorkspace* w, FSample* s) override
    {
        return fUnder != nullptr ? fUnder->NewMatrixEditor(w, s) : nullptr;
    }
    void RunMatrixEditor(DeCompensator* e) override
    {
        if (fUnder != nullptr) fUnder->RunMatrixEditor(e);
    }
    void ActivateMatrixEditor(DeCompensator* e) override
    {
        if (fUnder != nullptr) fUnder->ActivateMatrixEditor(e);
    }
    void DeleteMatrixEditor(DeCompensator* e) override
    {
        if (fUnder != nullptr) fUnder->DeleteMatrixEditor(e);
    }
    SInt32 RunAllScripts(FAutoCompensation* s) override { return fUnder != nullptr ? fUnder->RunAllScripts(s) : 0; }
    void EditScripts(FAutoCompensation* s) override
    {
        if (fUnder != nullptr) fUnder->EditScripts(s);
    }

private:
    ICompensationWindows* fUnder;
};

}  // namespace

void InstallCompSetupWindow()
{
    // Each layer stays alive: a service installed over one keeps pointing at it.
    static std::vector<std::unique_ptr<CompSetupWindows>> sLayers;
    ICompensationWindows* under = CompensationWindows::IsInstalled() ? &CompensationWindows::Get() : nullptr;
    // A repeated call adds no second layer while this one is on top. Only the topmost service is
    // looked at, so a layer buried under another service does not count.
    if (dynamic_cast<CompSetupWindows*>(under) != nullptr) return;
    // The vector holds pointers, so its growth moves those and not the layers, and addresses
    // installed earlier stay valid.
    sLayers.push_back(std::make_unique<CompSetupWindows>(under));
    CompensationWindows::Install(sLayers.back().get());
}
