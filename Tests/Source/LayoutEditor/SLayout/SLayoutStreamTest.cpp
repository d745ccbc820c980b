// The items a layout stream owns: walking them, taking one out while the
// walk goes on, and giving them all up, plain items before groups.
#include "Source/Documents/LayoutEditor/SLayout/SLayoutStream.h"

#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObRect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where deletions are noted, in order. It is null except in the test that checks them, so the
// destructors test it first.
std::vector<std::string>* gSlsDeleted = nullptr;

// A rectangle that notes its name when it is deleted.
struct SlsRect : ObRectangle {
    explicit SlsRect(const char* n, Rect r) : name(n) { SetBounds(r); }
    ~SlsRect() override
    {
        if (gSlsDeleted != nullptr) gSlsDeleted->push_back(name);
    }
    std::string name;
};

// The group notes a fixed word, so its own deletion can be told from that of its members, which
// note their names.
struct SlsGroup : ObGroup {
    SlsGroup(ObDrawList& members, ObDrawView* view) : ObGroup(members, view) {}
    ~SlsGroup() override
    {
        if (gSlsDeleted != nullptr) gSlsDeleted->push_back("group");
    }
};

// Goes on from wherever the stream's walk stands, so after some calls of NextItem it gives only
// the remaining items.
std::vector<ObDraw*> SlsWalk(SLayoutStream& s)
{
    std::vector<ObDraw*> out;
    ObDraw* item = nullptr;
    while (s.NextItem(item)) out.push_back(item);
    return out;
}

}  // namespace

TEST(SLayoutStreamTest, NewStreamHoldsTheLeadWordAndAStoredOneSkipsIt)
{
    SLayoutStream fresh;
    // A new stream is not empty: the lead word already takes four bytes.
    EXPECT_EQ(fresh.GetLength(), 4);
    EXPECT_EQ(fresh.GetVersion(), -1);
    // The data passes from the first stream to the second, which starts reading behind the lead
    // word, at 4.
    Handle h = fresh.DetachDataHandle();
    SLayoutStream stored(h);
    EXPECT_EQ(stored.GetMarker(), 4);
    EXPECT_EQ(stored.GetItemIndex(), 0);
}

TEST(SLayoutStreamTest, TakingAnItemOutKeepsTheWalkOnTheNextOne)
{
    // With a and b given out, removing a moves c from index 2 to 1. The walk's position has to
    // move back as well, or c would be skipped.
    struct Case {
        const char* what;
        int walked;      // items given out before the removal
        int removed;     // index of the item taken out
        std::vector<std::string> rest;   // what the walk gives after that
    } cases[] = {
        {"an item already given out", 2, 0, {"c"}},
        {"the item given out last", 2, 1, {"c"}},
        {"an item ahead of the walk", 1, 2, {"b"}},
        {"before the walk starts", 0, 0, {"b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SLayoutStream s;
        std::vector<SlsRect*> items = {new SlsRect("a", Rect{0, 0, 1, 1}), new SlsRect("b", Rect{0, 0, 1, 1}),
                                       new SlsRect("c", Rect{0, 0, 1, 1})};
        for (SlsRect* r : items) s.AppendItem(r);
        ObDraw* item = nullptr;
        for (int i = 0; i < c.walked; ++i) ASSERT_TRUE(s.NextItem(item));
        items[static_cast<size_t>(c.removed)]->RemoveWithDependentsFromStream(s);
        EXPECT_EQ(s.GetCount(), 2u);
        std::vector<std::string> rest;
        // The cast holds because nothing but SlsRect objects was appended.
        for (ObDraw* d : SlsWalk(s)) rest.push_back(static_cast<SlsRect*>(d)->name);
        EXPECT_EQ(rest, c.rest);
        // An item taken out no longer belongs to the stream, so the test deletes it; RemoveAll
        // then deletes the other two.
        delete items[static_cast<size_t>(c.removed)];
        s.RemoveAll(true);
    }
}

TEST(SLayoutStreamTest, RemoveAllGivesUpPlainItemsBeforeGroupsAndDeletesOnlyWhenAsked)
{
    // Declared outside the inner block so that it outlives the objects there, whose destructors
    // may still write to it.
    std::vector<std::string> deleted;
    gSlsDeleted = &deleted;
    {
        ObDrawView view;
        SLayoutStream s;
        ObDrawList members;
        members.Append(new SlsRect("m1", Rect{0, 0, 5, 5}));
        members.Append(new SlsRect("m2", Rect{10, 10, 20, 20}));
        s.AppendItem(new SlsGroup(members, &view));
        s.AppendItem(new SlsRect("a", Rect{30, 30, 40, 40}));
        s.AppendItem(new SlsRect("b", Rect{50, 0, 60, 10}));
        // The union of the three items: top and left 0 from the group, bottom 60 from b and right
        // 40 from a.
        EXPECT_EQ(s.GetItemsRect(), (Rect{0, 0, 60, 40}));

        // This item lives on the stack, so a stream that deleted it would break the program.
        // RemoveAll(false) only lets go of it.
        SlsRect kept("kept", Rect{0, 0, 1, 1});
        SLayoutStream borrowing;
        borrowing.AppendItem(&kept);
        borrowing.RemoveAll(false);
        EXPECT_EQ(borrowing.GetCount(), 0u);
        EXPECT_TRUE(deleted.empty());

        s.RemoveAll(true);
        EXPECT_EQ(s.GetCount(), 0u);
        // At least three, because the members of the group may note their names too.
        ASSERT_GE(deleted.size(), 3u);
        EXPECT_EQ(deleted[0], "a");
        EXPECT_EQ(deleted[1], "b");
        // The group was appended first and still goes last.
        EXPECT_EQ(deleted[2], "group");
        ObDraw* item = nullptr;
        EXPECT_FALSE(s.NextItem(item));
    }
    gSlsDeleted = nullptr;
}
