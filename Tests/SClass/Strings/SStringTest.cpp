// SString storage, growth, building, views and copies.
#include "SClass/Strings/SString.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The memory manager sets itself up on first use; do that before counting.
void WarmUpMemoryManager()
{
    // A hundred characters do not fit the small starting buffer, so this forces an allocation, and
    // the string is freed again at once. Without it, memory the manager takes for itself would
    // turn up as a difference in tests that compare totals.
    SString warm(std::string(100, 'w').c_str());
}

// Makes every allocation beyond the current live total fail while alive.
class AllocationLimit {
public:
    // The limit is set from the total at this moment, so memory freed later while the object lives
    // can be used again. An extra of 0 refuses the next net growth.
    explicit AllocationLimit(SInt64 extraBytes) { SetAllocationLimitForTesting(PlatformAllocatedBytes() + extraBytes); }
    // Lifting the limit in the destructor keeps it from reaching later tests, even when an
    // exception leaves the scope. Limits do not nest: the inner one would lift the outer one as
    // well.
    ~AllocationLimit() { SetAllocationLimitForTesting(-1); }
};

TEST(SStringStorage, NewStringIsEmptyWithEighteenByteBuffer)
{
    SString s;
    EXPECT_EQ(s.Length(), 0);
    // Room for 16 characters plus two bytes: the Pascal length byte in front of the text and the
    // terminator behind it.
    EXPECT_EQ(s.GetCurPtrSize(), 18);
    EXPECT_STREQ(static_cast<const char*>(s), "");
    EXPECT_TRUE(s.IsChanged());
}

TEST(SStringStorage, GrowthRuleSixteenWhileSmallThenAFifth)
{
    SString s;
    // Sixteen characters fill the first buffer exactly, 16 + 2 = 18, so no growth happens yet.
    for (int i = 0; i < 16; ++i) s.Append('x');
    EXPECT_EQ(s.GetCurPtrSize(), 18);
    s.Append('x');   // 17 characters need 17 + 16 + 2
    EXPECT_EQ(s.GetCurPtrSize(), 35);

    SString big;
    big.SetLength(98);   // exact sizing: 98 + 2
    EXPECT_EQ(big.GetCurPtrSize(), 100);
    // The extra room is a fifth of the old buffer size, not of the new length: 99 + 20 + 2 = 121.
    big.Append('y');     // 99 + 100 / 5 + 2
    EXPECT_EQ(big.GetCurPtrSize(), 121);
    EXPECT_EQ(big.Length(), 99);
}

TEST(SStringStorage, AssignSizesExactlyAndNeverShrinks)
{
    SString s;
    s.Assign(std::string(100, 'a').c_str());
    // Assign adds no spare room: 100 characters and the two extra bytes. The short text below
    // keeps this block.
    EXPECT_EQ(s.GetCurPtrSize(), 102);
    s.Assign("short");
    EXPECT_EQ(s.GetCurPtrSize(), 102);
    EXPECT_EQ(Str(s), "short");
}

TEST(SStringStorage, FixedBufferKindsMoveToTheHeapAndBack)
{
    // This must come before the total is read, or the manager's own set-up would be counted in the
    // comparisons below.
    WarmUpMemoryManager();
    SInt64 before = PlatformAllocatedBytes();
    {
        SStringSt st;
        // The inline buffer holds 255 characters, the length byte and the terminator.
        EXPECT_EQ(st.GetCurPtrSize(), 257);
        st.Assign(std::string(255, 'a').c_str());
        EXPECT_EQ(st.GetCurPtrSize(), 257);   // 255 characters still fit inline
        EXPECT_EQ(PlatformAllocatedBytes(), before);

        // 255 + 45 characters exceed the inline room, so the whole text moves to a heap block.
        st.Append(std::string(45, 'b').c_str());
        EXPECT_EQ(st.Length(), 300);
        EXPECT_GT(st.GetCurPtrSize(), 257);
        EXPECT_GT(PlatformAllocatedBytes(), before);
        SInt32 heapSize = st.GetCurPtrSize();
        st.Clear(0);
        EXPECT_EQ(st.GetCurPtrSize(), heapSize);   // Clear never shrinks

        // A Toolbox fill with shrinking brings a short text back inline.
        unsigned char* p = st.RPStr();
        // A Toolbox style fill writes the length byte first and the characters after it. The
        // string learns of the new length when SetPLength reads that byte.
        p[0] = 3;
        std::memcpy(p + 1, "abc", 3);
        // Passing true allows shrinking: three characters fit inline, so the text is copied back
        // and the heap block is freed.
        st.SetPLength(true);
        EXPECT_EQ(Str(st), "abc");
        EXPECT_EQ(st.GetCurPtrSize(), 257);
        EXPECT_EQ(PlatformAllocatedBytes(), before);

        // Forty characters are more than the 32 this kind holds inline, so it starts out on the
        // heap.
        SString32 name("0123456789012345678901234567890123456789");
        EXPECT_EQ(name.Length(), 40);
        EXPECT_GT(name.GetCurPtrSize(), 34);
        name.Clear(100);   // does not fit: a fresh block of exactly 102 bytes
        EXPECT_EQ(name.GetCurPtrSize(), 102);
    }
    // The strings died at the end of the inner block, so heap memory they still held must be back
    // by now.
    EXPECT_EQ(PlatformAllocatedBytes(), before);
}

TEST(SStringStorage, DestroyingAFixedKindThroughTheBaseFreesOnlyTheHeap)
{
    WarmUpMemoryManager();
    SInt64 before = PlatformAllocatedBytes();
    SString* inlineOne = new SStringSt("abc");
    // The delete goes through a base pointer, so the destructor must find out whether the text is
    // inline. The inline buffer is part of the object and must not be freed by itself.
    delete inlineOne;
    // A hundred characters do not fit inline, so here there is a separate block that must be freed
    // along with the object.
    SString* heapOne = new SString32(std::string(100, 'z').c_str());
    delete heapOne;
    EXPECT_EQ(PlatformAllocatedBytes(), before);
}

TEST(SStringStorage, CopiesAreIndependentAndKeepNulBytes)
{
    // The length has to be given, because counting up to the first NUL would stop after "a". The
    // three copies go to the same kind, to a fixed kind, and back through assignment.
    SString a("a\0b\0c", 5);
    SString b(a);
    SStringSt c(a);
    SString d;
    d = c;
    EXPECT_EQ(Str(b), std::string("a\0b\0c", 5));
    EXPECT_EQ(Str(c), std::string("a\0b\0c", 5));
    EXPECT_EQ(Str(d), std::string("a\0b\0c", 5));
    // If the copy shared its buffer with the source, this would change a as well.
    b.Append('!');
    EXPECT_EQ(a.Length(), 5);
    a = a;   // self-assignment keeps the text
    EXPECT_EQ(Str(a), std::string("a\0b\0c", 5));
}

TEST(SStringStorage, AssigningAPartOfItsOwnTextTakesThoseBytesAtEveryLength)
{
    // Every length of each way a text is copied in, from before, at and
    // after the start of the string's own buffer, and from elsewhere with
    // the hash and change flag reset.
    const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Offset and length reach 28 at most, so the part taken stays inside the 36 characters of the
    // source.
    for (SInt32 n = 0; n <= 20; ++n) {
        for (SInt32 from = 0; from <= 8; ++from) {
            SStringSt s(source.c_str());
            // Source and target overlap in the same buffer. From 3 with length 5 must give
            // "34567", so the bytes have to be moved in a way that allows overlap, and the
            // terminator may be written after the move alone.
            s.Assign(s.Data() + from, n);
            EXPECT_EQ(Str(s), source.substr(static_cast<size_t>(from), static_cast<size_t>(n))) << n << " " << from;
            EXPECT_EQ(std::strlen(s.Data()), static_cast<size_t>(n));
        }
        SString plain("old text that is long enough");
        (void)plain.HashValue();
        // The hash was asked for just above, so a value remembered from the old text would show up
        // in the comparison below.
        plain.SetChanged(false);
        plain.Assign(source.c_str() + 3, n);
        EXPECT_EQ(Str(plain), source.substr(3, static_cast<size_t>(n)));
        EXPECT_TRUE(plain.IsChanged());
        // A newly built string with the same text gives the reference hash.
        EXPECT_EQ(plain.HashValue(), SString(source.c_str() + 3, n).HashValue()) << n;
    }
}

TEST(SStringStorage, ConstructorsAndPascalAndHandleSources)
{
    // The first byte is the length, 3, and the unsigned type selects the Pascal constructor.
    const unsigned char pstr[] = "\x03xyz";
    EXPECT_EQ(Str(SString(pstr)), "xyz");
    EXPECT_EQ(Str(SString('q')), "q");
    // The casts pick the number constructors, which write the value as decimal text.
    EXPECT_EQ(Str(SString(static_cast<short>(-12))), "-12");
    EXPECT_EQ(Str(SString(static_cast<SInt32>(123456))), "123456");
    EXPECT_EQ(Str(SString("abcdef", 3)), "abc");

    Handle h = NewHandle(4);
    std::memcpy(*h, "h\0nd", 4);
    // The handle's size gives the length, so the NUL in the middle is an ordinary character.
    EXPECT_EQ(Str(SString(h)), std::string("h\0nd", 4));
    SetHandleSize(h, 0);
    SString fromEmpty("old");
    // A handle of size zero has no bytes to copy, but the old text must still go.
    fromEmpty.Assign(h);
    EXPECT_EQ(fromEmpty.Length(), 0);
    // The strings made their own copies, and the handle still belongs to the caller.
    DisposeHandle(h);

    SString s("old");
    // A null source empties the string, even with a length of 5 beside it. The casts choose the
    // overload, since a bare null would be ambiguous.
    s.Assign(static_cast<const char*>(nullptr), 5);
    EXPECT_EQ(s.Length(), 0);
    s.Assign("old");
    s.Assign(static_cast<const unsigned char*>(nullptr));
    EXPECT_EQ(s.Length(), 0);
    s.Assign("old");
    s.Assign(static_cast<char**>(nullptr));
    EXPECT_EQ(s.Length(), 0);
}

TEST(SStringStorage, StringListEntryAbsentGivesEmpty)
{
    // Two shorts select the string list form, with the list first and the entry second. A missing
    // entry gives an empty string and no error.
    SString s(static_cast<short>(31999), static_cast<short>(1));
    EXPECT_EQ(s.Length(), 0);
    s.Assign("x");
    // A missing entry also replaces the old text, so "x" must not survive.
    s.Assign(static_cast<short>(31999), static_cast<short>(2));
    EXPECT_EQ(s.Length(), 0);
}

TEST(SStringBuilding, NumbersAsText)
{
    struct Case {
        // Lambdas without captures turn into plain function pointers, so each case can build its
        // own string when it is run.
        SString (*make)();
        const char* expected;
    };
    // A second number is the least width, filled with zeros on the left. The sign counts as a
    // character and the zeros go before it, so -5 in width 4 becomes "00-5". A longer number is
    // not cut: 12345 in width 3 stays whole.
    const Case cases[] = {
        {[] { SString s; s.Assign(0u); return s; }, "0"},
        {[] { SString s; s.Assign(4294967295u); return s; }, "4294967295"},
        {[] { SString s; s.Assign(static_cast<SInt32>(-2147483647 - 1)); return s; }, "-2147483648"},
        {[] { SString s; s.Assign(7, 3); return s; }, "007"},
        {[] { SString s; s.Assign(-5, 4); return s; }, "00-5"},
        {[] { SString s; s.Assign(12345, 3); return s; }, "12345"},
        {[] { SString s; s.Assign(1, 20); return s; }, "00000000000000000001"},
        {[] { SString s("n="); s.Append(static_cast<SInt32>(-42)); return s; }, "n=-42"},
        {[] { SString s("u="); s.Append(3000000000u); return s; }, "u=3000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(Str(c.make()), c.expected);
}

TEST(SStringBuilding, FloatingPointUsesGivenOrDefaultFigures)
{
    SString s;
    s.Assign(1234.5678, 4);
    // The second argument counts significant figures, not decimals: four figures of 1234.5678
    // round to 1235.
    EXPECT_EQ(Str(s), "1235");
    s.Assign(0.123456f, 2);
    EXPECT_EQ(Str(s), "0.12");
    // This setting is shared by the strings of the program and is used when a call asks for 0
    // figures.
    SString::fFloatingPointSigFigs = 4;
    s.Assign(0.123456, 0);
    EXPECT_EQ(Str(s), "0.1235");
    s.Assign("x=");
    s.Append(0.123456f, 0);
    EXPECT_EQ(Str(s), "x=0.1235");
    // Set back to 0, or later tests would format with four figures.
    SString::fFloatingPointSigFigs = 0;
}

TEST(SStringBuilding, TruncateDeleteSubstringInsert)
{
    struct TruncateCase { const char* text; SInt32 index; const char* expected; };
    // A negative index counts from the end: -3 on five characters keeps 5 - 3 = 2. Going past the
    // start empties the text, and an index past the end leaves it alone.
    for (const TruncateCase& c : {TruncateCase{"abcde", -3, "ab"}, TruncateCase{"abcde", -10, ""},
                                  TruncateCase{"abc", 7, "abc"}, TruncateCase{"abcde", 2, "ab"},
                                  TruncateCase{"abcde", 0, ""}}) {
        SString s(c.text);
        s.Truncate(c.index);
        EXPECT_EQ(Str(s), c.expected) << c.text << " " << c.index;
    }

    struct DeleteCase { SInt32 index, n; const char* expected; };
    // A count of -1 deletes to the end, and a count that is too large is cut there. A start before
    // the text or at its length deletes nothing.
    for (const DeleteCase& c : {DeleteCase{1, -1, "a"}, DeleteCase{5, 1, "abcde"}, DeleteCase{-1, 2, "abcde"},
                                DeleteCase{1, 2, "ade"}, DeleteCase{3, 99, "abc"}, DeleteCase{2, 0, "abcde"}}) {
        SString s("abcde");
        s.Delete(c.index, c.n);
        EXPECT_EQ(Str(s), c.expected) << c.index << "," << c.n;
    }

    struct SubCase { SInt32 index, n; const char* expected; };
    // Here -1 takes the rest of the text, while -2 takes nothing. A start outside the text also
    // gives an empty result, and "junk" must be gone in each of these cases.
    for (const SubCase& c : {SubCase{1, -1, "bc"}, SubCase{3, 2, ""}, SubCase{0, 2, "ab"}, SubCase{1, 99, "bc"},
                             SubCase{-1, 1, ""}, SubCase{0, -2, ""}}) {
        SString s("abc");
        SString out("junk");
        s.Substring(out, c.index, c.n);
        EXPECT_EQ(Str(out), c.expected) << c.index << "," << c.n;
    }
    SString self("abcdef");
    // Target and source are the same object, so the part must not be lost when the target is
    // overwritten.
    self.Substring(self, 2, 3);
    EXPECT_EQ(Str(self), "cde");

    SString s("ace");
    // Insert returns the string, so calls can be chained, and later positions count the earlier
    // insertions: "abce", "abcde", then position 5 is the end and appends. The empty text and the
    // position -1 change nothing.
    s.Insert(1, "b").Insert(3, "d").Insert(5, "f").Insert(0, "").Insert(-1, "z");
    EXPECT_EQ(Str(s), "abcdef");
}

TEST(SStringBuilding, AppendingFromTheStringItselfSurvivesGrowth)
{
    SString s("0123456789abcdef");   // 16 characters fill the first buffer
    // The buffer is full, so this append has to grow while its source is the old buffer. Freeing
    // that one before the copy would read released memory.
    s.Append(s);
    EXPECT_EQ(Str(s), "0123456789abcdef0123456789abcdef");
    s.Append(s.Data() + 30, 2);
    EXPECT_EQ(Str(s), "0123456789abcdef0123456789abcdefef");
    SString t("xyz");
    // The tail "yz" has to move three places to make room, and it is part of the text being
    // inserted. Copying after the move without allowing for that would insert the wrong bytes.
    t.Insert(1, static_cast<const char*>(t));
    EXPECT_EQ(Str(t), "xxyzyz");
}

TEST(SStringBuilding, ChangesMarkTheStringChanged)
{
    SString s("abc");
    // The flag starts out set on a new string, so it must be cleared before a change can be seen.
    s.SetChanged(false);
    s.Clear(0);
    EXPECT_TRUE(s.IsChanged());
    s.SetChanged(false);
    s.Clear(0);   // already empty: no change
    EXPECT_FALSE(s.IsChanged());
    s.Append("x");
    EXPECT_TRUE(s.IsChanged());
    s.SetChanged(false);
    *s[0] = 'y';
    // Writing through the index operator goes past the string's own methods and must still count
    // as a change.
    EXPECT_TRUE(s.IsChanged());
    EXPECT_EQ(Str(s), "y");
}

TEST(SStringViews, PascalAndCViews)
{
    SString s(std::string(300, 'p').c_str());
    unsigned char* p = s.PStr();
    // One byte cannot hold more than 255, so the Pascal view shows the first 255 characters while
    // the real length stays 300.
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(s.Length(), 300);

    SString c("ab");
    EXPECT_STREQ(static_cast<const char*>(c), "ab");
    EXPECT_EQ(*c[1], 'b');
    EXPECT_EQ(*c[5], '\0');   // past the end: the terminator
    const SString& cc = c;
    // On a constant string, too, positions at and past the length give the same result.
    EXPECT_EQ(cc[2], cc[7]);

    SString filled;
    // The fill happens behind the string's back: RCStr provides room for 40 characters, and
    // SetCLength then takes the length from the terminator that strcpy wrote.
    char* buf = filled.RCStr(40);
    std::strcpy(buf, "filled by C");
    filled.SetCLength();
    EXPECT_EQ(Str(filled), "filled by C");

    // A C fill that uses its whole room is valid.
    SString exact;
    // The buffer size less the length byte and the terminator, so 16 for a new string.
    SInt32 room = exact.GetCurPtrSize() - 2;
    char* e = exact.RCStr(room);
    std::memset(e, 'e', static_cast<size_t>(room));
    // The terminator goes into the last byte of the buffer. SetCLength must accept it there and
    // not take the buffer for overrun.
    e[room] = 0;
    exact.SetCLength();
    EXPECT_EQ(exact.Length(), room);

    SString pas;
    unsigned char* r = pas.RPStr();
    // A Pascal fill may write up to 255 characters, so the room must cover them with the length
    // byte and the terminator, however short the text is now.
    EXPECT_GE(pas.GetCurPtrSize(), 257);
    r[0] = 4;
    std::memcpy(r + 1, "pasc", 4);
    pas.SetPLength();
    EXPECT_EQ(Str(pas), "pasc");
}

TEST(SStringViews, ZeroFillsTheWholeBuffer)
{
    SString s("abcdef");
    s.Zero(40);
    EXPECT_EQ(s.Length(), 0);
    // The buffer begins one byte before the text, at the Pascal length byte, so the loop covers
    // the whole block from there.
    const char* d = s.Data() - 1;
    for (SInt32 i = 0; i < s.GetCurPtrSize(); ++i) ASSERT_EQ(d[i], 0);
}

TEST(SStringCopies, CopyOutForms)
{
    SString s("abcde");
    char dst[16];
    // The filler shows which bytes a copy touched.
    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(s.CopyTo(dst, 2, -1), 3);
    // This form copies bare characters: the filler right after "cde" is intact, so no terminator
    // was written.
    EXPECT_EQ(std::string(dst, 4), "cde#");
    EXPECT_EQ(s.CopyTo(dst, -1, 2), 0);
    // With nothing to copy, the first byte is still set to zero, so the old "cde" does not show.
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(s.CopyToCStr(dst, 1, 2), 2);
    // Unlike the form above, this one ends the text with a terminator, here over the old "e".
    EXPECT_STREQ(dst, "bc");
    EXPECT_EQ(s.CopyToCStr(dst, 9, 2), 0);
    EXPECT_STREQ(dst, "");

    Str255 p;
    SString longText(std::string(300, 'L').c_str());
    // From position 10 there are 290 characters left, cut to the 255 a Pascal string can hold.
    EXPECT_EQ(longText.CopyTo(p, 10, -1), 255);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(s.CopyTo(p, -3, 2), 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(s.CopyTo(p, 1, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p) + 1, 3), "bcd");

    char* block = nullptr;
    // The pointer comes in as null and receives a new block. It belongs to the caller, who gives
    // it back through the memory manager.
    EXPECT_EQ(s.CopyToPtr(block, 1, -1), 4);
    EXPECT_STREQ(block, "bcde");
    SMemoryManager::MyDisposePtr(block);

    char** h = nullptr;
    EXPECT_EQ(s.CopyToHandle(h, 0, 2), 2);
    // A handle knows its own size, so it holds the characters without a terminator.
    EXPECT_EQ(GetHandleSize(h), 2);
    EXPECT_EQ(std::string(*h, 2), "ab");
    // The result is the new total size, not the number of characters added: 2 + 2 = 4.
    EXPECT_EQ(s.AppendToHandle(h, 3, -1), 4);
    EXPECT_EQ(std::string(*h, 4), "abde");
    // A start before the text or at its length adds nothing, and the unchanged size of 4 comes
    // back.
    EXPECT_EQ(s.AppendToHandle(h, -1, 2), 4);
    EXPECT_EQ(s.AppendToHandle(h, 5, 2), 4);
    SMemoryManager::MyDisposeHandle(h);
    char** none = nullptr;
    // Appending needs an existing handle. A null one gives -1, where CopyToHandle would create it.
    EXPECT_EQ(s.AppendToHandle(none, 0, 2), -1);

    char** empty = nullptr;
    // A bad start still creates a handle, of size zero, which the caller has to dispose of.
    EXPECT_EQ(s.CopyToHandle(empty, -1, 2), 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    SMemoryManager::MyDisposeHandle(empty);
}

TEST(SStringMemory, RefusedGrowthThrowsAndKeepsTheText)
{
    WarmUpMemoryManager();
    SString s("keep me");
    SStringSt st("inline text");
    {
        // The 64 spare bytes are far too few for the requests below, so each of them fails when it
        // asks for a larger block.
        AllocationLimit limit(64);
        try {
            s.Append(std::string(5000, 'x').c_str());
            FAIL() << "growth beyond the limit must throw";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), memFullErr);
        }
        EXPECT_EQ(Str(s), "keep me");

        EXPECT_THROW(st.Append(std::string(5000, 'y').c_str()), LException);
        // The move from the inline buffer to the heap has to get its block first and switch over
        // afterwards, or the text would be lost here.
        EXPECT_EQ(Str(st), "inline text");

        EXPECT_THROW(s.Assign(std::string(5000, 'z').c_str()), LException);
        // Assign is about to replace the text, but it may not drop the old one until the new room
        // is there.
        EXPECT_EQ(Str(s), "keep me");

        EXPECT_THROW(s.SetLength(100000), LException);
        EXPECT_EQ(Str(s), "keep me");
    }
    // With the limit gone the same string must still work, so the failure left its length and
    // buffer consistent.
    s.Append('!');
    EXPECT_EQ(Str(s), "keep me!");
}

// Plain empty strings share one buffer until they need room. Every way of
// changing or filling one must leave it exactly as an empty string with a
// block of its own would be (text, change flag, room taken), and never show
// in any other empty string.
TEST(SStringEmptyShared, EveryChangeActsAsOnAStringWithItsOwnBlock)
{
    struct Case {
        const char* name;
        std::function<void(SString&)> change;
    };
    // No results are listed here. Each change is run on a string with its own block and on the
    // sharing ones, and the outcomes are compared.
    const Case cases[] = {
        {"Append text", [](SString& s) { s.Append("abc"); }},
        {"Append char", [](SString& s) { s.Append('x'); }},
        {"Append number", [](SString& s) { s.Append(static_cast<SInt32>(-42)); }},
        {"Append long text", [](SString& s) { s.Append(std::string(40, 'L').c_str()); }},
        {"Append nothing", [](SString& s) { s.Append("", 0); }},
        {"Append another empty", [](SString& s) { s.Append(SString()); }},
        {"Insert", [](SString& s) { s.Insert(0, "ins"); }},
        {"Assign text", [](SString& s) { s.Assign("xyz"); }},
        {"Assign char", [](SString& s) { s.Assign('c'); }},
        {"Assign number", [](SString& s) { s.Assign(static_cast<SInt32>(7), 4); }},
        {"Assign empty", [](SString& s) { s.Assign(""); }},
        {"Assign another empty", [](SString& s) { s = SString(); }},
        {"Assign null", [](SString& s) { s.Assign(static_cast<const char*>(nullptr)); }},
        {"Replace range", [](SString& s) { s.Replace(0, 0, "rep"); }},
        {"Replace char", [](SString& s) { s.Replace('a', 'b'); }},
        {"Pad", [](SString& s) { s.Pad(3, '-'); }},
        {"Clear", [](SString& s) { s.Clear(0); }},
        {"Clear with room", [](SString& s) { s.Clear(40); }},
        {"Truncate", [](SString& s) { s.Truncate(0, 'q'); }},
        {"Truncate from the end", [](SString& s) { s.Truncate(-1); }},
        {"Delete", [](SString& s) { s.Delete(0, 1); }},
        {"Trim", [](SString& s) { s.Trim(); }},
        {"ToUpper", [](SString& s) { s.ToUpper(); }},
        {"ToLower", [](SString& s) { s.ToLower(); }},
        {"ReserveExtra", [](SString& s) { s.ReserveExtra(5); }},
        {"SetLength", [](SString& s) { s.SetLength(0); }},
        {"Zero", [](SString& s) { s.Zero(0); }},
        {"C fill through the writable view",
         [](SString& s) {
             // Taking a writable pointer must already give the string its own block, since the
             // write that follows cannot be noticed.
             char* p = s;
             // Sixteen characters and the terminator fill the 18 byte buffer to its end, with the
             // length byte in front.
             std::memcpy(p, "sixteen chars ok", 17);
             s.SetCLength();
         }},
        {"C fill of asked room",
         [](SString& s) {
             std::strcpy(s.RCStr(5), "12345");
             s.SetCLength();
         }},
        {"Pascal fill",
         [](SString& s) {
             unsigned char* p = s.RPStr();
             p[0] = 2;
             p[1] = 'p';
             p[2] = 's';
             s.SetPLength();
         }},
        {"Write through operator[]",
         [](SString& s) {
             // The length has to be 1 first, because on an empty string index 0 is the terminator.
             s.SetLength(1);
             *s[0] = 'w';
         }},
        {"Writable terminator from operator[]", [](SString& s) { *s[5] = 0; }},
        {"Substring into", [](SString& s) { SString("whole").Substring(s, 1, 2); }},
        {"Stream in nothing",
         [](SString& s) {
             LHandleStream in;
             s.StreamUncompressedFrom(in, 0);
         }},
        {"Copy from an empty stream",
         [](SString& s) {
             LHandleStream in;
             EXPECT_EQ(s.CopyFrom(in), 0);
         }},
    };

    // An empty string as every plain string used to start: a block of 18.
    auto ownBlock = [] {
        // The text forces a block, and Clear keeps it, which leaves an empty string that does not
        // share.
        SString s("x");
        s.Clear(0);
        return s;
    };
    const SString emptySource;
    // Different ways to arrive at an empty string, each of which should end up on the shared
    // buffer.
    const std::function<SString()> starts[] = {
        [] { return SString(); },
        [&] { return SString(emptySource); },
        [] { SString s; s.Clear(0); return s; },
        [] { SString s; s = kBlank; return s; },
    };
    const char* startNames[] = {"new", "copy of empty", "cleared", "assigned blank"};

    for (const Case& c : cases) {
        // Built anew for each case, because the change alters it.
        SString expected = ownBlock();
        // The flag starts set, so without clearing it here and on s below, a missing mark would go
        // unnoticed.
        expected.SetChanged(false);
        c.change(expected);
        for (size_t k = 0; k < std::size(starts); ++k) {
            SCOPED_TRACE(std::string(c.name) + " on " + startNames[k]);
            // Created before the change, so it is on the shared buffer when the change happens.
            const SString bystander;
            SString s = starts[k]();
            // A sharing string reports the same 18 bytes as one with its own block, although it
            // has allocated nothing.
            EXPECT_EQ(s.GetCurPtrSize(), 18);
            s.SetChanged(false);
            c.change(s);
            EXPECT_EQ(Str(s), Str(expected));
            EXPECT_STREQ(s.Data(), expected.Data());
            EXPECT_EQ(s.IsChanged(), expected.IsChanged());
            EXPECT_EQ(s.GetCurPtrSize(), expected.GetCurPtrSize());
            // Hashes are compared as well, so a value remembered for the empty text must not
            // outlive the change.
            EXPECT_EQ(s.HashValue(), expected.HashValue());
            EXPECT_EQ(s.UpperCaseHashValue(), expected.UpperCaseHashValue());

            // No other empty string saw any of it, Pascal length byte included.
            for (const SString* other : {&bystander, &emptySource}) {
                EXPECT_EQ(other->Length(), 0);
                // The byte before the text is the Pascal length. A Pascal fill writes there, so a
                // stray write to the shared buffer could show here while the text still looks
                // empty.
                EXPECT_EQ(other->Data()[-1], 0);
                EXPECT_EQ(other->Data()[0], 0);
                EXPECT_EQ(other->PStr()[0], 0);
            }
            // An empty string made after the change must find the shared buffer clean as well.
            const SString fresh;
            EXPECT_EQ(fresh.Data()[-1], 0);
            EXPECT_EQ(fresh.Data()[0], 0);
        }
    }
}

TEST(SStringEmptyShared, EmptyStringsTakeNoMemoryUntilTheyNeedRoom)
{
    WarmUpMemoryManager();
    SInt64 before = PlatformAllocatedBytes();
    {
        SString a;
        // Copying, clearing and assigning empty strings must all stay on the shared buffer, which
        // the total below confirms.
        SString b(a);
        b.Clear(0);
        b = a;
        // The comparison string keeps its buffer inline, so it adds nothing to the total.
        EXPECT_EQ(a.HashValue(), SStringSt("").HashValue());
        EXPECT_EQ(a.UpperCaseHashValue(), SStringSt("").UpperCaseHashValue());
        // Shrinking, or taking the length of a view nobody filled, keeps
        // it empty and without a block.
        a.ShrinkPtr();
        a.SetCLength();
        a.SetPLength(true);
        EXPECT_EQ(a.Length(), 0);
        EXPECT_EQ(PlatformAllocatedBytes(), before);

        // Refused room for the first character leaves the string empty and
        // usable.
        {
            // With no spare bytes at all, the first character cannot get a block.
            AllocationLimit limit(0);
            EXPECT_THROW(a.Append('x'), LException);
        }
        EXPECT_EQ(a.Length(), 0);
        EXPECT_STREQ(a.Data(), "");
        // The limit has been lifted, so the string can now take its own block.
        a.Append('y');
        EXPECT_EQ(Str(a), "y");
        // b shared the empty buffer with a, and the text given to a must not appear in it.
        EXPECT_STREQ(b.Data(), "");
    }
    EXPECT_EQ(PlatformAllocatedBytes(), before);
}

TEST(SStringBlank, IsEmpty)
{
    EXPECT_EQ(kBlank.Length(), 0);
    EXPECT_STREQ(static_cast<const char*>(kBlank), "");
}

}  // namespace

// Texts are handed on as C strings (titles, attributes, file names): what a
// copy or a cut leaves behind must never show after the characters.
TEST(SStringTerminator, DataEndsAtTheLengthAfterCopiesAndCuts)
{
    SString longer("3SC-H and more");
    SString cut(longer);
    // The cut shortens the length and leaves the block as it is, so the terminator has to be
    // written at position 1 or "SC-H and more" would follow.
    cut.Truncate(1);
    EXPECT_STREQ(cut.Data(), "3");
    // The copy must end after one character too, without the old tail from the source's buffer.
    SString copy(cut);
    EXPECT_STREQ(copy.Data(), "3");
    // The source goes on after the two bytes taken, so the terminator cannot come from it and must
    // be added.
    SString fromBytes("abcdef", 2);
    EXPECT_STREQ(fromBytes.Data(), "ab");
}
