// SString storage, construction, assignment, building, views and copies.
#include "SClass/Strings/SString.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <cstring>

namespace {

// Buffer sizes count two bytes besides the text: the Pascal length byte at fString[0] and the
// terminator. The text starts at fCStr, which is fString + 1, so a buffer of 32 bytes holds 30
// characters.
constexpr SInt32 kMinBufferSize = SString::kFirstBlockSize;

// Buffers are pointer blocks of the memory manager, tagged with this file.
char* NewBlock(SInt32 size)
{
    // A refused request comes back as null, so callers have to test the result.
    return SMemoryManager::MyNewPtr(size, __FILE__, __LINE__, kStreamValueUntagged);
}

void FreeBlock(char* p)
{
    // Null is accepted, which lets the destructors run after a buffer has been taken away.
    if (p) SMemoryManager::MyDisposePtr(p, __FILE__, __LINE__, kStreamValueUntagged);
}

// Decimal text of n into buf (at least 12 bytes); returns the count.
SInt32 UnsignedDigits(UInt32 n, char* buf)
{
    char tmp[12];
    SInt32 k = 0;
    // Digits come out lowest first and are reversed below. The loop runs at least once, so 0 gives
    // "0". No terminator is written; callers use the count.
    do {
        tmp[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (SInt32 i = 0; i < k; ++i) buf[i] = tmp[k - 1 - i];
    return k;
}

SInt32 SignedDigits(SInt32 n, char* buf)
{
    if (n < 0) {
        buf[0] = '-';
        // Negating as unsigned keeps the lowest value right: -2147483648 becomes 2147483648, which
        // doesn't fit in SInt32. The longest result is 11 characters, sign included.
        return 1 + UnsignedDigits(0u - static_cast<UInt32>(n), buf + 1);
    }
    return UnsignedDigits(static_cast<UInt32>(n), buf);
}

// Figures for a number given 0 figures: the class-wide setting, else the
// application's preference (its factory value before the preferences exist).
SInt16 DefaultSigFigs(SInt32 sigFigs)
{
    if (sigFigs != 0) return static_cast<SInt16>(sigFigs);
    if (SString::fFloatingPointSigFigs != 0) return static_cast<SInt16>(SString::fFloatingPointSigFigs);
    return PreferencesService::Get().SignificantFigures();
}

bool PointsInto(const char* p, const char* block, SInt32 size)
{
    // The end is exclusive, so a size of 0 matches no pointer.
    return p >= block && p < block + size;
}

}  // namespace

// 0 means not set, and DefaultSigFigs then asks the preferences.
SInt32 SString::fFloatingPointSigFigs = 0;
// The shared buffer of strings without room: a zero length byte and a zero terminator. Since all
// such strings share it, nothing may be written into it.
char SString::sNoRoom[2] = {0, 0};

// A fixed-buffer string: building it takes no memory at start-up.
static SString32 sBlank;
const SString& kBlank = sBlank;

// ---- construction -------------------------------------------------------------------

SString::SString(const SString& other) : SString()
{
    // Copying an empty string takes no memory and leaves this one without room.
    if (other.fLength <= 0) return;
    // While this constructor runs, GetStackPtrSize is SString's own and answers -1, so the copy
    // gets a heap block. The terminator isn't copied; operator char* writes it when the text is
    // handed out.
    InitializeMembers(other.fLength);
    std::memcpy(fCStr, other.fCStr, static_cast<size_t>(other.fLength));
    fLength = other.fLength;
}

SString::SString(const char* text) : SString()
{
    // A length of -1 makes Assign hand over to AssignWithRoom, which measures the text with
    // strlen. Null gives an empty string.
    Assign(text, -1);
}

SString::SString(const char* text, SInt32 n) : SString()
{
    Assign(text, n);
}

SString::SString(const unsigned char* pstr) : SString()
{
    Assign(pstr);
}

SString::SString(char** handle) : SString()
{
    Assign(handle);
}

SString::SString(char c) : SString()
{
    Assign(c);
}

SString::SString(short n) : SString()
{
    Assign(static_cast<SInt32>(n));
}

SString::SString(SInt32 n) : SString()
{
    Assign(n);
}

SString::SString(float x) : SString()
{
    // 0 figures selects the default from DefaultSigFigs.
    Assign(x, 0);
}

SString::SString(short listID, short index) : SString()
{
    AssignIndString(listID, index);
}

SString::~SString()
{
    // The fixed-buffer kinds have already taken their inline buffer away.
    if (fCurPtrSize != 0) FreeBlock(fString);
    fString = nullptr;
}

SStringSt::~SStringSt()
{
    // This runs before ~SString. A heap block is freed here, an inline buffer is not, and the null
    // left in fString gives the base destructor nothing to free a second time.
    if (fString != fBuffer) FreeBlock(fString);
    fString = nullptr;
}

SString32::~SString32()
{
    if (fString != fBuffer) FreeBlock(fString);
    fString = nullptr;
}

// ---- virtual operations ------------------------------------------------------------------

char* SString::GetStackPtr() const
{
    return nullptr;
}

SInt32 SString::GetStackPtrSize() const
{
    // A plain string has no inline buffer. -1 is below every size asked for, so the comparisons
    // made with it choose the heap.
    return -1;
}

// Makes room for length characters and keeps the text. A negative extra asks for spare room, so
// that repeated appends don't reallocate each time; 0 asks for an exact fit. A 100-byte buffer
// asked for 150 characters gets 20 spare, 172 bytes in all. Pointers into the old buffer are
// invalid after a move.
void SString::AllocateStorage(SInt32 length, SInt32 extra)
{
    // A string without room grows as if it held its first block already.
    const SInt32 size = fCurPtrSize != 0 ? fCurPtrSize : kMinBufferSize;
    SInt64 want = size;
    if (size - 2 >= length) {
        // Only a string without room goes on from here, to receive its first block of the least
        // size.
        if (fCurPtrSize != 0) return;
    } else {
        if (extra < 0) extra = size <= 84 ? 16 : size / 5;
        want = static_cast<SInt64>(length) + extra + 2;
        // The sum is held in 64 bits so that it can't wrap. If the spare room pushes it over the
        // limit, the exact size is tried before giving up.
        if (want > INT32_MAX) want = static_cast<SInt64>(length) + 2;
        if (want > INT32_MAX) Throw_(memFullErr);
    }
    char* p = NewBlock(static_cast<SInt32>(want));
    // Refused: the old text stays as it was.
    if (!p) Throw_(memFullErr);
    // The two extra bytes are the length byte and the terminator. A string without room copies the
    // two zeros of its shared buffer.
    std::memcpy(p, fString, static_cast<size_t>(fLength) + 2);
    // Freed only after the copy, and only if it is a heap block of this string; the inline and
    // shared buffers are left alone.
    if (OwnsHeapBlock()) FreeBlock(fString);
    fString = p;
    fCStr = p + 1;
    fCurPtrSize = static_cast<SInt32>(want);
}

// ---- storage ------------------------------------------------------------------------------

void SString::InitializeMembers(SInt32 n)
{
    // Sets up a first buffer, the inline one if it is large enough. The old fString is overwritten
    // without being freed, so the string must not own a heap block when this is called.
    SInt32 need = std::max<SInt32>(kMinBufferSize, n + 2);
    SInt32 inlineSize = GetStackPtrSize();
    if (inlineSize >= need) {
        fString = GetStackPtr();
        fCurPtrSize = inlineSize;
    } else {
        fString = NewBlock(need);
        Assert_(fString);
        fCurPtrSize = need;
    }
    fCStr = fString + 1;
    fLength = 0;
}

void SString::ReserveExtra(SInt32 n)
{
    // With exactly n bytes free the call still goes on to AllocateStorage, which finds enough room
    // and returns. Otherwise it grows with spare room.
    if (fCurPtrSize - fLength - 2 > n) return;
    AllocateStorage(fLength + n, -1);
}

void SString::ShrinkPtr()
{
    if (HasNoRoom() || IsInline()) return;
    // At least 16 bytes are kept, so a text of 10 characters doesn't shrink the block to 12.
    SInt32 target = std::max<SInt32>(fLength + 2, 16);
    SInt32 inlineSize = GetStackPtrSize();
    // A text that fits the inline buffer again moves back there, and its heap block is released.
    if (inlineSize >= target) {
        char* inl = GetStackPtr();
        std::memcpy(inl, fString, static_cast<size_t>(target));
        FreeBlock(fString);
        fString = inl;
        fCStr = inl + 1;
        fCurPtrSize = inlineSize;
    } else if (target < fCurPtrSize) {
        // The recorded size changes only if the resize succeeded, so it keeps matching the real
        // block.
        if (SMemoryManager::MySetPtrSize(fString, target, __FILE__, __LINE__, kStreamValueUntagged) == noErr)
            fCurPtrSize = target;
    }
}

// Empties the string and makes room for n characters. Unlike AllocateStorage it doesn't carry the
// old text into a new buffer. Changed is called only if there was text, so callers that store new
// text call it themselves.
void SString::Clear(SInt32 n)
{
    // Emptying a string without room keeps it so.
    if (n > fCurPtrSize - 2 && (n > 0 || !HasNoRoom()))
        TakeRoom(n);
    if (fLength != 0) {
        fLength = 0;
        Changed();
    }
}

void SString::TakeRoom(SInt32 n)
{
    // Take the new buffer before giving up the old one, so that a refusal
    // leaves the string as it was. Only plain strings go without room.
    SInt32 need = std::max<SInt32>(kMinBufferSize, n + 2);
    // -1 sends a string without room straight to the heap. fLength isn't touched in this method;
    // Clear resets it afterwards.
    SInt32 inlineSize = HasNoRoom() ? -1 : GetStackPtrSize();
    char* p;
    SInt32 size;
    if (inlineSize >= need) {
        p = GetStackPtr();
        size = inlineSize;
    } else {
        p = NewBlock(need);
        if (!p) Throw_(memFullErr);
        size = need;
    }
    if (OwnsHeapBlock()) FreeBlock(fString);
    fString = p;
    fCStr = p + 1;
    fCurPtrSize = size;
}

void SString::SetLength(SInt32 n)
{
    if (n < 0) n = 0;
    AllocateStorage(n, 0);
    // When the string grows, the added characters hold whatever the buffer had, so the caller must
    // fill them.
    fLength = n;
    Changed();
}

void SString::Zero(SInt32 n)
{
    AllocateStorage(n, -1);
    // Clears the whole buffer, spare room, length byte and terminator included, and not just n
    // bytes.
    std::memset(fString, 0, static_cast<size_t>(fCurPtrSize));
    fLength = 0;
    Changed();
}

void SString::Truncate(SInt32 index, char c)
{
    if (index >= fLength) return;
    if (index < 0) {
        // A negative index drops characters from the end: -2 turns "abcdef" into "abcd". Dropping
        // more than there are gives an empty string.
        fLength = std::max<SInt32>(0, fLength + index);
    } else {
        fLength = index;
        if (c != 0 && index >= 1) fCStr[index] = c;
    }
    Changed();
}

// ---- assignment --------------------------------------------------------------------------

SString& SString::Assign(const char* text, SInt32 n)
{
    // Room already (nearly always): the bytes go straight in. A short text
    // is loaded whole before it is stored, so that one inside this buffer
    // stays right, as with memmove.
    if (text && n >= 0 && n <= fCurPtrSize - 2) {
        char* to = fCStr;
        // Two loads of fixed size cover every length in the range by overlapping. For n = 10, head
        // takes bytes 0 to 7 and tail bytes 2 to 9. The 4-byte branch does the same for 4 to 7.
        if (n >= 8 && n <= 16) {
            UInt64 head, tail;
            std::memcpy(&head, text, 8);
            std::memcpy(&tail, text + n - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4 && n < 8) {
            UInt32 head, tail;
            std::memcpy(&head, text, 4);
            std::memcpy(&tail, text + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else if (n > 0 && n < 4) {
            // Three single bytes cover lengths 1 to 3: for n = 3 they are bytes 0, 1 and 2, for n
            // = 2 byte 1 is stored twice, and for n = 1 all three are byte 0.
            const char first = text[0], middle = text[n / 2], last = text[n - 1];
            to[0] = first;
            to[n / 2] = middle;
            to[n - 1] = last;
        } else if (n > 16) {
            std::memmove(to, text, static_cast<size_t>(n));
        }
        fLength = n;
        Changed();
        return *this;
    }
    // Reached for a null text, a negative length or a text that doesn't fit. A string without room
    // has a size of 0 and so comes here even for n = 0.
    return AssignWithRoom(text, n);
}

SString& SString::AssignWithRoom(const char* text, SInt32 n)
{
    if (!text) {
        Clear(0);
        // Clear reports no change for a string that was already empty, so it is reported here.
        Changed();
        return *this;
    }
    if (n < 0) n = static_cast<SInt32>(std::strlen(text));
    // A text inside this buffer stays in place: Clear(n) keeps a buffer
    // that already holds n characters.
    Clear(n);
    if (n > 0) std::memmove(fCStr, text, static_cast<size_t>(n));
    fLength = n;
    Changed();
    return *this;
}

SString& SString::Assign(const SString& other)
{
    if (&other == this) return *this;
    return Assign(other.fCStr, other.fLength);
}

SString& SString::Assign(const unsigned char* pstr)
{
    if (!pstr) return Assign(static_cast<const char*>(nullptr), 0);
    // The length byte is unsigned, so up to 255 characters are taken, zero bytes among them.
    return Assign(reinterpret_cast<const char*>(pstr) + 1, pstr[0]);
}

SString& SString::Assign(char** handle)
{
    // A null handle, a purged one (null master pointer) and an empty one all give an empty string.
    if (!handle || !*handle || GetHandleSize(handle) <= 0)
        return Assign(static_cast<const char*>(nullptr), 0);
    // Assign may allocate memory, which can move an unlocked block while its text is still to be
    // copied.
    StHandleLocker lock(handle);
    return Assign(*handle, GetHandleSize(handle));
}

SString& SString::Assign(char c)
{
    Clear(1);
    fCStr[0] = c;
    fLength = 1;
    Changed();
    return *this;
}

SString& SString::AssignIndString(short listID, short index)
{
    Str255 item;
    // GetIndString yields an empty item if the list or the index doesn't exist, and the string is
    // then empty.
    GetIndString(item, listID, index);
    return Assign(item);
}

SString& SString::Assign(SInt32 n)
{
    // Room for 12 characters covers the longest number, 11 with its sign, so the digits can be
    // written straight into the buffer.
    Clear(12);
    fLength = SignedDigits(n, fCStr);
    Changed();
    return *this;
}

SString& SString::Assign(UInt32 n)
{
    Clear(12);
    fLength = UnsignedDigits(n, fCStr);
    Changed();
    return *this;
}

SString& SString::Assign(SInt32 n, SInt32 width)
{
    Clear(std::max<SInt32>(12, width));
    SInt32 len = SignedDigits(n, fCStr);
    // -42 at width 6 becomes "000-42". The old and new places can overlap, hence memmove. A number
    // longer than the width isn't cut.
    if (len < width) {
        // Zeros go in front of everything, a minus sign included.
        std::memmove(fCStr + (width - len), fCStr, static_cast<size_t>(len));
        std::memset(fCStr, '0', static_cast<size_t>(width - len));
        len = width;
    }
    fLength = len;
    Changed();
    return *this;
}

SString& SString::Assign(float x, SInt32 sigFigs)
{
    Float2NiceString(x, *this, DefaultSigFigs(sigFigs));
    Changed();
    return *this;
}

SString& SString::Assign(double x, SInt32 sigFigs)
{
    Double2NiceString(x, *this, DefaultSigFigs(sigFigs));
    Changed();
    return *this;
}

// ---- appending and inserting -------------------------------------------------------------

SString& SString::Append(const char* text, SInt32 n)
{
    // A negative count adds nothing here; unlike in Assign, it doesn't mean the whole text.
    if (n < 1 || !text) return *this;
    if (fCurPtrSize - 2 < fLength + n) {
        // The text may lie in this very buffer, which growing frees.
        if (PointsInto(text, fString, fCurPtrSize)) {
            // The offset is taken before growing and applied to the new block, which holds the
            // same text at the same place. This is what lets a string be appended to itself.
            SInt64 offset = text - fString;
            AllocateStorage(fLength + n, -1);
            text = fString + offset;
        } else {
            AllocateStorage(fLength + n, -1);
        }
    }
    std::memmove(fCStr + fLength, text, static_cast<size_t>(n));
    fLength += n;
    Changed();
    return *this;
}

SString& SString::Append(const char* text)
{
    if (!text) return *this;
    return Append(text, static_cast<SInt32>(std::strlen(text)));
}

SString& SString::Append(const SString& other)
{
    return Append(other.fCStr, other.fLength);
}

SString& SString::Append(char c)
{
    if (fCurPtrSize - 2 < fLength + 1) AllocateStorage(fLength + 1, -1);
    fCStr[fLength++] = c;
    Changed();
    return *this;
}

SString& SString::Append(SInt32 n)
{
    char buf[12];
    // The digits have no terminator, so the count is passed along.
    return Append(buf, SignedDigits(n, buf));
}

SString& SString::Append(UInt32 n)
{
    char buf[12];
    return Append(buf, UnsignedDigits(n, buf));
}

SString& SString::Append(float x, SInt32 sigFigs)
{
    // The number is formatted in a temporary, because Assign on this string would replace the text
    // to be extended.
    SStringSt t;
    t.Assign(x, sigFigs);
    return Append(t);
}

SString& SString::Append(double x, SInt32 sigFigs)
{
    SStringSt t;
    t.Assign(x, sigFigs);
    return Append(t);
}

SString& SString::Insert(SInt32 index, const char* text)
{
    if (index < 0 || !text || !*text) return *this;
    if (index > fLength) index = fLength;   // callers never ask; insert at the end
    if (PointsInto(text, fString, fCurPtrSize)) {
        // Growing could free the text, and shifting the tail could overwrite it, so a text from
        // this buffer is copied first. The second call gets the copy and doesn't come back here.
        SStringSt copy(text);
        return Insert(index, static_cast<const char*>(copy));
    }
    SInt32 n = static_cast<SInt32>(std::strlen(text));
    if (fCurPtrSize - 2 < fLength + n) AllocateStorage(fLength + n, -1);
    // The tail moves up to open a gap: inserting "cd" at 2 in "abef" moves "ef" to 4, and "cd"
    // then fills 2 and 3.
    std::memmove(fCStr + index + n, fCStr + index, static_cast<size_t>(fLength - index));
    std::memcpy(fCStr + index, text, static_cast<size_t>(n));
    fLength += n;
    Changed();
    return *this;
}

SString& SString::Delete(SInt32 index, SInt32 n)
{
    if (index < 0 || index >= fLength) return *this;
    // A negative or too large count deletes everything from index on. Deleting 3 characters at 2
    // from "abcdef" leaves "abf".
    if (n < 0 || n > fLength - index) n = fLength - index;
    if (n < 1) return *this;
    std::memmove(fCStr + index, fCStr + index + n, static_cast<size_t>(fLength - index - n));
    fLength -= n;
    Changed();
    return *this;
}

void SString::Substring(SString& out, SInt32 index, SInt32 n) const
{
    // Clearing out would destroy the source if they are the same string, so the part is gathered
    // in a temporary first.
    if (&out == this) {
        SStringSt part;
        Substring(part, index, n);
        out.Assign(part);
        return;
    }
    out.Clear(0);
    if (index < 0 || index >= fLength) return;
    // Only -1 means the rest; other negative counts give an empty result, unlike in the copying
    // methods below.
    if (n == -1) n = fLength - index;
    if (n < 0) return;
    out.Append(fCStr + index, std::min(n, fLength - index));
}

// ---- views ----------------------------------------------------------------------------------

SString::operator char const*() const
{
    return Data();
}

// The writable views take a block first: callers may fill the room a
// block of the least size holds.
SString::operator char*()
{
    if (HasNoRoom()) AllocateStorage(0, 0);
    // Assigning and appending don't keep a terminator, so it is written when the text is handed
    // out. A caller that changes the length through this pointer has to call SetCLength.
    fCStr[fLength] = 0;
    return fCStr;
}

char* SString::operator[](int index)
{
    if (HasNoRoom()) AllocateStorage(0, 0);
    // Reported in advance, since the caller writes through the returned pointer after this method
    // has ended.
    Changed();
    if (index > fLength) {
        fCStr[fLength] = 0;
        return fCStr + fLength;
    }
    return fCStr + index;
}

const char* SString::operator[](int index) const
{
    if (index > fLength) return Data() + fLength;
    return fCStr + index;
}

// Callers only read the Pascal view; the shared buffer's length byte is
// already 0.
unsigned char* SString::PStr() const
{
    // The length byte is brought up to date only when this view is asked for, so a view taken
    // earlier goes stale when the string changes. Of 300 characters the Pascal view shows the
    // first 255.
    if (!HasNoRoom()) fString[0] = static_cast<char>(std::min<SInt32>(fLength, 255));
    return reinterpret_cast<unsigned char*>(fString);
}

unsigned char* SString::RPStr()
{
    // Room for 255 characters lets the caller's filler store a Pascal string of any length.
    // SetPLength must follow to take over the length it wrote.
    AllocateStorage(255, 0);
    Changed();
    return PStr();
}

void SString::SetPLength(bool shrink)
{
    if (HasNoRoom()) return;   // nothing was filled: still empty
    // Read as unsigned, so that a length of 200 doesn't turn negative.
    fLength = static_cast<unsigned char>(fString[0]);
    AssertMsg_(fLength + 2 <= fCurPtrSize, "fLength + 2 <= fCurPtrSize");
    if (shrink) ShrinkPtr();
}

char* SString::RCStr(SInt32 n)
{
    if (n < 0) n = 0;
    AllocateStorage(n, 0);
    // A filler that stores n characters without a terminator still leaves a valid C string.
    // fLength keeps its old value until SetCLength is called.
    fCStr[n] = 0;
    Changed();
    return fCStr;
}

void SString::SetCLength()
{
    // Never look past the buffer, even when the filler overran it. A text
    // that fills its room exactly is valid.
    if (HasNoRoom()) {
        Changed();
        return;
    }
    // The search covers every byte from fCStr to the buffer's end. In 32 bytes it looks at 31: a
    // result of 30 is the longest valid text, while 31 means no terminator was found, and the
    // length is cut to 30.
    fLength = static_cast<SInt32>(strnlen(fCStr, static_cast<size_t>(fCurPtrSize - 1)));
    if (fLength + 2 > fCurPtrSize) {
        fLength = fCurPtrSize - 2;
        AssertionFailed("fLength + 2 < fCurPtrSize", __FILE__, __LINE__);
    }
    Changed();
}

// ---- copies out --------------------------------------------------------------------------

namespace {

// The count of characters from index (n < 0: the rest), or -1 for a
// negative index.
SInt32 CountFrom(SInt32 length, SInt32 index, SInt32 n)
{
    if (index < 0) return -1;
    if (index >= length) return 0;
    SInt32 rest = length - index;
    // Comparing n with the rest avoids adding index and n, which could overflow. Length 10, index
    // 7 and n = 5 give 3.
    return (n < 0 || n > rest) ? rest : n;
}

}  // namespace

SInt32 SString::CopyTo(char* dst, SInt32 index, SInt32 n) const
{
    SInt32 count = CountFrom(fLength, index, n);
    if (count < 0) {
        // Only a negative index writes a zero byte here; other copies get no terminator, and the
        // caller relies on the count.
        dst[0] = 0;
        return 0;
    }
    if (count > 0) std::memcpy(dst, fCStr + index, static_cast<size_t>(count));
    return count;
}

SInt32 SString::CopyToCStr(char* dst, SInt32 index, SInt32 n) const
{
    SInt32 count = CopyTo(dst, index, n);
    // dst needs one byte more than the characters copied. The count is never negative, so this
    // write stays within them.
    dst[count] = 0;
    return count;
}

SInt32 SString::CopyTo(unsigned char* pstr, SInt32 index, SInt32 n) const
{
    SInt32 count = CountFrom(fLength, index, n);
    if (count < 0) count = 0;
    // The length byte can't express more than 255, so longer parts are cut; dst needs at most 256
    // bytes.
    count = std::min<SInt32>(count, 255);
    if (count > 0) std::memcpy(pstr + 1, fCStr + index, static_cast<size_t>(count));
    pstr[0] = static_cast<unsigned char>(count);
    return count;
}

SInt32 SString::CopyToPtr(char*& out, SInt32 index, SInt32 n) const
{
    // A negative index counts as nothing to copy, and the caller still receives a block, holding
    // just the zero byte. The block isn't kept here, so disposing of it falls to the caller.
    SInt32 count = std::max<SInt32>(0, CountFrom(fLength, index, n));
    // One zero byte more, so the block is also a C string.
    out = SMemoryManager::MyNewPtrClear(count + 1, __FILE__, __LINE__, kStreamValueUntagged);
    if (!out) Throw_(memFullErr);
    if (count > 0) std::memcpy(out, fCStr + index, static_cast<size_t>(count));
    return count;
}

SInt32 SString::CopyToHandle(char**& out, SInt32 index, SInt32 n) const
{
    SInt32 count = std::max<SInt32>(0, CountFrom(fLength, index, n));
    // The handle gets no terminator; its size alone tells the length, and an empty part gives a
    // handle of size 0.
    out = SMemoryManager::MyNewHandle(count, __FILE__, __LINE__, kStreamValueUntagged);
    if (!out) Throw_(memFullErr);
    if (count > 0) {
        StHandleLocker lock(out);
        std::memcpy(*out, fCStr + index, static_cast<size_t>(count));
    }
    return count;
}

SInt32 SString::AppendToHandle(char**& handle, SInt32 index, SInt32 n) const
{
    // Returns the handle's new size, its old size if there is nothing to add, or -1 for a null
    // handle.
    if (!handle) return -1;
    SInt32 oldSize = GetHandleSize(handle);
    SInt32 count = CountFrom(fLength, index, n);
    if (count <= 0) return oldSize;
    SMemoryManager::MySetHandleSize(handle, oldSize + count, __FILE__, __LINE__, kStreamValueUntagged);
    // The master pointer is read after the resize, because growing can move the block.
    std::memcpy(*handle + oldSize, fCStr + index, static_cast<size_t>(count));
    return oldSize + count;
}
