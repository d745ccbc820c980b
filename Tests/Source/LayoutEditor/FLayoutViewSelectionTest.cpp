// The layout page's questions and commands over its selection, the QYML
// sample lookups its text items make through the editor, and the delay
// after which dropped files are built.
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"
#include "Tests/Support/ScopedService.h"

#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UEventPump.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <string>
#include <vector>

namespace {

using namespace layoutpage;
// Runs selection questions, label merging, sample lookups and delayed drops against the one page
// view that the fixture supplies. Tests built on a table of cases reuse that view, so what one row
// left is cleared before the next: objects are deleted, the selection is emptied or the recorded
// calls are dropped. Two helper classes, an object that answers an attribute question and an
// editor that answers sample requests, record how they were called, so the questions are checked
// along with the results. The drop tests move a fixed tick count by hand and then run the idlers,
// so no real waiting takes place.
class FLayoutViewSelectionTest : public LayoutPageFixture {
protected:
    // A picture file of another program dropped on the page.
    OSErr DropMissingPictureFile()
    {
        DragRef drag = nullptr;
        NewDrag(&drag);
        // The path names no existing file, so the drop can be queued but its later build has
        // nothing to read.
        const std::string file = MakeFileFlavorData("/nonexistent/picture.pict");
        AddDragItemFlavor(drag, 1, 'hfs ', file.data(), Size(file.size()), 0);
        // The result is kept until the drag is disposed of, so the drag is released on failure too
        // and the caller can still assert on the error.
        const OSErr err = DeliverDrop(drag, Global(Point{100, 100}));
        DisposeDrag(drag);
        return err;
    }
};

// An object that has attribute 1 with a value, or lacks it, and counts the
// questions it was asked and whether they compared.
class SelAttributeObject : public ObRectangle {
public:
    SelAttributeObject(bool has, SInt32 value) : fHas(has), fValue(value) {}
    // Returns 0 and leaves value alone when the attribute is missing, 1 when it is simply reported
    // or equals the value passed in, and 2 when it differs. Under compare, value is input as well
    // as output: with 5 stored, a call that passes in 7 returns 2 and leaves 5 behind.
    SInt16 GetAttribute(ObAttribute, void* value, bool compare) override
    {
        // Recorded before the test for the attribute, so objects that lack it count as asked too.
        asked.push_back(compare);
        if (!fHas) return 0;
        auto* out = static_cast<SInt32*>(value);
        // The comparison has to come before the overwrite below, which destroys the value to
        // compare with.
        const bool same = !compare || *out == fValue;
        *out = fValue;
        return same ? 1 : 2;
    }
    bool Has() const { return fHas; }
    std::vector<bool> asked;

private:
    bool fHas;
    SInt32 fValue;
};

// The walk runs from the newest object to the oldest. In the last row 5 is asked first and taken
// as the answer, then 7 is compared and differs, so the state is mixed, the value is the 7 written
// last, and the object with 6 is never asked.
TEST_F(FLayoutViewSelectionTest, OneAttributeOverTheSelectionIsNoneTheSameOrMixed)
{
    struct Object {
        bool has;
        SInt32 value;
    };
    struct Case {
        const char* name;
        std::vector<Object> objects;   // oldest first
        ObAttributeState state;
        SInt32 value;
        size_t askedAfterState;        // objects asked in all
    } cases[] = {
        {"nothing selected", {}, kObAttrStateNone, -1, 0},
        {"none has it", {{false, 0}, {false, 0}}, kObAttrStateNone, -1, 2},
        {"one has it", {{false, 0}, {true, 5}}, kObAttrStateSame, 5, 2},
        {"all that have it agree", {{true, 5}, {false, 0}, {true, 5}}, kObAttrStateSame, 5, 3},
        {"they differ: the walk stops", {{true, 6}, {true, 7}, {true, 5}}, kObAttrStateMixed, 7, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mView->DeleteAllDrawObjects();
        std::vector<SelAttributeObject*> made;
        for (const Object& o : k.objects) {
            made.push_back(new SelAttributeObject(o.has, o.value));
            mView->AddDrawObject(made.back());
        }
        mView->SelectAllDrawObjects();
        // Starts as mixed so that a call which leaves the state untouched fails in the rows that
        // expect none or the same; -1 likewise shows that no value was written.
        ObAttributeState state = kObAttrStateMixed;
        SInt32 value = -1;
        mView->IterateGetValue(ObAttribute(1), state, &value);
        EXPECT_EQ(state, k.state);
        EXPECT_EQ(value, k.value);
        // Newest first; only the first object that has the attribute is
        // asked without comparing.
        size_t asked = 0;
        bool answered = false;
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            asked += (*it)->asked.size();
            for (bool compared : (*it)->asked) EXPECT_EQ(compared, answered);
            // Set after this object's own questions were checked, because the first object that
            // has the attribute is itself asked without comparing. Objects lacking it leave the
            // flag alone, so the next one is still expected to be asked plainly.
            if (!(*it)->asked.empty() && (*it)->Has()) answered = true;
        }
        EXPECT_EQ(asked, k.askedAfterState);
    }
}

TEST_F(FLayoutViewSelectionTest, SingleGraphAndGraphQuestionsFollowTheSelection)
{
    // The node is inserted as a graph and the rectangle is added beside it, which gives the
    // selection one object of each kind to combine.
    Point where = Global(Point{300, 300});
    ObDraw* graph = mView->InsertNodeAt(where, c, false);
    ASSERT_NE(graph, nullptr);
    auto* rect = new ObRectangle();
    rect->SetBounds(Rect{10, 10, 40, 40});
    mView->AddDrawObject(rect);
    struct Case {
        const char* name;
        bool graphSelected, rectSelected;
        bool single;
    } cases[] = {
        {"nothing", false, false, false},
        {"the graph alone", true, false, true},
        {"the graph and a rectangle", true, true, false},
        {"the rectangle alone", false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Selecting adds to what is already selected, so without this the graph of the second row
        // would still count in the fourth.
        mView->UnselectAll();
        if (k.graphSelected) mView->SelectDrawObject(graph);
        if (k.rectSelected) mView->SelectDrawObject(rect);
        EXPECT_EQ(mView->SingleGraphSelected(), k.single);
    }
}

// The names and stains run in parallel and count gives their length; AddItemToMenu updates them in
// place. An empty label still accepts a stain, whereas a single blank stands for a parameter
// already met without one, so a blank followed by CD4 becomes the ellipsis.
TEST_F(FLayoutViewSelectionTest, AParametersStainLabelIsTheAgreedStainABlankOrAnEllipsis)
{
    // The sample's one parameter is FL1-H, stained CD4.
    Point where = Global(Point{300, 300});
    ObDraw* graph = mView->InsertNodeAt(where, c, false);
    ASSERT_NE(graph, nullptr);
    // The ellipsis as one Mac Roman byte. The last row keeps a pointer into this string, so it
    // must outlive the table.
    const std::string mixed = "\xC9";
    struct Case {
        const char* name;
        const char* before;   // null: the parameter is new
        std::string after;
    } cases[] = {
        {"a new parameter takes the stain", nullptr, "CD4"},
        {"an empty label takes the stain", "", "CD4"},
        {"the same stain stays", "CD4", "CD4"},
        {"another stain becomes the ellipsis", "CD8", mixed},
        {"no stain before, one now: the ellipsis", " ", mixed},
        {"the ellipsis stays", mixed.c_str(), mixed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SStringArray names, stains;
        long count = 0;
        // A null leaves both arrays empty and count at 0, the state of a menu that has no
        // parameter yet.
        if (k.before != nullptr) {
            names.ExpandTo(1);
            names[0]->Assign("FL1-H");
            stains.ExpandTo(1);
            stains[0]->Assign(k.before);
            count = 1;
        }
        mView->AddItemToMenu(names, stains, graph, count);
        // One entry in every row: a parameter already listed is merged into its entry, not added a
        // second time.
        EXPECT_EQ(count, 1);
        ASSERT_EQ(names.GetCount(), 1);
        EXPECT_TRUE(names[0]->IsEqual(SString("FL1-H")));
        EXPECT_EQ(std::string(stains[0]->Data(), size_t(stains[0]->Length())), k.after);
    }
    // Objects that are no graph items add nothing.
    auto* rect = new ObRectangle();
    mView->AddDrawObject(rect);
    SStringArray names, stains;
    long count = 0;
    mView->AddItemToMenu(names, stains, rect, count);
    EXPECT_EQ(count, 0);
}

// An editor that answers its iteration's samples from a list and records
// what it was asked.
class SelSamplesEditor : public FLayoutEditor {
public:
    using FLayoutEditor::FLayoutEditor;
    // Holds copies of the arguments, so a test can read them after the caller's strings and arrays
    // are gone.
    struct Asked {
        SampleIDT id;
        bool useSample;
        std::string path;
        std::vector<std::string> parameters;
        SInt32 most;
    };
    // Appends the prepared samples to out and returns how many there are. The limit in most is
    // recorded but not applied, so a test has to prepare a list that fits it.
    SInt32 GetBatchSamples(SampleIDT& id, bool useSample, SString& nodePath, SStringArray& parameters,
                           SampleArray& out, SInt32 most) override
    {
        Asked a{id, useSample, std::string(nodePath.Data(), size_t(nodePath.Length())), {}, most};
        for (SInt32 i = 0; i < parameters.GetCount(); ++i)
            a.parameters.emplace_back(parameters[i]->Data(), size_t(parameters[i]->Length()));
        asked.push_back(a);
        for (FSample* s : answer) out.InsertItem(out.GetCount(), s);
        return static_cast<SInt32>(answer.size());
    }
    std::vector<Asked> asked;
    std::vector<FSample*> answer;
};

TEST_F(FLayoutViewSelectionTest, QYMLLookupsAskTheIterationForTheCommandsSamples)
{
    SelSamplesEditor editor(nullptr, &workspace);
    // Takes the view over from the fixture's editor, so that lookups made through the view reach
    // this one.
    editor.SetLayoutView(mView);
    editor.answer = {sample};
    struct Case {
        const char* name;
        const char* parameter;
        const char* path;
        // The last part of the text becomes the sample ID, 7 for "0.2.7". An asterisk asks for the
        // current batch sample instead, with useSample set and the ID left at 0.
        const char* sampleText;
        const char* statistic;
        std::vector<std::string> parameters;
        bool current;
        UInt32 sampleID;
    } cases[] = {
        {"a median keeps its parameter", "FL1-H", "S/A", "0.2.7", "Median", {"FL1-H"}, false, 7},
        {"Freq. of has none", "FL1-H", "S/A", "0.2.7", "Freq. of", {}, false, 7},
        {"under a kinetics node none", "FL1-H", "S/A/Kinetics", "0.2.7", "Median", {}, false, 7},
        {"under a cell cycle node none", "FL1-H", "S/Cell Cycle", "0.2.7", "Median", {}, false, 7},
        {"the current batch sample", "FL1-H", "S/A", "*", "Median", {"FL1-H"}, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Emptied for each row, so that entry 0 below belongs to the present lookup.
        editor.asked.clear();
        SString parameter(k.parameter), path(k.path), sampleText(k.sampleText), statistic(k.statistic);
        FSample* found = mView->GetQYMLSample(parameter, path, sampleText, statistic);
        EXPECT_EQ(found, sample);
        ASSERT_EQ(editor.asked.size(), 1u);
        EXPECT_EQ(editor.asked[0].parameters, k.parameters);
        EXPECT_EQ(editor.asked[0].useSample, k.current);
        EXPECT_EQ(editor.asked[0].path, std::string(k.path));
        EXPECT_EQ(editor.asked[0].id.sampleID, k.sampleID);
        EXPECT_EQ(editor.asked[0].most, 1);
    }
    editor.answer.clear();
    SString parameter("FL1-H"), path("S/A"), sampleText("0.0.9"), statistic("Median");
    EXPECT_EQ(mView->GetQYMLSample(parameter, path, sampleText, statistic), nullptr) << "nothing found";
    // The local editor is destroyed at the end of the test, so the view is taken from it and given
    // back to the fixture's editor first.
    editor.SetLayoutView(nullptr);
    mEditor->SetLayoutView(mView);
}

TEST_F(FLayoutViewSelectionTest, ADroppedFileIsBuiltOnTheFirstIdleAfterASecond)
{
    // The editor is found again through its workspace when the time comes.
    workspace.SetLayoutEditor(mEditor.get());
    HeadlessEventPump& pump = TheEventPumpDouble();
    ScopedService<EventPumpService> eventPumpSwap(&pump);
    // The clock is fixed before the drop, so the delay is measured from 1000 and not from the
    // running tick count.
    pump.FixTicks(1000);
    ASSERT_EQ(DropMissingPictureFile(), noErr);
    EXPECT_EQ(mEditor->QueuedDropCount(), 1u);
    EventRecord idle{};
    // The advances add up, so the idlers run 0, 59, 60 and 180 ticks after the drop. The entry is
    // still queued at 59 and gone at 60, which is one second at 60 ticks a second; the last step
    // shows that the queue stays empty.
    struct Step {
        UInt32 advance;
        size_t queued;
    } steps[] = {{0, 1}, {59, 1}, {1, 0}, {120, 0}};
    for (const Step& s : steps) {
        pump.AdvanceTicks(s.advance);
        LPeriodical::DevoteTimeToIdlers(idle);
        EXPECT_EQ(mEditor->QueuedDropCount(), s.queued) << "after " << pump.fixedTicks - 1000 << " ticks";
    }
    EXPECT_EQ(mView->Objects().Count(), 0) << "a file that cannot be read makes nothing";
    // The pump double is reached through a shared accessor, so its clock is let go before another
    // test uses it.
    pump.ReleaseTicks();
    workspace.SetLayoutEditor(nullptr);
}

TEST_F(FLayoutViewSelectionTest, AWaitingDropOfAnEditorGoneWithItsWorkspaceIsNeverBuilt)
{
    // Without the workspace naming the editor, the delay finds no editor.
    HeadlessEventPump& pump = TheEventPumpDouble();
    ScopedService<EventPumpService> eventPumpSwap(&pump);
    pump.FixTicks(1000);
    ASSERT_EQ(DropMissingPictureFile(), noErr);
    // Ten times the delay of 60 ticks, so an entry still queued afterwards was not merely too
    // young.
    pump.AdvanceTicks(600);
    EventRecord idle{};
    LPeriodical::DevoteTimeToIdlers(idle);
    EXPECT_EQ(mEditor->QueuedDropCount(), 1u);
    pump.ReleaseTicks();
}

}  // namespace
