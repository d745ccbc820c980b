/*
 * Checks how a group of drawing objects works with its members: numbering them in deep walks,
 * merging their validity, dropping those that give up their sample, and passing on moves and
 * selection. The tests build small trees of Group and Shape, change one object and read the effect
 * through another. Members are made on the heap and handed over with Adopt, while the outermost
 * group lives on the stack.
 */
#include "SClass/ObjectDrawing/ObDrawContainer.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"

#include <gtest/gtest.h>

#include <memory>

using obtest::Group;
using obtest::NewShape;
using obtest::R;
using obtest::Shape;

namespace {

// A group of two plain members.
struct Pair {
    Group group;
    // Plain pointers kept for the checks. The group may delete what they point to, so a test must
    // not use one after its member is gone.
    Shape* a;
    Shape* b;
    Pair()
    {
        a = NewShape(R(0, 0, 10, 10));
        b = NewShape(R(20, 20, 30, 30));
        group.Adopt(a);
        group.Adopt(b);
    }
};

TEST(ObDrawContainerTest, AnObjectWithoutMembersAnswersForItself)
{
    Shape s;
    s.SetValidityByte(kObContentImpossible);
    EXPECT_EQ(s.DeepMemberCt(), 1);
    EXPECT_EQ(s.GetDeepMember(1), &s);
    EXPECT_EQ(s.GetDeepMember(2), nullptr);
    // Positions count from 1, so 0 is out of range just as 2 is.
    EXPECT_EQ(s.GetDeepMember(0), nullptr);
    EXPECT_EQ(s.ValidityState(), kObContentImpossible);
    EXPECT_TRUE(s.RecordBatchSampleID());
    EXPECT_FALSE(s.InvalidateText(nullptr));
    EXPECT_EQ(s.FindObjectByID(0), &s);   // an ID never set is 0
    EXPECT_EQ(s.GetDependencyState(), 1);
    EXPECT_FALSE(s.IsADependent());
}

TEST(ObDrawContainerTest, DeepWalksVisitParentsBeforeMembers)
{
    Pair p;
    Group* inner = new Group();
    Shape* c = NewShape(R(1, 1, 2, 2));
    inner->Adopt(c);
    p.group.Adopt(inner);
    // The group counts itself: group 1, a 2, b 3, inner 4, c 5. Members of a nested group follow
    // directly after it.
    EXPECT_EQ(p.group.DeepMemberCt(), 5);
    EXPECT_EQ(p.group.GetDeepMember(2), p.a);
    EXPECT_EQ(p.group.GetDeepMember(3), p.b);
    EXPECT_EQ(p.group.GetDeepMember(4), inner);
    EXPECT_EQ(p.group.GetDeepMember(5), c);
    EXPECT_EQ(p.group.GetDeepMember(6), nullptr);

    // The counter is passed by reference and goes up by one per object in deep order, so inner
    // takes 100003, c takes 100004, and 100005 is left for the next caller.
    SInt32 counter = 100000;
    p.group.SetStreamIdentifier(counter);
    EXPECT_EQ(p.group.GetStreamIdentifier(), 100000);
    EXPECT_EQ(p.a->GetStreamIdentifier(), 100001);
    EXPECT_EQ(p.b->GetStreamIdentifier(), 100002);
    EXPECT_EQ(c->GetStreamIdentifier(), 100004);
    EXPECT_EQ(counter, 100005);
    EXPECT_EQ(p.group.FindByStreamIdentifier(100004), c);
    EXPECT_EQ(p.group.FindByStreamIdentifier(7), nullptr);

    c->SetObjectID(42);
    p.group.SetObjectID(1);
    p.a->SetObjectID(2);
    p.b->SetObjectID(3);
    inner->SetObjectID(4);
    EXPECT_EQ(p.group.FindObjectByID(42), c);
    EXPECT_EQ(p.group.FindObjectByID(43), nullptr);
    EXPECT_TRUE(p.group.HasObjectAsMember(c));
    EXPECT_TRUE(p.group.HasObjectAsMember(&p.group));
    Shape outsider;
    EXPECT_FALSE(p.group.HasObjectAsMember(&outsider));
}

TEST(ObDrawContainerTest, ValidityOfMembersComputingOutweighsImpossibleOutweighsNeeded)
{
    // The strongest value is not the largest number: 2 beats 3, 3 beats 1, and 1 beats 0. Members
    // 1, 3, 2 therefore give 2.
    struct Case {
        std::vector<UInt8> members;
        UInt8 expected;
    } cases[] = {
        {{1, 3, 2}, 2}, {{1, 3}, 3}, {{0, 1}, 1}, {{0, 0}, 0},
    };
    for (const Case& c : cases) {
        Group g;
        g.SetValidityByte(kObContentImpossible);   // a group with members ignores its own byte
        for (UInt8 v : c.members) {
            Shape* s = new Shape();
            s->SetValidityByte(v);
            g.Adopt(s);
        }
        EXPECT_EQ(g.ValidityState(), c.expected);
    }
    // A member value outside 0 to 3 raises a failed check instead of being merged.
    Group bad;
    Shape* s = new Shape();
    s->SetValidityByte(4);
    bad.Adopt(s);
    try {
        bad.ValidityState();
        ADD_FAILURE() << "a validity of 4 was accepted";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
}

TEST(ObDrawContainerTest, ReplaceSampleDeletesAfterAskingEveryMember)
{
    Pair p;
    // Only b agrees, so b is deleted and its pointer dangles from here on. The result stays false
    // as long as a member is left, and turns true on the call that removes the last one.
    p.b->replaceAnswer = true;
    EXPECT_FALSE(p.group.ReplaceSample());
    EXPECT_TRUE(p.a->replaceAsked);
    EXPECT_EQ(p.group.MemberCt(), 1);
    EXPECT_EQ(p.group.GetMember(1), p.a);

    p.a->replaceAnswer = true;
    EXPECT_TRUE(p.group.ReplaceSample());
    EXPECT_EQ(p.group.MemberCt(), 0);
    EXPECT_FALSE(p.group.ReplaceSample());   // no members any more
}

TEST(ObDrawContainerTest, MembersFollowTheirContainer)
{
    Pair p;
    EXPECT_EQ(p.a->GetContainer(), &p.group);
    EXPECT_EQ(p.a->GetDependencyState(), 0);
    EXPECT_FALSE(p.a->IsContainerSelected());
    p.group.Select(true);
    EXPECT_TRUE(p.a->IsContainerSelected());

    p.group.Move(5, 7);
    EXPECT_EQ(p.group.GetBounds().left, 5);
    EXPECT_EQ(p.a->GetBounds().left, 5);
    EXPECT_EQ(p.b->GetBounds().top, 27);

    // This clears b's link to its container but leaves b in the group's member list, which is why
    // b is still found as member 1 below.
    p.b->Decontainerize();
    EXPECT_EQ(p.b->GetContainer(), nullptr);
    EXPECT_EQ(p.b->GetDependencyState(), 1);

    // A dying member tells its container, which drops the pointer.
    delete p.a;
    EXPECT_EQ(p.group.MemberCt(), 1);
    EXPECT_EQ(p.group.GetMember(1), p.b);
}

}  // namespace
