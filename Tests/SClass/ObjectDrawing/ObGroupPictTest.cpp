/*
 * Builds small groups and picture objects in memory, acts on them, and reads back bounds,
 * ownership, recorded drawing codes or stored bytes. GroupOf assembles groups without a view, and
 * Counted members stand in wherever lifetimes matter. Drawing is captured by Record and narrowed
 * to the interesting codes by Only. The storage tests write an object, rewind or reparse the data,
 * and construct a second object from it. The live count is shared between tests, so an object
 * leaked in one would upset the absolute counts expected in another.
 */
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObPicture.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using obtest::Only;
using obtest::R;
using obtest::Record;

namespace {


// Rectangles that count how many of them are alive.
struct Counted : ObRectangle {
    // Adds to the count here only, while the destructor always subtracts, so copying a Counted
    // would throw the number off.
    explicit Counted(Rect r)
    {
        ++alive;
        SetBounds(r);
    }
    // Runs even when a group or view deletes the object through an ObDraw pointer, which is how
    // most of these objects end.
    ~Counted() override { --alive; }
    static int alive;
};
int Counted::alive = 0;

// A group of the objects without a view.
std::unique_ptr<ObGroup> GroupOf(std::initializer_list<ObDraw*> members)
{
    // The group takes over the raw pointers passed in: destroying it destroys whatever members it
    // still holds.
    auto g = std::make_unique<ObGroup>();
    for (ObDraw* m : members) g->AppendItem(m);
    // The qualified call just stores the frame. The group's own SetBounds would also rescale the
    // members to fit.
    g->ObDraw::SetBounds(g->EnclosingRect());
    return g;
}

TEST(ObGroupTest, GroupingAndUngroupingMoveTheObjectsBetweenViewAndGroup)
{
    ObDrawView view;
    Counted* a = new Counted(R(0, 0, 10, 10));
    Counted* b = new Counted(R(20, 30, 40, 50));
    Counted* c = new Counted(R(5, 60, 15, 70));
    for (ObDraw* o : {a, b, c}) {
        // Selected before being added, so that Selection() below returns all three objects for the
        // group to take.
        o->Select(true);
        view.AddDrawObject(o);
    }
    ObDrawList selection = view.Selection();
    auto* group = new ObGroup(selection, &view);
    EXPECT_EQ(view.Objects().GetCount(), 1u);
    EXPECT_EQ(view.Objects().First(), group);
    EXPECT_TRUE(group->GetSelect());
    // The union of the members: the third coordinates 10, 40 and 15 give 40, the fourth 10, 50 and
    // 70 give 70.
    EXPECT_EQ(group->GetBounds(), R(0, 0, 40, 70));
    EXPECT_EQ(group->MemberCt(), 3);
    for (ObDraw* o : {a, b, c}) {
        EXPECT_FALSE(o->GetSelect());
        EXPECT_EQ(o->GetContainer(), group);
    }

    // From here the group pointer dangles, but a, b and c stay valid because the view has them
    // back.
    group->Ungroup();  // deletes the group
    EXPECT_EQ(view.Objects().GetCount(), 3u);
    // Every object is selected again, so the view's list and its selection begin with the same
    // one.
    EXPECT_EQ(view.Objects().First(), view.Selection().First());
    for (ObDraw* o : {a, b, c}) {
        EXPECT_TRUE(o->GetSelect());
        EXPECT_EQ(o->GetContainer(), nullptr);
        EXPECT_TRUE(view.Objects().ExistsInList(o));
    }
    EXPECT_EQ(Counted::alive, 3);
    // The view owns the ungrouped objects, and a count of zero shows that none was lost or left
    // behind in the move.
    view.DeleteAllDrawObjects();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(ObGroupTest, UngroupWithoutAViewFailsAndKeepsTheGroup)
{
    auto g = GroupOf({new Counted(R(0, 0, 5, 5))});
    // The failure must come before the group deletes itself, since the unique_ptr still owns it
    // and would delete it a second time.
    EXPECT_EQ(CodeOf([&] { g->Ungroup(); }), 9932);
    EXPECT_EQ(g->MemberCt(), 1);
}

TEST(ObGroupTest, DeletingAGroupTakesItsMembersButRemoveItemLeavesThemAlive)
{
    Counted* kept = new Counted(R(0, 0, 5, 5));
    {
        // The object to be kept sits between two others, so the removal happens in the middle of
        // the list.
        auto g = GroupOf({new Counted(R(0, 0, 5, 5)), kept, new Counted(R(10, 10, 20, 20))});
        g->RemoveItem(kept);
        EXPECT_EQ(kept->GetContainer(), nullptr);
        EXPECT_EQ(g->MemberCt(), 2);
        EXPECT_EQ(Counted::alive, 3);
    }
    // The group took its two remaining members with it: 3 alive inside the block, 1 after it.
    EXPECT_EQ(Counted::alive, 1);
    // A member destroyed on its own leaves the group.
    auto g = GroupOf({kept, new Counted(R(1, 1, 2, 2))});
    // The destructor has to detach the object from its container, or the group would later delete
    // it again.
    delete kept;
    EXPECT_EQ(g->MemberCt(), 1);
    // Members are numbered from 1. DeleteMember both removes and destroys, unlike RemoveItem.
    g->DeleteMember(g->GetMember(1));
    EXPECT_EQ(g->MemberCt(), 0);
    EXPECT_EQ(Counted::alive, 0);
    // With no members left the enclosing rectangle is all zeros rather than a stale frame.
    EXPECT_EQ(g->EnclosingRect(), R(0, 0, 0, 0));
}

TEST(ObGroupTest, ResizingMapsEveryMemberProportionally)
{
    auto g = GroupOf({new Counted(R(0, 0, 10, 10)), new Counted(R(0, 20, 10, 30))});
    // The frame was (0, 0, 10, 30), so only the last dimension doubles: the second member's 20 to
    // 30 becomes 40 to 60.
    g->SetBounds(R(0, 0, 10, 60));
    EXPECT_EQ(g->GetMember(1)->GetBounds(), R(0, 0, 10, 20));
    EXPECT_EQ(g->GetMember(2)->GetBounds(), R(0, 40, 10, 60));
    EXPECT_EQ(g->GetBounds(), R(0, 0, 10, 60));
}

TEST(ObGroupTest, AttributesAreComparedAcrossMembersAndSetOnAll)
{
    auto filled = [](RGBColor c) {
        auto* r = new ObRectangle();
        r->SetFillColor(c);
        return r;
    };
    RGBColor value{};
    auto mixed = GroupOf({filled(kRed), filled(kBlue)});
    // The result tells how the members compare: 2 when values differ, 1 when they agree, 0 when no
    // member has the attribute.
    EXPECT_EQ(mixed->GetAttribute(kObAttrFillColor, &value, false), 2);
    auto same = GroupOf({filled(kRed), filled(kRed)});
    EXPECT_EQ(same->GetAttribute(kObAttrFillColor, &value, true), 1);
    EXPECT_EQ(value, kRed);
    auto lines = GroupOf({new ObLine(), new ObLine()});
    EXPECT_EQ(lines->GetAttribute(kObAttrFillColor, &value, false), 0);
    // A line has no fill but a rectangle beside it has one.
    auto both = GroupOf({new ObLine(), filled(kGreen)});
    // A member lacking the attribute is passed over and does not count as a difference. The green
    // read here is reused below as the line colour to set.
    EXPECT_EQ(both->GetAttribute(kObAttrFillColor, &value, false), 1);
    EXPECT_EQ(value, kGreen);

    // Setting reaches nested groups.
    ObGroup* inner = GroupOf({new ObLine(), filled(kRed)}).release();
    auto outer = GroupOf({inner, filled(kBlue)});
    EXPECT_TRUE(outer->SetAttribute(kObAttrLineColor, &value));
    EXPECT_EQ(inner->GetMember(1)->GetLineColor(), kGreen);
    EXPECT_EQ(inner->GetMember(2)->GetLineColor(), kGreen);
    EXPECT_EQ(outer->GetMember(2)->GetLineColor(), kGreen);
    EXPECT_FALSE(outer->SetAttribute(static_cast<ObAttribute>(99), &value));
}

TEST(ObGroupTest, MembersAreBracketedAsOnePictureGroupOnlyWhenThereAreSeveral)
{
    auto one = GroupOf({new ObRectangle()});
    // A lone member is drawn without the start and end codes of a picture group.
    auto entries = Record([&] { one->Draw(nullptr, 0, 0, 0); });
    EXPECT_TRUE(Only(entries, {"CS", "CE"}).empty());
    auto two = GroupOf({new ObRectangle(), new ObRectangle()});
    entries = Only(Record([&] { two->Draw(nullptr, 0, 0, 0); }), {"CS", "CE", "RP"});
    std::string codes;
    // Each code is followed by a space, hence the trailing one in the expected text.
    for (const auto& e : entries) codes += e.code + " ";
    EXPECT_EQ(codes, "CS RP RP CE ");
}

TEST(ObGroupTest, PictureIsAGroupedListOfTheMembersPictures)
{
    auto g = GroupOf({new Counted(R(0, 0, 10, 10)), new Counted(R(20, 30, 40, 50))});
    Rect frame{};
    // The frame is filled in through the reference, and the caller owns the returned list.
    std::unique_ptr<PicList> list(g->MakePicture(frame, nullptr, false));
    EXPECT_EQ(frame, R(0, 0, 40, 50));
    EXPECT_TRUE(list->IsGrouped());
    ASSERT_EQ(list->GetCount(), 2u);
    // Items count from 1, and the second keeps its own coordinates instead of being shifted to the
    // frame's origin.
    EXPECT_EQ(list->GetItem(2)->GetListRect(), R(20, 30, 40, 50));
}

TEST(ObGroupTest, BinaryFormNestsTheMembersBetweenTheMilestones)
{
    auto line = new ObLine();
    line->SetEndPoint(P(5, 5));
    auto g = GroupOf({new ObRectangle(), line});
    SHandleStream s;
    s.SetVersion(80);
    Handle log = NewHandle(0);
    g->PutSelf(&s, log);
    // Copied out by size before the handle is disposed, as the searches below need the text.
    const std::string logged(*log, static_cast<size_t>(GetHandleSize(log)));
    DisposeHandle(log);
    // The closing line also contains "Group, item ID". Should the opening line be absent, the
    // first search would land in the closing one and the order check against the rectangle would
    // fail.
    const size_t group = logged.find("Group, item ID"), rect = logged.find("Rectangle, item ID"),
                 lineAt = logged.find("Line, item ID"), end = logged.find("End of Group, item ID");
    ASSERT_NE(end, std::string::npos);
    // A text that is not found gives npos, the largest size_t, so the chain of comparisons also
    // catches a missing member.
    EXPECT_LT(group, rect);
    EXPECT_LT(rect, lineAt);
    EXPECT_LT(lineAt, end);

    s.SetMarker(0, streamFrom_Start);
    ObGroup back(s, nullptr);
    ASSERT_EQ(back.MemberCt(), 2);
    EXPECT_EQ(back.GetMember(1)->GetType(), UInt32('Trct'));
    EXPECT_EQ(back.GetMember(2)->GetType(), UInt32('Tlin'));
    EXPECT_EQ(static_cast<ObLine*>(back.GetMember(2))->GetEndPoint(), P(5, 5));
    EXPECT_EQ(back.GetMember(2)->GetContainer(), &back);
    // Reading must use up exactly the bytes written, otherwise whatever follows a group in a
    // stream would be misread.
    EXPECT_FALSE(s.MoreData());
}

TEST(ObGroupTest, AMemberThatCannotBeReadAbandonsTheGroup)
{
    auto g = GroupOf({new Counted(R(0, 0, 1, 1))});
    SHandleStream s;
    // The group is written by hand: the base part alone, a count of two, one readable member, then
    // a kind code that cannot be turned into an object.
    g->ObDraw::PutSelf(&s, nullptr);
    s.PutLong(SInt32(2));
    Counted(R(0, 0, 1, 1)).PutSelf(&s, nullptr);
    s.PutLong(UInt32('Trng'));  // a kind without a binary form
    s.SetMarker(0, streamFrom_Start);
    const int before = Counted::alive;
    EXPECT_EQ(CodeOf([&] { ObGroup bad(s, nullptr); }), 9932);
    EXPECT_EQ(Counted::alive, before);
}

TEST(ObGroupTest, XMLHoldsEachMemberAsItsOwnElement)
{
    auto line = new ObLine();
    line->SetEndPoint(P(7, 8));
    auto g = GroupOf({new ObRectangle(), line});
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(g.get()));
    // Elements are numbered from 0 while group members are numbered from 1.
    ASSERT_EQ(e->GetElementCount(), 2);
    EXPECT_EQ(std::string(e->GetElementAt(0)->GetName().Data(), 9), "Rectangle");
    EXPECT_EQ(std::string(e->GetElementAt(1)->GetName().Data(), 4), "Line");

    // Going through text puts the parser into the round trip as well, not just the element tree.
    SString text;
    e->StreamTo(text);
    SXMLElement read;
    ASSERT_TRUE(read.StreamFrom(text));
    std::unique_ptr<ObDraw> back(ObDrawFoundry::StreamFromXML(&read, nullptr));
    // The cast confirms that a group was chosen from the element. Ownership stays with back.
    auto* group = dynamic_cast<ObGroup*>(back.get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->MemberCt(), 2);
    EXPECT_EQ(group->GetMember(1)->GetType(), UInt32('Trct'));
    EXPECT_EQ(static_cast<ObLine*>(group->GetMember(2))->GetEndPoint(), P(7, 8));
}

TEST(ObPictTest, TakesItsBoundsFromThePictureAndDrawsItMagnified)
{
    ObDrawView view;
    ObPict pict(&view, pictest::SmallPaintedPicture());
    EXPECT_EQ(pict.GetBounds(), R(0, 0, 20, 30));
    ASSERT_NE(pict.GetPicture(), nullptr);
    // At magnification 2 the 20 by 30 picture is expected to be drawn as 40 by 60, with the bounds
    // themselves unscaled.
    view.PokeMagnification(2.0f);
    const auto drawn = Only(Record([&] { pict.Draw(nullptr, 0, 0, 0); }), {"GP"});
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].v, (std::vector<int>{0, 0, 40, 60}));
    pict.SetDrawView(nullptr);
}

TEST(ObPictTest, MakingAPictureUnselectsTheObject)
{
    ObPict pict(nullptr, pictest::SmallPaintedPicture());
    // Selected first, so that the check below sees MakePicture change the state.
    pict.Select(true);
    Rect frame{};
    std::unique_ptr<PicList> list(pict.MakePicture(frame, nullptr, false));
    EXPECT_FALSE(pict.GetSelect());
    EXPECT_EQ(frame, R(0, 0, 20, 30));
    EXPECT_TRUE(list->IsGrouped());
}

TEST(ObPictTest, BinaryFormCarriesThePictureHandleOrMinusOne)
{
    ObPict pict(nullptr, pictest::SmallPaintedPicture());
    SHandleStream s;
    pict.PutSelf(&s, nullptr);
    s.SetMarker(0, streamFrom_Start);
    ObPict back(s, nullptr);
    ASSERT_NE(back.GetPicture(), nullptr);
    EXPECT_FALSE(s.MoreData());

    ObPict empty;
    SHandleStream e;
    empty.PutSelf(&e, nullptr);
    const std::string bytes(*e.GetDataHandle(), static_cast<size_t>(e.GetLength()));
    // Four bytes of FF are -1 as a 32-bit number, the mark for having no picture. Reading it back
    // gives a null picture, and drawing then records no picture code.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\xFF'));
    e.SetMarker(0, streamFrom_Start);
    ObPict none(e, nullptr);
    EXPECT_EQ(none.GetPicture(), nullptr);
    EXPECT_TRUE(Only(Record([&] { none.Draw(nullptr, 0, 0, 0); }), {"GP"}).empty());
}

TEST(ObPictTest, XMLKeepsOnlyARecordedPicture)
{
    ObPict pict(nullptr, pictest::SmallPaintedPicture());
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&pict));
    ASSERT_EQ(e->GetElementCount(), 1);
    SString text;
    e->StreamTo(text);
    SXMLElement read;
    ASSERT_TRUE(read.StreamFrom(text));
    std::unique_ptr<ObDraw> back(ObDrawFoundry::StreamFromXML(&read, nullptr));
    EXPECT_NE(static_cast<ObPict*>(back.get())->GetPicture(), nullptr);

    // No picture: no child; a picture list in its place gives none.
    ObPict empty;
    std::unique_ptr<SXMLElement> bare(ObDrawFoundry::StreamToXML(&empty));
    EXPECT_EQ(bare->GetElementCount(), 0);
    // The child here is a list and not a recorded picture. The object is still created, only with
    // a null picture.
    SXMLElement withList;
    SString listText("<Picture bounds=\"0,0,5,5\"><PictureList/></Picture>\r");
    ASSERT_TRUE(withList.StreamFrom(listText));
    std::unique_ptr<ObDraw> listed(ObDrawFoundry::StreamFromXML(&withList, nullptr));
    EXPECT_EQ(static_cast<ObPict*>(listed.get())->GetPicture(), nullptr);
}

}  // namespace
