/*
 * Checks how a handle stream grows in 4096-byte chunks and how the undo stack moves between saved
 * document states. Stack tests push states through Snapshot, which writes a short text into a
 * stream obtained from the stack, and recognise what comes back by reading that text with State.
 * An undo series depends on order: the current state is pushed, SetTopOfStack marks it, and then
 * GetPastUndoHandle steps back and GetRedoHandle steps forward. The last test covers the names
 * shown for undo and redo.
 */
#include "Source/Data/HIViewSources/XUndoStack.h"

#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(CFStringRef s)
{
    char buf[256] = {};
    if (!s || !CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8))
        return "<null>";
    return buf;
}

// Writes n filler bytes at the marker; only the count matters, because the callers look at length
// and marker and not at content.
void Write(XChunkHandleStream& s, SInt32 n)
{
    std::vector<char> bytes(static_cast<size_t>(n), 'x');
    s.WriteBlock(bytes.data(), n);
}

// A snapshot that says which document state it holds.
XUndoHandleStream* Snapshot(XUndoStack& stack, const char* state, const char* undo, const char* redo)
{
    // The stream already belongs to the stack when it is returned, so callers don't delete it. The
    // local name strings are released below, yet the tests read the names later, so the stream
    // must not depend on these references.
    XUndoHandleStream* s = stack.GetNewUndoHandle();
    s->WriteCString(state);
    CFStringRef u = CFStringCreateWithCString(nullptr, undo, kCFStringEncodingUTF8);
    CFStringRef r = CFStringCreateWithCString(nullptr, redo, kCFStringEncodingUTF8);
    s->SetUndoName(u);
    s->SetRedoName(r);
    CFRelease(u);
    CFRelease(r);
    return s;
}

std::string State(XUndoHandleStream* s)
{
    if (!s)
        return "<null>";
    // After writing, the marker stands behind the text, so it has to go back to the start before
    // the state can be read.
    s->SetMarker(0, streamFrom_Start);
    char buf[64] = {};
    s->ReadCString(buf, sizeof buf);
    return buf;
}

}  // namespace

TEST(XChunkHandleStream, GrowsInWholeChunks)
{
    // The size is rounded up to a power of two and the shift is its exponent: 4096 is 2^12 and
    // stays, 5000 becomes 8192 with shift 13, and 1 is 2^0.
    SInt32 size = 4096, shift = -1;
    ComputeChunkShift(size, shift);
    EXPECT_EQ(size, 4096);
    EXPECT_EQ(shift, 12);
    size = 5000;
    ComputeChunkShift(size, shift);
    EXPECT_EQ(size, 8192);
    EXPECT_EQ(shift, 13);
    size = 1;
    ComputeChunkShift(size, shift);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(shift, 0);

    XChunkHandleStream s;
    EXPECT_EQ(s.GetLength(), 0);
    Write(s, 1);
    EXPECT_EQ(s.GetLength(), 4096);
    EXPECT_EQ(s.GetMarker(), 1);
    Write(s, 4095);  // ends exactly at the length: no growth
    EXPECT_EQ(s.GetLength(), 4096);
    Write(s, 1);
    EXPECT_EQ(s.GetLength(), 8192);

    // A first write of exactly 4096 bytes gives two chunks, although the stream above stayed at
    // 4096 when a write ended there. Growth goes to the next boundary beyond the requested end,
    // but happens only when the end passes the current length.
    XChunkHandleStream t;
    Write(t, 4096);
    EXPECT_EQ(t.GetLength(), 8192);

    // From an empty stream the result is (asked / 4096 + 1) * 4096 in whole numbers: 4095 gives
    // 4096, 4096 gives 8192 and 8192 gives 12288.
    struct { SInt32 asked, got; } cases[] = {{0, 4096}, {4095, 4096}, {4096, 8192},
                                             {5000, 8192}, {8191, 8192}, {8192, 12288}};
    for (auto c : cases) {
        XChunkHandleStream u;
        u.SetLength(c.asked);
        EXPECT_EQ(u.GetLength(), c.got) << c.asked;
        EXPECT_EQ(GetHandleSize(u.GetDataHandle()), c.got) << c.asked;
    }
}

TEST(XChunkHandleStream, ValuesPastTheLengthAlsoGrowInWholeChunks)
{
    XChunkHandleStream s;
    s << SInt32(7);
    EXPECT_EQ(s.GetLength(), 4096);
    EXPECT_EQ(s.GetMarker(), 4);
    // Four bytes from 4094 end at 4098, two past the first chunk, so the value straddles the old
    // end and must survive the growth in one piece.
    s.SetMarker(4094, streamFrom_Start);
    s << SInt32(8);
    EXPECT_EQ(s.GetLength(), 8192);
    s.SetMarker(4094, streamFrom_Start);
    SInt32 back = 0;
    s >> back;
    EXPECT_EQ(back, 8);
}

TEST(XUndoStack, EmptyStackOffersNothing)
{
    XUndoStack stack;
    stack.Initialize(0);
    EXPECT_FALSE(stack.IsUndoable());
    EXPECT_FALSE(stack.IsRedoable());
    EXPECT_FALSE(stack.NeedToSaveCurrentState());
    EXPECT_EQ(Text(stack.GetUndoName()), "Undo");
    EXPECT_EQ(Text(stack.GetRedoName()), "Redo");
    EXPECT_EQ(stack.GetPastUndoHandle(), nullptr);
    EXPECT_EQ(stack.GetRedoHandle(), nullptr);
    // Marking the top with nothing on the stack must leave the index at -1 and add no entry.
    stack.SetTopOfStack();
    EXPECT_EQ(stack.GetUndoIndex(), -1);
    EXPECT_EQ(stack.GetCount(), 0);
}

TEST(XUndoStack, UndoRedoSeriesRestoresStatesInOrder)
{
    XUndoStack stack;
    Snapshot(stack, "A", "Undo 1", "Redo 1");
    EXPECT_TRUE(stack.IsUndoable());
    EXPECT_FALSE(stack.IsRedoable());
    EXPECT_TRUE(stack.NeedToSaveCurrentState());
    Snapshot(stack, "B", "Undo 2", "Redo 2");
    EXPECT_EQ(Text(stack.GetUndoName()), "Undo 2");

    // First undo: save the current state C, then restore B.
    ASSERT_TRUE(stack.NeedToSaveCurrentState());
    Snapshot(stack, "C", "Undo", "Redo Last State");
    stack.SetTopOfStack();
    EXPECT_EQ(State(stack.GetPastUndoHandle()), "B");
    EXPECT_EQ(stack.GetRedoIndex(), 1);
    EXPECT_EQ(stack.GetUndoIndex(), 0);
    EXPECT_EQ(Text(stack.GetUndoName()), "Undo 1");
    EXPECT_EQ(Text(stack.GetRedoName()), "Redo 2");
    // C is already on the stack as the top, so further undo steps must not save the current state
    // again.
    EXPECT_FALSE(stack.NeedToSaveCurrentState());

    EXPECT_EQ(State(stack.GetPastUndoHandle()), "A");
    EXPECT_FALSE(stack.IsUndoable());
    EXPECT_EQ(stack.GetPastUndoHandle(), nullptr);

    // Redo returns the entry after the redo index. With A restored that index is 0, so B at 1
    // comes back first, then C at 2.
    EXPECT_EQ(State(stack.GetRedoHandle()), "B");
    XUndoHandleStream* top = stack.GetRedoHandle();
    EXPECT_EQ(State(top), "C");
    ASSERT_TRUE(top->IsTopOfStack());
    // The top only held the state from before the undo series. Redoing it takes it off the stack,
    // leaving A and B, so the caller has to delete it.
    delete top;  // handed over by the stack
    EXPECT_EQ(stack.GetCount(), 2);
    EXPECT_EQ(stack.GetUndoIndex(), 1);
    EXPECT_EQ(stack.GetRedoIndex(), -1);
    EXPECT_EQ(stack.GetRedoHandle(), nullptr);
}

TEST(XUndoStack, ChangeAfterUndoDropsTheRedoChain)
{
    XUndoStack stack;
    Snapshot(stack, "A", "u", "r");
    Snapshot(stack, "B", "u", "r");
    Snapshot(stack, "C", "u", "r");
    stack.SetTopOfStack();
    stack.GetPastUndoHandle();  // B
    stack.GetPastUndoHandle();  // A
    // Both undo steps were taken, so no entry is left to undo and D replaces A, B and C at index
    // 0.
    Snapshot(stack, "D", "u", "r");
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(State(stack[0]), "D");
    EXPECT_EQ(stack.GetUndoIndex(), 0);
    EXPECT_EQ(stack.GetRedoIndex(), -1);

    XUndoStack other;
    Snapshot(other, "A", "u", "r");
    Snapshot(other, "B", "u", "r");
    Snapshot(other, "C", "u", "r");
    other.SetTopOfStack();
    other.GetPastUndoHandle();  // B, after one undo only
    // After one undo A is still undoable and stays at 0; B and C are dropped and E takes index 1.
    Snapshot(other, "E", "u", "r");
    ASSERT_EQ(other.GetCount(), 2);
    EXPECT_EQ(State(other[0]), "A");
    EXPECT_EQ(State(other[1]), "E");
    EXPECT_EQ(other.GetUndoIndex(), 1);
}

TEST(XUndoStack, NamesAndDragTexts)
{
    XUndoHandleStream s;
    EXPECT_EQ(Text(s.GetUndoName()), "Undo");
    EXPECT_EQ(Text(s.GetRedoName()), "Redo");
    CFStringRef name = CFStringCreateWithCString(nullptr, "Undo Gate", kCFStringEncodingUTF8);
    s.SetUndoName(name);
    // A null name is ignored and keeps the earlier one.
    s.SetUndoName(nullptr);
    EXPECT_EQ(Text(s.GetUndoName()), "Undo Gate");
    CFRelease(name);

    struct { UInt32 kind; const char* undo; const char* redo; } cases[] = {
        {1, "Undo Drag Formula", "Redo Drag Formula"},
        {8, "Undo Drag Sample Group", "Redo Drag Sample Group"},
        {12, "Undo Drag Item", "Redo Drag Item"},
        {13, "Undo Drag Overlay", "Redo Drag Overlay"},
        {0, "Undo Drag Item", "Redo Drag Item"},
    };
    for (auto c : cases) {
        CFStringRef u = GetDragFlavorUndoName(c.kind);
        CFStringRef r = GetDragFlavorRedoName(c.kind);
        EXPECT_EQ(Text(u), c.undo);
        EXPECT_EQ(Text(r), c.redo);
        // The drag name functions hand over a reference that the caller must release.
        CFRelease(u);
        CFRelease(r);
    }
}
