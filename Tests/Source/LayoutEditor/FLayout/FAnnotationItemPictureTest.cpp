// A graph item's annotation in layout output: drawn at once from the node's
// text, or queued as the node's 'LAnn' task that draws into the annotation's
// picture list in a batch; and bound to the graph item's first layer.
#include "Tests/Source/LayoutEditor/FLayout/AnnotationPageFixture.h"
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"

#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string AnnoPicTitle(PicItem* item)
{
    auto* pic = dynamic_cast<Pic*>(item);
    if (pic == nullptr) return "";
    SString title;
    pic->GetTitle(title);
    return Str(title);
}

// The fields of an 'LAnn' task input, read as the graph node's task reads them.
struct AnnoTaskFields {
    Rect outer{};
    SInt32 reference = 0;
    UInt32 flags = 0;
    UInt8 oneSample = 0;
    SInt32 traitsSize = 0;
    TextTraitsRecord traits{};
    Rect inner{};
    UInt8 overlay = 0;
    std::string annotation;
    std::string descriptor;
    size_t left = 0;
};

class AnnoTaskReader {
public:
    explicit AnnoTaskReader(Handle h) : fBytes(*h, size_t(GetHandleSize(h))) {}
    UInt32 Long()
    {
        UInt32 v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }
    SInt16 Short() { return SInt16(UInt16((Byte() << 8) | Byte())); }
    UInt8 Byte() { return fAt < fBytes.size() ? UInt8(fBytes[fAt++]) : (fShort = true, 0); }
    Rect Frame()
    {
        Rect r;
        r.top = Short();
        r.left = Short();
        r.bottom = Short();
        r.right = Short();
        return r;
    }
    std::string Bytes(size_t n)
    {
        std::string s;
        for (size_t i = 0; i < n; ++i) s.push_back(char(Byte()));
        return s;
    }
    // The string form the task reads back (SCommonStreamIO).
    std::string String()
    {
        const size_t n = Long();
        return Bytes(n);
    }
    size_t Left() const { return fBytes.size() - fAt; }
    bool fShort = false;

private:
    std::string fBytes;
    size_t fAt = 0;
};

AnnoTaskFields ReadAnnoTask(Handle data)
{
    AnnoTaskReader in(data);
    AnnoTaskFields f;
    f.outer = in.Frame();
    f.reference = SInt32(in.Long());
    f.flags = in.Long();
    f.oneSample = in.Byte();
    f.traitsSize = SInt32(in.Long());
    const std::string traits = in.Bytes(size_t(f.traitsSize));
    std::memcpy(&f.traits, traits.data(), std::min(traits.size(), sizeof f.traits));
    f.inner = in.Frame();
    f.overlay = in.Byte();
    f.annotation = in.String();
    f.descriptor = in.String();
    f.left = in.Left();
    EXPECT_FALSE(in.fShort) << "the input ends early";
    return f;
}

// ---- real graph items on a page ------------------------------------------------------------

class AnnotationPictureTest : public annotationpage::AnnotationPageFixture {
protected:
    void SetUp() override
    {
        AnnotationPageFixture::SetUp();
        InstallAnnotationBoxDrawing();
    }
    void TearDown() override
    {
        gTaskManager->DeleteAllTasks();
        AnnotationPageFixture::TearDown();
    }
    // A graph item of population a with its annotation, whose text has been
    // drawn once.
    FAnnotationItem* GraphWithAnnotation()
    {
        SString name("A");
        Rect frame{100, 100, 300, 300};
        mGraph = new FLayoutItem(mView, name, frame, a, false);
        mView->AddDrawObject(mGraph);
        FAnnotationItem* note = mGraph->GetAnnotationItem();
        EXPECT_NE(note, nullptr);
        // The graph's picture and the population's count come by tasks.
        for (int pass = 0; pass < 2; ++pass) {
            DrawOnce();
            manager.DoTasks(false);
        }
        EXPECT_EQ(manager.TaskCount(), 0);
        return note;
    }
    std::string EventCountLine() const { return "Event Count: " + std::to_string(a->Count(false)); }

    FLayoutItem* mGraph = nullptr;
};

TEST_F(AnnotationPictureTest, WithoutAJobTheNodesTextIsDrawnAtOnce)
{
    FAnnotationItem* note = GraphWithAnnotation();
    ASSERT_NE(note, nullptr);
    Rect out{};
    std::unique_ptr<PicList> list(note->MakePicture(out, nullptr, false));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(out, note->GetTextBounds(true));
    ASSERT_EQ(list->GetCount(), 1u);
    auto* drawn = dynamic_cast<Pic*>(list->GetItem(1));
    ASSERT_NE(drawn, nullptr);
    const std::string record = pictest::RecordOf(*drawn);
    EXPECT_NE(record.find(EventCountLine()), std::string::npos) << record;
    EXPECT_EQ(manager.TaskCount(), 0);
}

// In a batch the picture is a placeholder until the node's task draws the
// text in its place; the frame's width insets the text's rectangle.
TEST_F(AnnotationPictureTest, ABatchQueuesTheNodesTaskWhichDrawsTheTextIntoTheList)
{
    const RGBColor black{0, 0, 0};
    const struct {
        const char* what;
        RGBColor line;
        UInt8 width;
        SInt16 inset;
    } cases[] = {
        {"black frame of 2", black, 2, 2},
        {"no frame colour", gColorOfNoFill, 2, 0},
    };
    FAnnotationItem* note = GraphWithAnnotation();
    ASSERT_NE(note, nullptr);
    SString annotation("note <Annotation>");
    mGraph->SetAnnotation(annotation);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        note->SetLineColor(c.line);
        note->SetLineWidth(c.width);
        MultiTaskPlaceHolder job(&workspace, nullptr, 0, SString("batch"));
        Rect out{};
        std::unique_ptr<PicList> list(note->MakePicture(out, &job, false));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 1u);
        EXPECT_EQ(AnnoPicTitle(list->GetItem(1)), "Annotation Text");
        EXPECT_EQ(job.PendingTasks(), 1);

        ASSERT_EQ(manager.QueuedTasks().size(), 1u);
        const TaskItem* task = manager.QueuedTasks().front();
        EXPECT_EQ(task->input.code, UInt32('LAnn'));
        EXPECT_EQ(task->priority, 1700u);
        EXPECT_EQ(task->executor, static_cast<TaskExecutor*>(mGraph->CurrentGraphNode(1)));
        const AnnoTaskFields f = ReadAnnoTask(task->input.data);
        EXPECT_EQ(f.outer, out);
        EXPECT_EQ(ResolveTaskReference<PicList>(f.reference), list.get());
        EXPECT_EQ(f.flags, mGraph->GetShowFlags());
        EXPECT_EQ(f.oneSample, 1);
        EXPECT_EQ(f.traitsSize, 272);
        const TextTraitsRecord traits = note->GetTextTraits();
        EXPECT_EQ(std::memcmp(&f.traits, &traits, sizeof traits), 0);
        EXPECT_EQ(f.inner, (Rect{SInt16(out.top + c.inset), SInt16(out.left + c.inset), SInt16(out.bottom - c.inset),
                                 SInt16(out.right - c.inset)}));
        EXPECT_EQ(f.overlay, 0);
        EXPECT_EQ(f.annotation, "note <Annotation>");
        SString descriptor;
        mGraph->GetGraphSpec()->GetDescriptor(descriptor, true, false);
        EXPECT_EQ(f.descriptor, Str(descriptor));
        EXPECT_EQ(f.left, 0u);

        manager.DoTasks(false);
        EXPECT_EQ(job.PendingTasks(), 0);
        ASSERT_EQ(list->GetCount(), 1u);
        auto* drawn = dynamic_cast<Pic*>(list->GetItem(1));
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(AnnoPicTitle(drawn), "DrawTextBox");
        const std::string record = pictest::RecordOf(*drawn);
        EXPECT_NE(record.find(EventCountLine()), std::string::npos);
        EXPECT_NE(record.find("note "), std::string::npos) << "the item's own annotation follows";
    }
}

// The task names the list by a checked reference: once the list has gone
// the task finds nothing and draws nothing.
TEST_F(AnnotationPictureTest, ATaskWhoseListWentDrawsNothing)
{
    FAnnotationItem* note = GraphWithAnnotation();
    ASSERT_NE(note, nullptr);
    MultiTaskPlaceHolder job(&workspace, nullptr, 0, SString("batch"));
    Rect out{};
    PicList* list = note->MakePicture(out, &job, false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(manager.QueuedTasks().size(), 1u);
    const SInt32 reference = ReadAnnoTask(manager.QueuedTasks().front()->input.data).reference;
    EXPECT_EQ(ResolveTaskReference<PicList>(reference), list);
    delete list;
    EXPECT_EQ(ResolveTaskReference<PicList>(reference), nullptr);
    manager.DoTasks(false);
    EXPECT_EQ(job.PendingTasks(), 0);
}

// ---- the parent's layers ---------------------------------------------------------------------------

class AnnotationLayersTest : public layoutitems::ItemTestWorkspace {
protected:
    FAnnotationItem* Attach(FChartItem* item)
    {
        auto* note = new FAnnotationItem(view.get());
        view->AddDrawObject(note);
        item->AttachAnnotation(note);
        return note;
    }
};

TEST_F(AnnotationLayersTest, WithoutAParentOrANodeThereIsNoText)
{
    auto* item = AddChart({});
    FAnnotationItem* note = Attach(item);
    note->SetText("x", -1);
    Rect out{};
    std::unique_ptr<PicList> list(note->MakePicture(out, nullptr, false));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(AnnoPicTitle(list->GetItem(1)), "Missing anno graphnode");
    EXPECT_EQ(manager.TaskCount(), 0);

    FAnnotationItem alone(view.get());
    EXPECT_EQ(alone.MakePicture(out, nullptr, false), nullptr);
}

// Commands of the text refer to the first layer's sample; the second
// layer's node does not invalidate the text.
TEST_F(AnnotationLayersTest, TheFirstLayerGivesTheSampleAndInvalidatesTheText)
{
    auto& first = AddSample("first.fcs");
    auto& second = AddSample("second.fcs");
    auto* item = AddChart({layoutitems::ItemTestLayer(first.a), layoutitems::ItemTestLayer(second.b)});
    FAnnotationItem* note = Attach(item);
    ASSERT_NE(item->CurrentGraphNode(1), nullptr);
    ASSERT_NE(item->CurrentGraphNode(2), nullptr);

    QYMLPieceInfo piece;
    piece.type = kQYMLKeywordPiece;
    char* text = nullptr;
    note->FillTextPieceInfo(piece, text);
    EXPECT_EQ(piece.sample, first.sample);

    note->SetValidityByte(kObContentReady);
    EXPECT_FALSE(note->InvalidateText(item->CurrentGraphNode(2)));
    EXPECT_EQ(note->GetValidityByte(), kObContentReady);
    EXPECT_TRUE(note->InvalidateText(item->CurrentGraphNode(1)));
    EXPECT_EQ(note->GetValidityByte(), kObContentNeeded);

    // Detached, the piece stays as it was.
    FAnnotationItem alone(view.get());
    QYMLPieceInfo kept;
    kept.sample = second.sample;
    alone.FillTextPieceInfo(kept, text);
    EXPECT_EQ(kept.sample, second.sample);
}

// While the page forces placeholders the text is not rebuilt.
TEST_F(AnnotationLayersTest, ForcedPlaceholdersLeaveTheTextAlone)
{
    auto& s = AddSample("s.fcs");
    auto* item = AddChart({layoutitems::ItemTestLayer(s.a)});
    FAnnotationItem* note = Attach(item);
    note->SetText("kept", -1);
    note->SetValidityByte(kObContentNeeded);
    view->forcePlaceholders = true;
    Pic picture("placeholder test");
    Rect page{0, 0, 400, 400};
    picture.OpenPicture(page);
    note->DrawSelf(nullptr, 1, 0, 0);
    picture.Close();
    EXPECT_EQ(Str(note->GetText()), "kept");
    EXPECT_EQ(note->GetValidityByte(), kObContentNeeded);
}

// Traits set on an attached annotation are the graph item's too; a read
// annotation shows the annotation preference's traits until attached.
TEST_F(AnnotationLayersTest, TraitsFollowTheParent)
{
    auto& s = AddSample("s.fcs");
    auto* item = AddChart({layoutitems::ItemTestLayer(s.a)});
    FAnnotationItem* note = Attach(item);
    TextTraitsRecord traits = note->GetTextTraits();
    traits.size = 17;
    note->SetTextTraits(traits);
    EXPECT_EQ(item->GetAnnotationTextTraits().size, 17);

    SInt32 counter = 300;
    item->SetStreamIdentifier(counter);
    SHandleStream out;
    out.SetVersion(kLayoutStreamVersion);
    note->PutSelf(&out, nullptr);
    SHandleStream in(out.DetachDataHandle());
    in.SetVersion(kLayoutStreamVersion);
    in.SetMarker(0, streamFrom_Start);
    auto* read = new FAnnotationItem(in, view.get());
    view->AddDrawObject(read);
    const TextTraitsRecord preference =
        PreferenceOrFactory(read->GetPrefsSource(), LE_AnnotationTraits).LE_AnnotationTraits;
    EXPECT_EQ(read->GetTextTraits().size, preference.size);
    EXPECT_EQ(read->GetParentStreamID(), 300);
    item->ClearAnnotation();
    read->AssignDependentsFrom(&view->Objects());
    EXPECT_EQ(read->GetParentItem(), item);
    EXPECT_EQ(read->GetTextTraits().size, 17);
}

}  // namespace

namespace {

// The style shown on the page is the graph item's: taken when attached (an
// annotation read from a layout starts with the preference's), and a style
// set through the page's text menus becomes the graph item's too, which the
// batch picture and the stored layout use.
TEST_F(AnnotationLayersTest, TheStyleShownAndSetOnThePageIsTheGraphItems)
{
    auto& s = AddSample("s.fcs");
    auto* item = AddChart({layoutitems::ItemTestLayer(s.a)});
    TextTraitsRecord traits = item->GetAnnotationTextTraits();
    traits.size = 17;
    item->SetAnnotationTextTraits(traits);

    auto* note = new FAnnotationItem(view.get());
    view->AddDrawObject(note);
    note->SetText("Sample", -1);
    item->AttachAnnotation(note);
    SInt16 size = 0;
    EXPECT_EQ(note->GetAttribute(ObAttribute(kObAttrTextSize), &size, false), 1);
    EXPECT_EQ(size, 17);

    SInt16 bigger = 20;
    RGBColor red{0xFFFF, 0, 0};
    EXPECT_TRUE(note->SetAttribute(ObAttribute(kObAttrTextSize), &bigger));
    EXPECT_TRUE(note->SetAttribute(ObAttribute(kObAttrTextColor), &red));
    EXPECT_EQ(item->GetAnnotationTextTraits().size, 20);
    EXPECT_TRUE(item->GetAnnotationTextTraits().color == red);
    EXPECT_EQ(note->GetTextTraits().size, 20);
    SInt16 justify = 1;
    EXPECT_FALSE(note->SetAttribute(ObAttribute(kObAttrJustification), &justify));
    EXPECT_EQ(item->GetAnnotationTextTraits().justification, traits.justification);
}

}  // namespace
