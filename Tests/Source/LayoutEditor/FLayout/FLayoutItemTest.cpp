// The graph item of layout pages: its binary form across stream versions,
// damaged streams, the "LayoutGraph" element, display attributes, overlay
// options and layer pictures drawn by the graph nodes' picture maker.
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"

#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UEventPump.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/LayoutMultiLayerProcessor.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Tasks/TaskUtilities.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/RenderedPicture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// Big-endian bytes of a hand-built stream.
struct GraphItemBytes {
    // The bytes gathered so far. The methods append and never go back, so the order of calls is
    // the layout of the stream, and b.size() is the offset of the next field.
    std::string b;
    // Shifts by 24, 16, 8 and 0 in turn, so the highest byte goes first whatever the machine's own
    // byte order: Long(7) appends 00 00 00 07.
    void Long(UInt32 v)
    {
        for (int i = 3; i >= 0; --i) b.push_back(char(v >> (8 * i)));
    }
    void Short(UInt16 v)
    {
        b.push_back(char(v >> 8));
        b.push_back(char(v));
    }
    void Byte(UInt8 v) { b.push_back(char(v)); }
    // The bits of the float are copied into an integer so that Long can put them in big-endian
    // order; a cast would convert the value instead. 30.0f has the bits 0x41F00000 and is appended
    // as 41 F0 00 00.
    void Float(float f)
    {
        UInt32 v = 0;
        std::memcpy(&v, &f, 4);
        Long(v);
    }
    void Text(const std::string& t) { b += t; }
    void Zeros(size_t n) { b.append(n, '\0'); }
    void Color(RGBColor c)
    {
        Short(c.red);
        Short(c.green);
        Short(c.blue);
    }
    // The order is top, left, bottom, right, as in the fields of a Rect. The tests count on it:
    // Rect4(1, 2, 3, 4) has to come back with 4 as its right side.
    void Rect4(SInt16 t, SInt16 l, SInt16 bo, SInt16 r)
    {
        for (SInt16 v : {t, l, bo, r}) Short(UInt16(v));
    }
    // A string as the strings of streams are kept: length, then its bytes.
    void String(const std::string& t)
    {
        Long(UInt32(t.size()));
        b += t;
    }
    // A block of 272 zero bytes, which Stream puts after each of its two rectangles. Its length
    // matters even though its content is empty, because all later fields move with it.
    void Traits() { Zeros(16 + 256); }
};

// The two colours share no channel, so a reader that swapped line and fill colour, or took them
// from the wrong offset, would give a visibly different result.
constexpr RGBColor kGraphItemRed{0xFFFF, 0, 0};
constexpr RGBColor kGraphItemBlue{0, 0, 0xFFFF};

// An editor that makes the graph items' dependents on its page.
class GraphItemTestEditor : public FLayoutEditor {
public:
    using FLayoutEditor::FLayoutEditor;
    // The window given to UseWindow belongs to the test that made it. The pointer is cleared here
    // so that the base destructor, which runs after this body, finds no window.
    ~GraphItemTestEditor() override { fEditorWindow = nullptr; }
    // Ignores the graph item and makes an empty legend on the editor's page. A test that wants the
    // editor's real legend has to name the base class in the call, as
    // TheEditorsLegendListsTheItemsLayers does.
    FLegendItem* CreateOverlayLegend(FChartItem*) override { return new FLegendItem(GetLayoutView()); }
    // A small window of the test's own stands for the editor window.
    void UseWindow(SRecListWindow* window) { fEditorWindow = window; }
};

// The fixture adds a page and an editor to the sample, the workspace and the population tree of
// the base class. Workspace, editor and view hold plain pointers to one another, so SetUp ties
// them together by hand and TearDown has to untie them in the opposite direction.
class GraphItemTest : public stattree::StatTree {
protected:
    void SetUp() override
    {
        stattree::StatTree::SetUp();
        workspace.GetSampleMgr()->Add(sample);
        view = std::make_unique<FLayoutView>();
        ownEditor = std::make_unique<GraphItemTestEditor>(nullptr, &workspace);
        // Workspace and editor now know each other: the editor got the workspace in its
        // constructor, and the workspace gets the editor here. Editor and view are joined in both
        // directions just below.
        workspace.SetLayoutEditor(ownEditor.get());
        editor = ownEditor.get();
        editor->SetLayoutView(view.get());
        view->SetLayoutEditor(editor);
    }
    void TearDown() override
    {
        // The items were built with a pointer to the view, so they go before it. The same rule
        // gives the order of the next steps: the editor lets go of the view before it is
        // destroyed, and the workspace lets go of the editor before that one is.
        items.clear();
        editor->SetLayoutView(nullptr);
        view.reset();
        workspace.SetLayoutEditor(nullptr);
        ownEditor.reset();
        workspace.GetSampleMgr()->SampleNodeDeleted(sample);
        stattree::StatTree::TearDown();
    }
    // Makes a graph item of a node, 300 wide and 200 high, owned by the fixture until TearDown.
    // The returned pointer stays good when more items are made, because a growing vector moves the
    // unique_ptrs and not the items they point to.
    FLayoutItem* ItemOf(FAnalysisNode* node, bool inGrid = true)
    {
        SString name("graph");
        Rect bounds{0, 0, 200, 300};
        items.push_back(std::make_unique<FLayoutItem>(view.get(), name, bounds, node, inGrid));
        return items.back().get();
    }
    // A further layer for node, as a stored overlay holds it.
    static void AddStoredLayer(FLayoutItem* item, FAnalysisNode* node, RGBColor colour)
    {
        // The layer names its node by population path and sample ID and holds no pointer to it. It
        // goes straight to AddLayer, past the checks of AddToLegend, so a test can pick the
        // colours and even add a node that is shown already.
        auto* layer = new LegendSpec;
        node->PopulationPath(layer->name);
        layer->sample = node->ParentSample()->GetSampleID();
        layer->lineColor = layer->fillColor = colour;
        item->AddLayer(layer);
    }
    // The base part of the binary form of an empty item, at version.
    std::string BasePart(SInt32 version)
    {
        FLayoutItem blank(view.get(), &workspace);
        blank.SetBounds(Rect{10, 20, 210, 320});
        SHandleStream s;
        s.SetVersion(version);
        // The qualified call writes the part of the base class alone and leaves out what
        // FLayoutItem adds. The version is set on the stream first, so that the base writes the
        // form that the hand-built rest of Stream will continue.
        blank.SLayoutItem::PutSelf(&s);
        return std::string(*s.GetDataHandle(), size_t(s.GetLength()));
    }
    // Reads an item from a copy of the bytes as a stream of the given version. The constructor
    // does the reading, so damaged data shows as an exception out of this call and no item is
    // returned.
    std::unique_ptr<FLayoutItem> Read(const std::string& bytes, SInt32 version)
    {
        Handle h = NewHandle(SInt32(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        SHandleStream s(h);
        s.SetVersion(version);
        return std::make_unique<FLayoutItem>(s, view.get(), &workspace, false);
    }
    // A whole stored item of version: node type 0, one or two layers in the
    // form of the version, annotation of annotationLength characters.
    std::string Stream(SInt32 version, SInt32 layers, size_t annotationLength)
    {
        GraphItemBytes w;
        w.Text(BasePart(version));
        // From version 32 on the item's own part opens with its stream identifier. Version 30 has
        // none, which is why its case expects 0 where the others expect 7.
        if (version > 31) w.Long(7);
        w.Long(0);   // node type: a population
        // The two halves of the sample ID: first the reserved number, 0, then the sample's own
        // number. The reading test checks both.
        w.Long(0);
        w.Long(UInt32(sample->GetSampleID().sampleID));
        w.Long(kShowSampleName | kShowGates);
        w.Long(2);
        // Texts in this part end with a tab and carry no length. The first takes 6 bytes, the
        // second annotationLength + 1, and the damage test works out the place of the layer count
        // from these sizes.
        w.Text("FL1-H\t");
        w.Text(std::string(annotationLength, 'n') + "\t");
        w.Long(UInt32(layers));
        for (SInt32 i = 0; i < layers; ++i) {
            if (version <= 32) {
                // Up to version 32 a name fills a fixed field of 64 bytes, with its length in the
                // first byte and its characters after it. The first layer gets the bytes 01 'A'
                // and the second 01 'B', each followed by 62 zeros.
                std::string name(64, '\0');
                name[0] = 1;
                name[1] = char('A' + i);
                w.Text(name);
                w.Zeros(32);
                w.Long(0), w.Long(0), w.Long(sample->GetSampleID().sampleID);
                w.Zeros(20);
                // The fill colour comes before the line colour, here and in the newer form below.
                // Blue is expected back as the fill and red as the line in the versions that keep
                // both.
                w.Color(kGraphItemBlue);
                w.Color(kGraphItemRed);
                w.Long(0);
                w.Byte(i == 0 ? 6 : 8);   // filled, pen 2; not filled, pen 4
            } else {
                // After version 32 the name and the text after it are strings with a length in
                // front, and the style byte is replaced by separate numbers. The 3 among them
                // comes back as the pen width.
                w.String(std::string(1, char('A' + i)));
                w.String("");
                w.Long(0), w.Long(0), w.Long(sample->GetSampleID().sampleID);
                w.Color(kGraphItemBlue);
                w.Color(kGraphItemRed);
                w.Long(0);
                w.Short(0), w.Short(3), w.Byte(0);
            }
        }
        // The legend's rectangle with its traits, then the annotation's. The right sides 4 and 8
        // differ so that the reading test can tell which rectangle went where.
        w.Rect4(1, 2, 3, 4);
        w.Traits();
        w.Rect4(5, 6, 7, 8);
        w.Traits();
        // The graph specification is written by its own class, in the form it has today, and
        // stored behind its length. CopyToHandle gives a handle that has to be disposed of here
        // once its bytes are copied.
        GraphSpec spec;
        spec.SetXAxisName(SString("FL1-H"));
        spec.SetDefaultTraits(kGraphPrefsOwnValues);
        Handle h = spec.CopyToHandle(false);
        w.Long(UInt32(GetHandleSize(h)));
        w.Text(std::string(*h, size_t(GetHandleSize(h))));
        DisposeHandle(h);
        // The stored overlay offsets grew with the versions: none before 51, a single whole number
        // for the percent from 51 to 55, then percent and angle as two floats. A reader that took
        // the wrong form would be off by 4 or 8 bytes at the end of the item.
        if (version >= 56) {
            w.Float(30);
            w.Float(20);
        } else if (version >= 51) {
            w.Long(30);
        }
        return w.b;
    }

    std::unique_ptr<FLayoutView> view;
    std::unique_ptr<GraphItemTestEditor> ownEditor;
    // The same object as ownEditor, seen through its base type. It owns nothing, and virtual calls
    // through it still reach the test's overrides.
    FLayoutEditor* editor = nullptr;
    // Owns the items made by ItemOf. TearDown empties it before the view goes.
    std::vector<std::unique_ptr<FLayoutItem>> items;
};

// ---- binary form --------------------------------------------------------------------------------

TEST_F(GraphItemTest, StreamsOfEachVersionReadAsTheirFormsSay)
{
    // Each row is a stream version with what has to come back from the same stored values. Stream
    // stores 30 as the percent wherever the form has room for one, so version 55 gives 100 - 30 =
    // 70 and version 64 gives 30. The angle is 20 where it is stored and otherwise stays at its
    // default of 10.
    struct Case {
        SInt32 version;
        SInt32 layers;
        SInt32 streamID;
        float percent, angle;
        RGBColor firstLine, firstFill;
        UInt8 firstFilled;
        SInt16 firstPen;
        bool traitsByPrefs;
    } cases[] = {
        // Old single layers become a filled light grey with a black line.
        {30, 1, 0, 5, 10, kBlack, kGray1, 1, 2, true},
        // Old layers of an overlay take their style byte.
        {32, 2, 7, 5, 10, kGraphItemRed, kGraphItemBlue, 1, 2, true},
        {33, 1, 7, 5, 10, kBlack, kGraphItemBlue, 0, 3, true},
        // No stored offsets: the defaults stay, 5 % included.
        {50, 1, 7, 5, 10, kGraphItemRed, kGraphItemBlue, 0, 3, true},
        // An angled percent before version 64 was stored inverted.
        {55, 1, 7, 70, 10, kGraphItemRed, kGraphItemBlue, 0, 3, true},
        {60, 1, 7, 70, 20, kGraphItemRed, kGraphItemBlue, 0, 3, false},
        {64, 1, 7, 30, 20, kGraphItemRed, kGraphItemBlue, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The annotation has 300 characters, so a reader that kept such texts in a field of 250 or
        // of 255 characters would fail the length check below.
        std::unique_ptr<FLayoutItem> item = Read(Stream(c.version, c.layers, 300), c.version);
        EXPECT_EQ(item->GetStreamIdentifier(), c.streamID);
        EXPECT_EQ(item->GraphType(), kPopulationNode);
        EXPECT_EQ(item->GetSampleID().reservedID, 0u);
        EXPECT_EQ(item->GetSampleID().sampleID, sample->GetSampleID().sampleID);
        EXPECT_EQ(item->GetShowFlags(), kShowSampleName | kShowGates);
        EXPECT_EQ(item->GetDepth(), 2);
        SString annotation;
        item->GetAnnotation(annotation);
        EXPECT_EQ(annotation.Length(), 300) << "taken up to the tab, beyond 250 characters";
        ASSERT_EQ(item->GetLegendCount(), c.layers);
        LegendSpec* first = item->GetLayer(1);
        EXPECT_EQ(std::string(first->name.Data(), size_t(first->name.Length())), "A");
        EXPECT_EQ(first->lineColor, c.firstLine);
        EXPECT_EQ(first->fillColor, c.firstFill);
        EXPECT_EQ(first->filled, c.firstFilled);
        EXPECT_EQ(first->penWidth, c.firstPen);
        // The second old layer was written with style byte 8 and the first with 6, so this shows
        // that the byte is taken for each layer and not once for the item.
        if (c.layers == 2) {
            EXPECT_EQ(item->GetLayer(2)->filled, 0);
            EXPECT_EQ(item->GetLayer(2)->penWidth, 4);
        }
        EXPECT_FLOAT_EQ(item->GetOffsetPercent(), c.percent);
        EXPECT_FLOAT_EQ(item->GetOffsetAngle(), c.angle);
        EXPECT_TRUE(item->GetGraphSpec()->GetXAxisName().IsEqual(SString("FL1-H")));
        EXPECT_EQ(item->GetGraphSpec()->TraitsSetByPrefs(), c.traitsByPrefs);
        EXPECT_EQ(item->GetLegendPosition().right, 4);
        EXPECT_EQ(item->GetAnnotationPosition().right, 8);
    }
}

// Both kinds of damage have to end in err_BadStreamData: streams that stop too early, and streams
// of full length whose numbers are wrong. An exception of another type is not caught here and
// fails the test.
TEST_F(GraphItemTest, EveryCutOrLieInAStoredItemIsBadData)
{
    const std::string whole = Stream(64, 2, 10);
    const size_t base = BasePart(64).size();
    // Cuts the stream after each possible byte of the item's own part, from none of it up to all
    // but the last. The base part stays whole, and n stops short of whole.size() because that
    // would be the undamaged stream.
    for (size_t n = base; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        try {
            Read(whole.substr(0, n), 64);
            ADD_FAILURE() << "a cut stream was read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
    }
    struct Lie {
        const char* name;
        size_t at;
        UInt32 value;
    };
    // Offsets after the base: stream ID 0, type 4, batch 8, sample 12,
    // flags 16, depth 20, texts from 24.
    const size_t count = base + 24 + 6 + 11;
    // The layer count follows the two texts: "FL1-H" with its tab takes 6 bytes and ten n's with
    // their tab take 11, so it lies 24 + 6 + 11 = 41 bytes after the base. A change to the texts
    // or to the annotation length above has to be carried over to that sum.
    const Lie lies[] = {
        {"negative stream identifier", base, 0xFFFFFFFF},
        {"negative layer count", count, 0xFFFFFFFF},
        {"layer count beyond the data", count, 100000},
    };
    for (const Lie& l : lies) {
        SCOPED_TRACE(l.name);
        std::string bad = whole;
        // Puts the value over four bytes in big-endian order and leaves the length of the stream
        // alone, so the reader can notice the damage by the number itself or by what follows from
        // it.
        for (int i = 0; i < 4; ++i) bad[l.at + size_t(i)] = char(l.value >> (24 - 8 * i));
        try {
            Read(bad, 64);
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
    }
    // A text without its tab.
    std::string untabbed = whole.substr(0, base + 24) + std::string(40, 'x');
    // The 24 bytes of numbers are kept and 40 characters without a tab follow, so the search for
    // the end of the first text runs into the end of the data.
    EXPECT_THROW(Read(untabbed, 64), LException);
}

TEST_F(GraphItemTest, AGraphSpecificationThatCannotBeHadIsMemoryFullAfterItsBytes)
{
    const std::string whole = Stream(64, 1, 10);
    GraphSpec spec;
    spec.SetXAxisName(SString("FL1-H"));
    spec.SetDefaultTraits(kGraphPrefsOwnValues);
    Handle specBytes = spec.CopyToHandle(false);
    // Finds the length field of the specification by counting from the end: 8 bytes for the two
    // offset floats, the specification itself, then 4 for its length. The specification is built
    // again just as in Stream, so that its size is the same.
    const size_t specAt = whole.size() - 8 - size_t(GetHandleSize(specBytes)) - 4;
    DisposeHandle(specBytes);
    // A specification far larger than the memory left once the stream is read.
    const UInt32 large = 4u << 20;
    GraphItemBytes w;
    // Builds the stream anew around a specification of 4 MB of zeros, with the original bytes
    // before it and the two offset floats after it.
    w.Text(whole.substr(0, specAt));
    w.Long(large);
    w.Zeros(large);
    w.Text(whole.substr(whole.size() - 8));
    Handle h = NewHandle(Size(w.b.size()));
    std::memcpy(*h, w.b.data(), w.b.size());
    SHandleStream s(h);
    s.SetVersion(64);
    // The limit leaves 1 MB above what is allocated now, too little for a copy of the 4 MB
    // specification. It is set after the stream's own handle exists, since that one needs more
    // than 4 MB itself.
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + (1 << 20));
    try {
        FLayoutItem item(s, view.get(), &workspace, false);
        ADD_FAILURE() << "read without its specification";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), memFullErr);
    }
    // The limit holds for the whole process, so it is lifted as soon as the read is over, before
    // the checks and the other tests need memory.
    SetAllocationLimitForTesting(-1);
    // The marker has to stand behind the length field and all 4 MB, as it would after a good read,
    // although the specification could not be kept.
    EXPECT_EQ(size_t(s.GetMarker()), specAt + 4 + large) << "the specification's bytes are passed over";
}

TEST_F(GraphItemTest, AnItemWrittenAndReadKeepsItsLayersAndLosesTabsFromItsTexts)
{
    FLayoutItem* item = ItemOf(c);
    AddStoredLayer(item, a, kGraphItemBlue);
    SString note("one\ttwo");
    item->SetAnnotation(note);
    item->SetOffsetPercent(30);
    item->SetOffsetAngle(20);
    // A new item has the identifier -1, and the reader takes a negative one for bad data. The item
    // is therefore numbered before it is written.
    SInt32 counter = 3;
    item->SetStreamIdentifier(counter);
    SHandleStream s;
    s.SetVersion(64);
    item->PutSelf(&s, nullptr);
    const std::string bytes(*s.GetDataHandle(), size_t(s.GetLength()));
    std::unique_ptr<FLayoutItem> back = Read(bytes, 64);
    ASSERT_EQ(back->GetLegendCount(), 2);
    for (SInt32 i = 1; i <= 2; ++i) {
        EXPECT_TRUE(back->GetLayer(i)->name.IsEqual(item->GetLayer(i)->name));
        EXPECT_EQ(back->GetLayer(i)->lineColor, item->GetLayer(i)->lineColor);
        EXPECT_EQ(back->GetLayer(i)->sample.sampleID, sample->GetSampleID().sampleID);
    }
    SString text;
    back->GetAnnotation(text);
    // A tab would end the stored text too early, and "two" would be read as the start of the next
    // field. The writer puts a space in its place, so the text comes back changed but whole.
    EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), "one two");
    EXPECT_EQ(back->GetStreamIdentifier(), 3);
    EXPECT_FLOAT_EQ(back->GetOffsetPercent(), 30);
    EXPECT_FLOAT_EQ(back->GetOffsetAngle(), 20);
    EXPECT_EQ(back->GetShowFlags(), item->GetShowFlags());
    // The stream holds no node, just a path and a sample ID. Getting a back shows that the layer
    // found its population again through the workspace.
    EXPECT_EQ(back->CurrentGraphNode(2), a);
}

TEST_F(GraphItemTest, APageWithAGraphItemIsWrittenBackByteForByteAndPacksWithAnotherLayout)
{
    FLayoutItem* item = ItemOf(c);
    AddStoredLayer(item, a, kGraphItemBlue);
    SString note("note & <more>");
    item->SetAnnotation(note);
    SInt32 counter = 1;
    item->SetStreamIdentifier(counter);
    GenericPreferences prefs;
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    // Four different numbers, each easy to find in the bytes: 10, 20, 300 and 400 are stored as
    // 000A, 0014, 012C and 0190. The check below looks for these 8 bytes, and gives the string its
    // length because it contains zeros.
    info.windowPosition = Rect{10, 20, 300, 400};
    Handle written = nullptr;
    {
        FLayoutStream out(prefs, info, &workspace);
        item->PutSelf(&out, nullptr);
        // The handle is detached while the stream still exists, and from then on it is the test's
        // to dispose of. SetData below leaves it with the test, as the DisposeHandle after it
        // shows.
        written = out.DetachDataHandle();
    }
    const std::string stored(*written, size_t(GetHandleSize(written)));
    EXPECT_EQ(stored.substr(8 + 140, 8), std::string("\x00\x0A\x00\x14\x01\x2C\x01\x90", 8));
    // Loaded and written by the page, then loaded and written again: the
    // same bytes.
    view->SetData(written);
    DisposeHandle(written);
    ASSERT_FALSE(view->IsPageUnreadable());
    ASSERT_EQ(view->Objects().Count(), 1);
    EXPECT_EQ(view->Objects().At(1)->GetType(), UInt32('T2dg'));
    Handle first = view->GetData(nullptr);
    ASSERT_NE(first, nullptr);
    const std::string page(*first, size_t(GetHandleSize(first)));
    // Just the window's rectangle is compared with the first stream, which an item wrote without a
    // page. The full comparison comes later, between two streams that the page wrote itself.
    EXPECT_EQ(page.substr(8 + 140, 8), stored.substr(8 + 140, 8)) << "the window's place is kept";
    view->SetData(first);
    DisposeHandle(first);
    ASSERT_EQ(view->Objects().Count(), 1);
    Handle again = view->GetData(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(*again, size_t(GetHandleSize(again))), page);
    DisposeHandle(again);

    // Two layouts in the record list the workspace keeps, the graph page first.
    auto big = [](UInt32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // One record of the list: the length of the body, then four leading bytes, the name up to a
    // tab, the length of the data, the data and a closing long of all ones. "Plain" without data
    // has a body of 4 + 5 + 1 + 4 + 0 + 4 = 18 bytes and takes 22 with its length.
    auto record = [&](const std::string& name, const std::string& data) {
        const std::string body =
            std::string("\0\x33\0\0", 4) + name + '\t' + big(UInt32(data.size())) + data + big(0xFFFFFFFF);
        return big(UInt32(body.size())) + body;
    };
    const std::string records = record("Graphs", page) + record("Plain", "");
    const std::string list = big(UInt32(records.size())) + records;
    // The graph page is put first so that its length has to be honoured to find the second record.
    // If the reader took too much or too little of it, the count of two or the comparison of the
    // whole list would fail.
    FLayoutEditor packed(nullptr, &workspace);
    Handle h = NewHandle(Size(list.size()));
    std::memcpy(*h, list.data(), list.size());
    packed.SetData(h);
    DisposeHandle(h);
    ASSERT_EQ(packed.CountVisibleElements(), 2);
    Handle back = packed.GetData();
    EXPECT_EQ(std::string(*back, size_t(GetHandleSize(back))), list);
    DisposeHandle(back);
}

// ---- XML ----------------------------------------------------------------------------------------

TEST_F(GraphItemTest, AnEditorThatShowsNoPageKeepsTheGraphItemsOfALayoutReadFromXML)
{
    FLayoutItem* item = ItemOf(c);
    SXMLElement layout(SStringSt(XMLElem_LE_Layout), 1);
    layout.AddAttribute(XMLAttr_LE_Name, SString("From XML"));
    {
        FLayoutStream stream(*view->GetPreferences(), &workspace);
        // The stream just borrows the item, which the fixture's list owns. It is taken off again
        // before the stream ends, so that the item does not end up with two owners.
        stream.AppendItem(item);
        ObDrawView::RecordStreamIDs(&stream);  // as the page does before it stores itself
        stream.StreamToXML(&layout);
        stream.RemoveItem(item);
    }
    SString written;
    layout.StreamTo(written);
    ASSERT_NE(std::string(written.Data(), size_t(written.Length())).find("LayoutGraph"), std::string::npos);

    // A workspace's editor before its window exists, as a document opens.
    FLayoutEditor bare(nullptr, &workspace);
    // The point of the test: with no page to build the items on, the editor still has to carry the
    // graph from the XML into its record and out again.
    ASSERT_EQ(bare.GetLayoutView(), nullptr);
    const SInt32 row = bare.MakeRecordFromXML(&layout);
    ASSERT_GE(row, 0);
    // The element returned is the caller's to delete, so it goes into a unique_ptr. The text is
    // searched for the graph's tag alone, because the rest of the layout is not at issue here.
    std::unique_ptr<SXMLElement> back(bare.GetLayoutAsXML(SInt16(row)));
    ASSERT_NE(back, nullptr);
    SString text;
    back->StreamTo(text);
    EXPECT_NE(std::string(text.Data(), size_t(text.Length())).find("LayoutGraph"), std::string::npos) << text.Data();
}

// A graph item whose element carries a negative identifier has none yet: the
// layout made from it stores, and every graph item of it comes back with an
// identifier of its own.
TEST_F(GraphItemTest, ANegativeIdentifierReadFromXMLIsAssignedWhenTheLayoutStores)
{
    FLayoutItem* numbered = ItemOf(c);
    FLayoutItem* unnumbered = ItemOf(a);
    // A high number of its own, so that it cannot be mistaken for one the editor hands out and its
    // survival can be checked below.
    SInt32 counter = 100005;
    numbered->SetStreamIdentifier(counter);
    ASSERT_EQ(unnumbered->GetStreamIdentifier(), -1);
    SXMLElement layout(SStringSt(XMLElem_LE_Layout), 1);
    layout.AddAttribute(XMLAttr_LE_Name, SString("Negative"));
    {
        FLayoutStream stream(*view->GetPreferences(), &workspace);
        stream.AppendItem(numbered);
        stream.AppendItem(unnumbered);
        // The identifiers are deliberately not recorded first, unlike in the test above. The
        // second item is therefore written with its -1, and that is the text the loop replaces.
        stream.StreamToXML(&layout);
        stream.RemoveItem(unnumbered);
        stream.RemoveItem(numbered);
    }
    SString written;
    layout.StreamTo(written);
    const std::string original(written.Data(), size_t(written.Length()));
    const std::string unassigned = " streamID=\"-1\"";
    ASSERT_NE(original.find(unassigned), std::string::npos) << original;

    const std::regex identifier(" streamID=\"(-?[0-9]+)\"");
    // Besides -1 these are the next number below it, the number one below the negated 100005, and
    // the lowest SInt32, which cannot be negated without overflow. All of them have to count as
    // "no identifier yet".
    for (const char* stored : {"-1", "-2", "-100006", "-2147483648"}) {
        SCOPED_TRACE(stored);
        std::string text = original;
        text.replace(text.find(unassigned), unassigned.size(), std::string(" streamID=\"") + stored + "\"");
        SXMLElement element;
        SString source(text.data(), SInt32(text.size()));
        ASSERT_TRUE(element.StreamFrom(source));
        FLayoutEditor bare(nullptr, &workspace);
        SInt32 row = -1;
        EXPECT_NO_THROW(row = bare.MakeRecordFromXML(&element));
        ASSERT_GE(row, 0);
        std::unique_ptr<SXMLElement> back(bare.GetLayoutAsXML(SInt16(row)));
        ASSERT_NE(back, nullptr);
        SString backText;
        back->StreamTo(backText);
        const std::string out(backText.Data(), size_t(backText.Length()));
        std::vector<long> ids;
        // Collects the identifiers in the order of the text. The pattern allows a minus sign, so a
        // negative one that survived is collected and fails the checks below instead of being
        // missed.
        for (auto it = std::sregex_iterator(out.begin(), out.end(), identifier); it != std::sregex_iterator(); ++it)
            ids.push_back(std::stol((*it)[1].str()));
        ASSERT_EQ(ids.size(), 2u) << out;
        EXPECT_NE(std::find(ids.begin(), ids.end(), 100005L), ids.end()) << "a stored identifier is kept: " << out;
        EXPECT_GE(ids[0], 0) << out;
        EXPECT_GE(ids[1], 0) << out;
        // Two items with one identifier could not be told apart, so the newly given number must
        // also keep clear of the stored 100005.
        EXPECT_NE(ids[0], ids[1]) << out;
    }
}

TEST_F(GraphItemTest, LayoutGraphElementWithHostileTextIsWellFormedAndReadsBack)
{
    FLayoutItem* item = ItemOf(c);
    AddStoredLayer(item, b, kGraphItemBlue);
    // Quotes, markup, an ampersand, a tab and Mac Roman bytes above 127.
    SString note("say \"<b>\" & 'x'\tend \x8A\xA5");
    item->SetAnnotation(note);
    item->GetLayer(2)->name = SString("B & <C>");
    item->GetLayer(2)->flags = 1;
    // Sets the flags to a fixed pattern, so that the comparison after reading does not depend on
    // what a new item shows by default.
    item->SetShowFlags(0x2000 | 0x40 | 0x8);
    std::unique_ptr<SXMLElement> element(new SXMLElement(SString("LayoutGraph"), 0));
    item->StreamSelfToXML(element.get());
    SString text;
    element->StreamTo(text);

    const std::string path =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "layout-graph-test.xml").string();
    {
        std::ofstream out(path, std::ios::binary);
        // The declaration makes each byte above 127 a character of its own. Without it XML is
        // taken as UTF-8, where single bytes such as 8A and A5 are errors and the check would fail
        // for the wrong reason.
        out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
        out.write(text.Data(), text.Length());
    }
    const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
    // The outside check is made where xmllint is installed and passed over elsewhere. Reading the
    // element back, below, is tested in either case.
    if (std::system("which xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(command.c_str()), 0) << text.Data();
    }

    SXMLElement reread;
    ASSERT_TRUE(reread.StreamFrom(text));
    FLayoutItem back(view.get(), &workspace);
    back.StreamSelfFromXML(&reread, SXMLReadContext());
    SString readNote;
    back.GetAnnotation(readNote);
    // As in the binary form the tab has become a space, while the quotes, the markup and the high
    // bytes come back as they were.
    EXPECT_EQ(std::string(readNote.Data(), size_t(readNote.Length())), "say \"<b>\" & 'x' end \x8A\xA5");
    ASSERT_EQ(back.GetLegendCount(), 2);
    EXPECT_TRUE(back.GetLayer(2)->name.IsEqual(SString("B & <C>")));
    EXPECT_EQ(back.GetLayer(2)->flags, 1u);
    // The mask leaves out the two highest bits, so a difference in those does not fail the test.
    EXPECT_EQ(back.GetShowFlags() & 0x3FFFFFFF, item->GetShowFlags() & 0x3FFFFFFF);
    EXPECT_TRUE(back.GetGraphSpec()->GetXAxisName().IsEqual(item->GetGraphSpec()->GetXAxisName()));
}

TEST_F(GraphItemTest, AnElementWithoutShowAttributesTakesTheirDefaults)
{
    SXMLElement element;
    SString text("<LayoutGraph streamID=\"4\" />");
    ASSERT_TRUE(element.StreamFrom(text));
    FLayoutItem item(view.get(), &workspace);
    // All bits are cleared first, so a bit found afterwards was set by the read and not left over
    // from the constructor.
    item.SetShowFlags(0);
    item.StreamSelfFromXML(&element, SXMLReadContext());
    // The flags under test. Of these the read has to set 0x1, 0x2, 0x4, 0x8, 0x20, 0x80, 0x400,
    // 0x1000 and 0x20000000 and leave the others clear, 0x40 and 0x100 among them. Bits outside
    // the mask are not judged.
    const UInt32 named = 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 |
                         0x2000 | 0x10000 | 0x20000 | 0x40000 | 0x2000000 | 0x4000000 | 0x8000000 | 0x10000000 |
                         0x20000000;
    EXPECT_EQ(item.GetShowFlags() & named, 0x1u | 0x2 | 0x4 | 0x8 | 0x20 | 0x80 | 0x400 | 0x1000 | 0x20000000);
    EXPECT_EQ(item.GetStreamIdentifier(), 4);
    EXPECT_EQ(item.GraphType(), 0);
    EXPECT_FLOAT_EQ(item.GetOffsetPercent(), 5);
    EXPECT_FLOAT_EQ(item.GetOffsetAngle(), 10);
}

TEST_F(GraphItemTest, TheGraphIsReadInTheFormOfTheDocumentsVersion)
{
    // Version 1 named an axis's parameter "parameter", later versions "name".
    SString text("<LayoutGraph streamID=\"4\"><Graph type=\"Histogram\" graphType=\"Histogram\" "
                 "prevGraphType=\"Dot Plot\"><Axis parameter=\"P\" name=\"N\" /></Graph></LayoutGraph>");
    struct Case {
        UInt8 version;
        const char* x;
    };
    // The axis carries both attributes with different values, so the result tells which one was
    // read: "P" for version 1, "N" for 2 and 3. The version comes from the read context and not
    // from the element.
    for (const Case& c : {Case{1, "P"}, Case{2, "N"}, Case{3, "N"}}) {
        SCOPED_TRACE(int(c.version));
        SXMLElement element;
        ASSERT_TRUE(element.StreamFrom(text));
        SXMLReadContext context;
        context.version = c.version;
        FLayoutItem item(view.get(), &workspace);
        item.StreamSelfFromXML(&element, context);
        EXPECT_EQ(Str(item.GetGraphSpec()->GetXAxisName()), c.x);
    }
}

// ---- layers -------------------------------------------------------------------------------------

TEST_F(GraphItemTest, ANodeIsAddedOnceAndOnlyFromItsOwnWorkspace)
{
    // A refused node leaves the item as it was and throws nothing. Three kinds are tried: the node
    // already shown, a population of a second workspace, and a null pointer.
    FLayoutItem* item = ItemOf(c);
    ASSERT_EQ(item->GetLegendCount(), 1);
    item->AddToLegend(c);
    EXPECT_EQ(item->GetLegendCount(), 1);
    FWorkspace other;
    FPopulationNode foreign(SString("F"), 1, 0, kPopulationNodeType, &other);
    item->AddToLegend(&foreign);
    EXPECT_EQ(item->GetLegendCount(), 1);
    item->AddToLegend(nullptr);
    EXPECT_EQ(item->GetLegendCount(), 1);
    EXPECT_EQ(item->CurrentGraphNode(1), c);
}

TEST_F(GraphItemTest, ANodeThatRefusesTheGraphEndsIterationAndResetsTheValuePopup)
{
    // The application's pane classes for the window, the framework's again after.
    struct StAppClasses {
        // Declared before the window, so it is destroyed after it: the window is built and taken
        // down while the application's classes are registered, and later tests find the
        // framework's again.
        StAppClasses() { RegisterClasses(); }
        ~StAppClasses() { URegistrar::RegisterFrameworkClasses(); }
    } classes;
    std::unique_ptr<SRecListWindow> window(dynamic_cast<SRecListWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'TRcW' kind=document title=\"Layout\" bounds=100,60,420,160 {\n"
        "  'gpop' id='Valu' frame=10,10,200,22 items=\"Off;S\"\n}\n")));
    ASSERT_NE(window, nullptr);
    auto* popup = dynamic_cast<SPopupMenu*>(window->FindPaneByID('Valu'));
    ASSERT_NE(popup, nullptr);
    ownEditor->UseWindow(window.get());
    struct Case {
        const char* name;
        const char* iteration;
        size_t notices;
        SInt32 popupAfter;
        const char* valueAfter;
    } cases[] = {
        {"iterating: told, iteration off", "S", 1, 1, ""},
        {"not iterating: nothing said or changed", "", 0, 2, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Clears the notices of the case before, so that the count below belongs to this one.
        TheNotificationDouble().Reset();
        FLayoutItem* item = ItemOf(c);
        // A dot plot of a parameter the sample lacks: no node takes it.
        item->GetGraphSpec()->SetType(kGraphTypeDotPlot);
        item->GetGraphSpec()->SetXAxisName(SString("FL1-H"));
        item->GetGraphSpec()->SetYAxisName(SString("No such"));
        editor->SetIterationValue(SString(k.iteration));
        // The pop-up as the iteration fills it, on its second value.
        popup->RemoveAll();
        popup->Append(SString("Off"));
        popup->Append(SString("S"));
        // The pop-up starts on "S" in both cases. A refusal during iteration has to move it to its
        // first entry, "Off", and empty the iteration value; without iteration it has to stay on
        // 2.
        popup->SetValue(2);
        item->AddToLegend(b);
        EXPECT_EQ(item->GetLegendCount(), 1);
        EXPECT_EQ(TheNotificationDouble().notices.size(), k.notices);
        EXPECT_EQ(popup->GetValue(), k.popupAfter);
        SString value;
        editor->GetIterationValue(value);
        EXPECT_EQ(std::string(value.Data(), size_t(value.Length())), k.valueAfter);
    }
    // The window is destroyed at the end of this function, but the editor lives until TearDown.
    // The editor's pointer is cleared while the window still exists.
    ownEditor->UseWindow(nullptr);
}

TEST_F(GraphItemTest, StaggeredHistogramOverlayOptions)
{
    FLayoutItem* item = ItemOf(c);
    AddStoredLayer(item, a, kGraphItemBlue);
    AddStoredLayer(item, b, kGraphItemRed);
    ASSERT_EQ(item->GetLegendCount(), 3);
    item->GetGraphSpec()->SetType(kGraphTypeHistogram);
    item->SetShowFlagBits(kShow3DOverlayOffset);
    // The expected angle for the default offset angle of 10 degrees: tan 10 is about 0.1763,
    // doubled 0.3527, and its arc tangent is about 19.4 degrees.
    const double angle = std::atan(2 * std::tan(10 * M_PI / 180)) * 180 / M_PI;
    struct Case {
        SInt32 layer;
        float offset;
    } cases[] = {{1, 2 * 0.05f / 1.1f}, {2, 0.05f / 1.1f}, {3, 0}};
    // Three layers at the default 5 percent need two steps, 10 percent more room, so all are drawn
    // at 1 / 1.1, about 0.909 of their size. One step is then 0.05 / 1.1, about 0.045: layer 1
    // moves by two steps, layer 2 by one and layer 3 stays in place.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.layer);
        SLayoutOptionRec o;
        item->FillLayerOptions(&o, k.layer);
        EXPECT_EQ(o.offsetOverlay, 1);
        EXPECT_EQ(o.offset3D, 1);
        EXPECT_NEAR(o.scale, 1 / 1.1, 1e-6);
        EXPECT_NEAR(o.remaining, 1 - 2 * 0.05 / 1.1, 1e-6);
        EXPECT_NEAR(o.xOffset, k.offset, 1e-6);
        EXPECT_NEAR(o.yOffset, k.offset, 1e-6);
        EXPECT_NEAR(o.angle, angle, 1e-4);
        EXPECT_EQ(o.layerCount, 3);
    }
    // Unfilled layers of the staggered overlay are filled white so that the
    // front ones hide the back ones; without staggering they follow the layer.
    SLayoutOptionRec staggered, plain;
    item->FillLayerOptions(&staggered, 1);
    EXPECT_EQ(staggered.filled, 1);
    EXPECT_EQ(staggered.fillColor, (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
    item->ClearShowFlagBits(kShow3DOverlayOffset);
    item->FillLayerOptions(&plain, 1);
    EXPECT_EQ(plain.filled, item->GetLayer(1)->filled);
    EXPECT_EQ(plain.offsetOverlay, 0);
    EXPECT_FLOAT_EQ(plain.scale, 1);
}

// Overlaid time series of different spans share one time axis: each layer
// is drawn over its own share of it, and the item takes the range of all
// values, fixed, with the series' Y axis name.
TEST_F(GraphItemTest, KineticsLayersShareOneTimeAxisAndValueRange)
{
    // Adds a parameter to the sample whose value rises by step with each event, so the range of a
    // population follows from its event numbers: with step 3, event 59 has the time 177. The
    // sample takes the parameter over.
    auto addParameter = [&](const char* name, SInt32 step) {
        auto* p = new GParameter(SString(name), SString(), sample);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        p->SetGain(1.0f);
        p->SetNumEvents(stattree::kEvents);
        p->CreateDataArray(stattree::kEvents);
        for (SInt32 i = 0; i < stattree::kEvents; ++i) p->SetShort(i, UInt16(step * i));
        sample->AddParameter(p, false);
        return p;
    };
    addParameter("Time", 3);
    GParameter* second = addParameter("FL2-H", 5);
    // Each series as its window sets it up: a time series of its Y parameter.
    auto kinetics = [&](FPopulationNode* parent, GParameter* y) {
        auto* node = new FKineticsNode(parent);
        parent->InsertChild(node, false);
        node->SetYParameter(y);
        GraphSpec* spec = node->GetGraphSpec(1);
        spec->SetXAxisName(SString("Time"));
        spec->SetYAxisName(y->Name());
        spec->SetType(kGraphTypeTimeSeries);
        return node;
    };
    FKineticsNode* early = kinetics(a, parameter);   // events 0..59: times 0..177
    FKineticsNode* late = kinetics(c, second);       // events 50..69: times 150..207
    FLayoutItem* item = ItemOf(early);
    ASSERT_EQ(item->GetGraphSpec()->GetType(), UInt32(kGraphTypeTimeSeries));
    item->AddToLegend(late);
    ASSERT_EQ(item->GetLegendCount(), 2);
    float e0 = 0, e1 = 0, ev0 = 0, ev1 = 0, l0 = 0, l1 = 0, lv0 = 0, lv1 = 0;
    early->GetMinMaxValues(e0, e1, ev0, ev1);
    late->GetMinMaxValues(l0, l1, lv0, lv1);
    // Makes sure that the two series really differ in start and end. If their spans were nearly
    // equal, the shares checked below would be close to 0 and 1 and prove little.
    ASSERT_LT(e0 + 100, l0);
    ASSERT_LT(e1 + 10, l1);
    // The shared axis runs from the earliest start to the latest end. With times of 0 to 177 and
    // 150 to 207 the first layer would cover about 0 to 0.86 of it and the second about 0.72 to 1.
    // Layer 0 stands for the whole item and gets the full axis.
    const float span = l1 - e0;
    const struct {
        SInt32 layer;
        float start, end;
    } cases[] = {{0, 0, 1}, {1, 0, (e1 - e0) / span}, {2, (l0 - e0) / span, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.layer);
        SLayoutOptionRec o;
        // Besides filling the options, the call sets the axis ranges and the Y axis name in the
        // item's own specification. That is why the specification is read after it, anew for each
        // layer.
        item->FillLayerOptions(&o, k.layer);
        EXPECT_NEAR(o.timeStart, k.start, 1e-5);
        EXPECT_NEAR(o.timeEnd, k.end, 1e-5);
        GraphSpec* spec = item->GetGraphSpec();
        float lo = 0, hi = 0;
        spec->GetYAxisLimits(lo, hi);
        // The value axis reaches down to 0 even if both series lie above it, and goes lower only
        // for negative values.
        EXPECT_FLOAT_EQ(lo, std::min({0.0f, ev0, lv0}));
        EXPECT_FLOAT_EQ(hi, std::max(ev1, lv1));
        EXPECT_FALSE(spec->GetAutoY());
        spec->GetXAxisLimits(lo, hi);
        EXPECT_FLOAT_EQ(lo, e0);
        EXPECT_FLOAT_EQ(hi, l1);
        FKineticsNode* named = k.layer == 2 ? late : early;
        EXPECT_EQ(Str(spec->GetYAxisName()), Str(named->GetGraphSpec(1)->GetYAxisName()));
    }

    // Drawn: each curve's ink lies over its share of the axis.
    for (const auto& k : {cases[1], cases[2]}) {
        SCOPED_TRACE(k.layer);
        Rect frame{};
        // Without a job the picture is made at once and belongs to the caller. The call also fills
        // in the frame, which the size of the rendering is taken from.
        std::unique_ptr<PicItem> layer(item->LayerPic(k.layer, frame, nullptr));
        ASSERT_NE(layer, nullptr);
        Rect content{};
        item->GetContentRect(item->CurrentGraphNode(k.layer), content, false);
        // Drawn at the origin: the content moves with it.
        RenderedPicture drawn(layer.get(), SInt16(frame.right - frame.left), SInt16(frame.bottom - frame.top));
        OffsetRect(&content, SInt16(-frame.left), SInt16(-frame.top));
        drawn.WritePNG(("layout-kinetics-layer-" + std::to_string(k.layer) + ".png").c_str());
        SInt32 first = -1, last = -1;
        // Goes through the columns from left to right and stops in each at the first pixel that is
        // not nearly white. So first and last become the outermost columns with ink, and both stay
        // -1 if nothing was drawn.
        for (SInt32 h = 0; h < drawn.width; ++h)
            for (SInt32 v = 0; v < drawn.height; ++v) {
                const RGBColor pixel = drawn.At(h, v);
                if (pixel.red < 0xF000 || pixel.green < 0xF000 || pixel.blue < 0xF000) {
                    if (first < 0) first = h;
                    last = h;
                    break;
                }
            }
        const double width = content.right - content.left;
        ASSERT_GE(first, 0) << "no curve drawn";
        // The tolerance is 2 percent of the plot's width, which leaves room for the thickness of
        // the line and for rounding to whole pixels.
        EXPECT_NEAR(first, content.left + k.start * width, 0.02 * width);
        // The last point stands at the start of the last of ten bins.
        EXPECT_NEAR(last, content.left + (k.start + 0.9 * (k.end - k.start)) * width, 0.02 * width);
    }
}

TEST_F(GraphItemTest, OverlayLayersTakeThePaletteColoursInTurn)
{
    FLayoutItem* item = ItemOf(c);
    const RGBColor* palette = PreferenceOrFactory(item->GetPrefsSource(), LE_LegendColors).LE_LegendColors;
    // The search for an unused colour assumes the first colours lie apart.
    for (int i = 1; i < 13; ++i) ASSERT_GT(ColorDistance(palette[i], palette[i - 1]), 4999) << i;
    std::vector<FPopulationNode*> nodes;
    // Enough populations to run past the end of the colours: with c there are 39 layers.
    for (int i = 0; i < 38; ++i) nodes.push_back(Add(root, ("P" + std::to_string(i)).c_str(), i, i + 10));
    for (FPopulationNode* node : nodes) item->AddToLegend(node);
    ASSERT_EQ(item->GetLegendCount(), 39);
    EXPECT_EQ(item->GetLayer(1)->lineColor, palette[0]) << "the first layer joins the palette";
    EXPECT_NE(item->GetLegendItem(), nullptr) << "a second layer brings a legend";
    struct Case {
        SInt32 layer;
        // Layer n takes colour n - 1 up to layer 36. After that the count starts again at 1 and
        // not at 0, so the first layer's colour is not repeated: (37 - 2) % 35 + 1 = 1 and (39 -
        // 2) % 35 + 1 = 3.
        int index;
    } cases[] = {{2, 1}, {13, 12}, {14, 13}, {36, 35}, {37, 1}, {39, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.layer);
        EXPECT_EQ(item->GetLayer(k.layer)->lineColor, palette[k.index]);
        EXPECT_EQ(item->GetLayer(k.layer)->fillColor, palette[k.index]);
    }
}

TEST_F(GraphItemTest, DroppedNodesAddTheirSubtreeOrReplaceTheGraph)
{
    // A drag record names its node by a live object ID and not by a pointer. The cast to
    // TwistListNode comes first because the ID is asked for by that base type.
    auto record = [](FAnalysisNode* node, SInt32 modifiers) {
        DragInfoRec r{};
        r.fNode = SLiveObjects::IdOf(static_cast<TwistListNode*>(node), SLiveObjects::kNode);
        r.fModifiers = modifiers;
        return r;
    };
    FLayoutItem* item = ItemOf(c);
    FWorkspace other;
    FPopulationNode foreign(SString("F"), 1, 0, kPopulationNodeType, &other);
    DragInfoRec away = record(&foreign, 0);
    item->ProcessDrop(away, 1);
    EXPECT_EQ(item->GetLegendCount(), 1) << "another workspace's node";
    FStatNode* statistic = Stat(a, kStat_Count);
    DragInfoRec stat = record(statistic, 0);
    item->ProcessDrop(stat, 1);
    EXPECT_EQ(item->GetLegendCount(), 1) << "a statistic";
    // With Command held a single graph shows the dropped population instead.
    DragInfoRec replace = record(b, cmdKey);
    item->ProcessDrop(replace, 1);
    // The count stays at 1 and the node changes from c to b, so the graph was replaced and not
    // added to. The next drop relies on b being the one shown.
    ASSERT_EQ(item->GetLegendCount(), 1);
    EXPECT_EQ(item->CurrentGraphNode(1), b);
    // Otherwise the population and the graphs below it become layers.
    DragInfoRec subtree = record(a, 0);
    item->ProcessDrop(subtree, 1);
    ASSERT_EQ(item->GetLegendCount(), 2) << "a, its child b already shown";
    EXPECT_EQ(item->CurrentGraphNode(2), a);
}

TEST_F(GraphItemTest, ALayerJobGetsTheGraphNodesPictureInPlaceOfEachPlaceholder)
{
    FLayoutItem* item = ItemOf(c);
    auto layers = std::make_unique<PicList>(Rect{0, 0, 300, 300}, "layers");
    // The processor is made with New and watched through a Ref instead of being owned here,
    // because it disposes of itself once its work is done.
    LayoutMultiLayerProcessor* job = LayoutMultiLayerProcessor::New(nullptr, false);
    const LayoutMultiLayerProcessor::Ref ref(job);
    job->SetPicList(layers.get());
    for (SInt32 layer = 0; layer <= 1; ++layer) {
        Rect frame{};
        PicItem* placeholder = item->LayerPic(layer, frame, job);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_FALSE(EmptyRect(&frame));
        layers->AddPic(placeholder, frame, 0x7FFFFFFF);
    }
    EXPECT_EQ(job->PendingTasks(), 2);
    gTaskManager->DoTasks(false);
    ASSERT_EQ(layers->GetCount(), 2u);
    for (SInt32 n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        SString title;
        layers->GetItem(n)->GetTitle(title);
        EXPECT_FALSE(title.IsEqual(SString("layoutitem comp list"))) << "still the placeholder";
    }
}

// The last number of a queued layer task: the job's preferences by reference.
SInt32 GraphItemTaskPrefsReference(const TaskItem* task)
{
    const Handle data = task->input.data;
    const Size size = data != nullptr ? GetHandleSize(data) : 0;
    // The answer -1 means that the task has no data to read a number from. It is kept apart from
    // 0, which is what a job without preferences stores.
    if (size < 4) return -1;
    // The bytes are taken as unsigned. With a signed char, a byte above 127 would be widened with
    // ones and spoil the higher bytes of the number.
    const auto* p = reinterpret_cast<const unsigned char*>(*data) + size - 4;
    return SInt32(UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]));
}

TEST_F(GraphItemTest, LayerTasksCarryTheJobsPreferencesWhileTheJobLives)
{
    FLayoutItem* item = ItemOf(c);
    GenericPreferences jobPrefs;
    struct Case {
        const char* name;
        GenericPreferences* prefs;
    } cases[] = {{"a batch job's preferences", &jobPrefs}, {"a job without preferences", nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Tasks left by an earlier case or test would upset the count of one and the look at the
        // front of the queue.
        gTaskManager->DeleteAllTasks();
        auto layers = std::make_unique<PicList>(Rect{0, 0, 300, 300}, "layers");
        LayoutMultiLayerProcessor* job = LayoutMultiLayerProcessor::New(nullptr, false, k.prefs);
        const LayoutMultiLayerProcessor::Ref ref(job);
        job->SetPicList(layers.get());
        Rect frame{};
        layers->AddPic(item->LayerPic(1, frame, job), frame, 0x7FFFFFFF);
        ASSERT_EQ(gTaskManager->QueuedTasks().size(), 1u);
        // The reference has to be read while the task is still queued. It is kept in a variable so
        // that it can be tried again when the job is gone.
        const SInt32 reference = GraphItemTaskPrefsReference(gTaskManager->QueuedTasks().front());
        if (k.prefs == nullptr) {
            EXPECT_EQ(reference, 0);
        } else {
            ASSERT_NE(reference, 0);
            EXPECT_EQ(ResolveTaskReference<GenericPreferences>(reference), k.prefs);
        }
        gTaskManager->DoTasks(false);
        EXPECT_EQ(job->PendingTasks(), 0);
        EventRecord idle{};
        // Finishing the last task does not remove the job at once. It goes in the idle time that
        // follows, so that time is given by hand here.
        LPeriodical::DevoteTimeToIdlers(idle);
        ASSERT_EQ(ref.Get(), nullptr) << "the job has gone";
        // A task that would come later finds nothing.
        if (reference != 0) {
            // jobPrefs itself still exists at this point. The reference fails because it ended
            // with the job, so a late task cannot reach preferences through a job that is no more.
            EXPECT_EQ(ResolveTaskReference<GenericPreferences>(reference), nullptr);
        }
    }
}

TEST_F(GraphItemTest, LegendTextsOfLayers)
{
    FLayoutItem* item = ItemOf(c);
    struct Case {
        const char* name;
        const char* text;
        UInt32 flags;
    } cases[] = {
        {"C", "C", 0},
        {"T/Kinetics", "T", 0},
        {"T Cell Cycle", "T", 0},
        {"", "S", 0},           // no layer name: the sample's
        {"C", "S: C", 1},       // a control layer is not of one sample with the rest
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        item->GetLayer(1)->name = SString(k.name);
        item->GetLayer(1)->flags = k.flags;
        SString text;
        // Starts at a value that no case expects, so the check below fails if GetLegendInfo does
        // not set it.
        UInt8 control = 9;
        EXPECT_TRUE(item->GetLegendInfo(1, text, control));
        EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), k.text);
        EXPECT_EQ(control, k.flags);
    }
}

TEST_F(GraphItemTest, TheEditorsLegendListsTheItemsLayers)
{
    FLayoutItem* item = ItemOf(c);
    // Adds the node the item already shows, which AddToLegend would refuse. The legend has to list
    // layers and not different nodes, so two rows are expected.
    AddStoredLayer(item, c, kGraphItemRed);
    // The editor's own maker, not the fixture's.
    std::unique_ptr<FLegendItem> legend(editor->FLayoutEditor::CreateOverlayLegend(item));
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->GetParentItem(), item);
    // The pointers are compared: legend and item share one list of layers, so a change to the
    // item's layers is seen by the legend without copying.
    EXPECT_EQ(legend->GetLegendData(), item->GetLegendData());
    EXPECT_EQ(legend->NRows(), 2);
    const Rect at = legend->GetBounds(), position = item->GetLegendPosition();
    EXPECT_TRUE(EqualRect(&at, &position));
}

// ---- attributes ---------------------------------------------------------------------------------

TEST_F(GraphItemTest, AttributesReadCompareAndSet)
{
    FLayoutItem* single = ItemOf(c);
    FLayoutItem* overlay = ItemOf(a);
    AddStoredLayer(overlay, b, kGraphItemBlue);
    struct Case {
        const char* name;
        FLayoutItem* item;
        SInt32 attribute;
        bool value;
        SInt16 applies;   // what GetAttribute answers
        bool changes;     // what SetAttribute answers with the negated value
    } cases[] = {
        {"smoothing", single, kLIAttrSmoothing, false, 1, true},
        {"grid", single, kLIAttrGrid, false, 1, true},
        {"hide Y label", single, kLIAttrHideYLabel, false, 1, true},
        {"gates", single, kLIAttrShowGates, false, 1, true},
        {"frequency on an overlay", overlay, kLIAttrShowFrequency, false, 0, false},
        {"count on an overlay", overlay, kLIAttrShowCount, false, 0, false},
        {"history on an overlay", overlay, kLIAttrHistory, false, 0, false},
        {"line width never applies", single, kObAttrLineWidth, false, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bool current = false;
        // Asks for the value with the last argument false. The answer says whether the attribute
        // applies: 0 for not at all, as with the frequency of an overlay, and 1 where the value is
        // filled in.
        const SInt16 got = k.item->GetAttribute(ObAttribute(k.attribute), &current, false);
        EXPECT_EQ(got, k.applies);
        if (got == 0) {
            bool any = true;
            // An attribute that does not apply must not be set either, and says so by answering
            // false.
            EXPECT_FALSE(k.item->SetAttribute(ObAttribute(k.attribute), &any));
            continue;
        }
        bool same = current;
        // With the last argument true the call compares instead: 1 for the value the item has, 2
        // for a different one. Both answers are tried, with the current value and with its
        // opposite.
        EXPECT_EQ(k.item->GetAttribute(ObAttribute(k.attribute), &same, true), 1);
        EXPECT_FALSE(k.item->SetAttribute(ObAttribute(k.attribute), &same)) << "an unchanged value";
        bool flipped = !current;
        EXPECT_EQ(k.item->GetAttribute(ObAttribute(k.attribute), &flipped, true), 2);
        // Set again so that SetAttribute gets the opposite value whatever the comparison left in
        // the variable.
        flipped = !current;
        EXPECT_EQ(k.item->SetAttribute(ObAttribute(k.attribute), &flipped), k.changes);
        // Starts at the old value, so the check also fails if GetAttribute writes nothing.
        bool after = current;
        k.item->GetAttribute(ObAttribute(k.attribute), &after, false);
        EXPECT_EQ(after, !current);
    }
    // Gate frequencies and names are shown when their hide flags are clear.
    bool frequencies = false;
    // The attribute is positive and the flag negative, so switching the frequencies off has to set
    // kShowNoGateFrequencies. SetAttribute may answer false if the flag was set from the start,
    // and the second half of the condition allows for that.
    ASSERT_TRUE(single->SetAttribute(ObAttribute(kLIAttrGateFrequencies), &frequencies) ||
                (single->GetShowFlags() & kShowNoGateFrequencies) != 0);
    EXPECT_NE(single->GetShowFlags() & kShowNoGateFrequencies, 0u);
}

TEST_F(GraphItemTest, TextColourAndNumberAttributes)
{
    FLayoutItem* item = ItemOf(c);
    SString label("Fluorescence");
    EXPECT_TRUE(item->SetAttribute(ObAttribute(kLIAttrXAxisLabel), &label));
    SString read;
    item->GetAttribute(ObAttribute(kLIAttrXAxisLabel), &read, false);
    EXPECT_TRUE(read.IsEqual(label));
    SString missing("NO-SUCH");
    // An axis name has to be a parameter of the sample, while an axis label, set above, is free
    // text and can say anything.
    EXPECT_FALSE(item->SetAttribute(ObAttribute(kLIAttrXAxisName), &missing)) << "not a parameter of the sample";
    RGBColor fore = kGraphItemRed;
    EXPECT_TRUE(item->SetAttribute(ObAttribute(kLIAttrForeColor), &fore));
    EXPECT_EQ(item->GetLayer(1)->lineColor, kGraphItemRed) << "a single layer takes the graph's colours";
    SInt16 size = 17;
    EXPECT_TRUE(item->SetAttribute(ObAttribute(kLIAttrAxisFontSize), &size));
    EXPECT_EQ(item->GetGraphSpec()->GetAxisTraits().size, 17);
    float percent = 50;
    Rect layout{};
    c->GetLayoutRect(layout);
    EXPECT_TRUE(item->SetAttribute(ObAttribute(kLIAttrWidthPercent), &percent));
    // The percentage refers to the width of the node's own layout rectangle, so 50 gives half of
    // it, rounded down to whole pixels. That rounding is why the value read back may be off by up
    // to 1.
    EXPECT_EQ(item->GetBounds().right - item->GetBounds().left, (layout.right - layout.left) / 2);
    float readPercent = 0;
    item->GetAttribute(ObAttribute(kLIAttrWidthPercent), &readPercent, false);
    EXPECT_NEAR(readPercent, 50, 1);
    // Staggering keeps the item's width relative to the graph.
    bool stagger = true;
    EXPECT_TRUE(item->SetAttribute(ObAttribute(kLIAttrOffsetOverlay), &stagger));
    float kept = 0;
    item->GetAttribute(ObAttribute(kLIAttrWidthPercent), &kept, false);
    EXPECT_NEAR(kept, readPercent, 0.5);
}

TEST_F(GraphItemTest, AComparisonItemTakesLabelsButNotAxes)
{
    FLayoutItem* item = ItemOf(c);
    // Turns the existing item into a comparison without building one. Its node stays the same, so
    // the different answers below come from the graph type.
    item->SetGraphType(kComparisonNode);
    SString axis("FL1-H");
    SString label("Compared");
    EXPECT_FALSE(item->SetAttribute(ObAttribute(kLIAttrXAxisName), &axis));
    EXPECT_TRUE(item->SetAttribute(ObAttribute(kLIAttrXAxisLabel), &label));
}

TEST_F(GraphItemTest, ClicksOnTheEdgesOfThePlot)
{
    FLayoutItem* item = ItemOf(c);
    Rect layout{}, content{};
    c->GetLayoutRect(layout);
    c->GetContentRect(content);
    // The item gets the size of the node's layout rectangle with its corner at the origin. MapRect
    // then just moves the plot area and does not scale it, so the distances of a few pixels in the
    // cases hold exactly.
    item->SetBounds(Rect{0, 0, SInt16(layout.bottom - layout.top), SInt16(layout.right - layout.left)});
    Rect mapped = content;
    Rect bounds = item->GetBounds();
    MapRect(&mapped, &layout, &bounds);
    // A Point is given as vertical, then horizontal. The cases fix where the areas meet: the
    // bottom edge itself belongs to nothing, and the X axis begins one pixel below it.
    struct Case {
        const char* name;
        Point where;
        SInt16 area;
    } cases[] = {
        {"inside the plot", Point{SInt16(mapped.top + 5), SInt16(mapped.left + 5)}, kLIClickPlot},
        {"on the bottom edge", Point{mapped.bottom, SInt16(mapped.left + 5)}, kLIClickNothing},
        {"just below the plot", Point{SInt16(mapped.bottom + 1), SInt16(mapped.left + 5)}, kLIClickXAxis},
        {"left of the plot", Point{SInt16(mapped.top + 5), SInt16(mapped.left - 5)}, kLIClickYAxis},
        {"above the plot", Point{SInt16(mapped.top - 1), SInt16(mapped.left + 5)}, kLIClickNothing},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(item->ClickArea(k.where), k.area);
    }
}

}  // namespace
