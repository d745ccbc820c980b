/*
 * Keeps a tree of XML elements in memory: it builds the tree, finds children and attributes,
 * tracks what has been read and writes the tree out as text. Attributes take one of three forms: a
 * packed block filled by SetReadAttributes, a string table that Attributes() makes from the block
 * when they are to be changed, or escaped text gathered by AddAttribute, which ConvertAttributes
 * parses into the table. Finders and getters set read marks as they go, and RecordUnreadElements
 * then lists what stayed unmarked, so a lookup can change state. WriteTo sends its output through
 * a Sink, which passes blocks to a stream or keeps the bytes for the caller. A parent owns its
 * children and deletes them, while element names are shared through SharedXMLName.
 */
#include "SClass/Strings/SXMLElement.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LStream.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MemoryMgmt/SSlabPool.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"


#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <new>
#include <vector>

// ---- constants of the unit ---------------------------------------------------------------

const char* const XMLKey_Prologue = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
const char* const XMLKey_DocType = "!DOCTYPE";
const char* const XMLKeyValue_DocType = "Workspace";
const char* const XMLKeyValue_TabDocType = "Qyntel_Table";
const char* const XML_Boolean_True = "1";
const char* const XML_Boolean_False = "0";
const char* const XML_DefaultValue_Blank = "";
const char* const XML_DefaultValue_Unused = " ";
const char* const XMLTerminator = "";
const char* const SXML_ContentKey = "Content";
const char* const kXMLv0100Value = "1.0";
const char* const kXMLv0200Value = "2.0";
const char* const kXMLv0300Value = "3.0";
const char* const kXMLCurrentValue = "3.0";

// While false, AddAttribute with a default text leaves out an attribute equal to that default, so
// whoever reads the document has to supply the same default.
bool kStreamDefaultValues = false;

const char* const XMLError_BadAmpersand = "Bad quoted character.";
const char* const XMLError_NotXML = "Not an XML document.";
const char* const XMLError_ExtraTextAtEnd = "Extra data after last tag.";
const char* const XMLError_BadElements = "Badly-formatted elements.";
const char* const XMLError_BadContent = "Badly-formatted content.";
const char* const XMLError_BadValue = "Badly-formatted value.";
const char* const XMLError_BadAttribute = "Badly-formatted attribute.";
const char* const XMLError_BadName = "Badly-formatted name.";
const char* const XMLError_ExtraCharacters = "Extra characters before tag start.";
const char* const XMLError_EndOfStream = "Unexpected end of data.";

SAnimationCursor* SXMLElement::streamingWatch = nullptr;
SInt32 SXMLElement::fCurrentLineNumber = 0;

UInt8 GetXMLVersionType(SString version)
{
    if (version.IsEqual(SStringSt(kXMLv0300Value)))
        return 3;
    if (version.IsEqual(SStringSt(kXMLv0200Value)))
        return 2;
    if (version.IsEqual(SStringSt(kXMLv0100Value)))
        return 1;
    // Any other text, an empty one included, gives 4, so a test such as "at least 3" also lets in
    // versions that were not recognized.
    return 4;
}

namespace {

// Compares exact bytes, capitals included, unlike the block's Find and GetFirstElement by a single
// name. The length test first keeps memcmp within both texts.
bool NameIs(const SString& name, const char* text)
{
    size_t n = std::strlen(text);
    return static_cast<size_t>(name.Length()) == n && std::memcmp(name.Data(), text, n) == 0;
}

// The escaped form of one byte, or null when it is written as it is.
inline const char* AttributeEntity(unsigned char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '"': return "&quot;";
    case '>': return "&gt;";
    case '\'': return "&apos;";
    default: return nullptr;
    }
}

// Content does not stand between quotes, so both quote characters stay as they are. The ampersand
// has to be replaced, or a text that spells out an entity would be read back as the character it
// names.
inline const char* ContentEntity(unsigned char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
    }
}

// Copies stretches of plain bytes whole; run is the start of what is not yet copied. For "a<b" the
// loop appends "a" and the entity at i = 1 and sets run to 2, and the last Append adds "b". The
// two strings must be different objects, because out is cleared before in is read.
template <class Entity>
void Escape(const SString& in, SString& out, Entity entity)
{
    out.Clear();
    const char* p = in.Data();
    SInt32 n = in.Length();
    SInt32 run = 0;
    for (SInt32 i = 0; i < n; ++i) {
        if (const char* e = entity(static_cast<unsigned char>(p[i]))) {
            out.Append(p + run, i - run);
            out.Append(e);
            run = i + 1;
        }
    }
    out.Append(p + run, n - run);
}

// A view of an element's read-attribute block, in 32-bit words: the count,
// a mask of the names there (NameBit of each), then four words per
// attribute (offset of its name in the text, name length, value length,
// accessed flag), then the text: each name followed by its value.
class SXMLReadAttributeBlock {
public:
    // Only borrows the words; the element's fReadAttributes owns them. With null words Count gives
    // 0 and Find gives -1, but the row accessors need a real block.
    explicit SXMLReadAttributeBlock(UInt32* words) : fWords(words) {}

    static size_t WordsFor(SInt32 count, size_t textBytes)
    {
        // Text bytes are rounded up to whole words: one attribute with 6 bytes of text needs 2 + 4
        // + 2 = 8 words. ReadAttributesFree computes the size with this same function, so
        // allocation and release agree.
        return 2 + 4 * static_cast<size_t>(count) + (textBytes + 3) / 4;
    }

    SInt32 Count() const { return fWords != nullptr ? static_cast<SInt32>(fWords[0]) : 0; }
    const char* Name(SInt32 i) const { return Text() + fWords[2 + 4 * i]; }
    SInt32 NameLength(SInt32 i) const { return static_cast<SInt32>(fWords[3 + 4 * i]); }
    // Name and value lie back to back with no zero byte between or after them, so they may only be
    // used together with their lengths.
    const char* Value(SInt32 i) const { return Name(i) + NameLength(i); }
    SInt32 ValueLength(SInt32 i) const { return static_cast<SInt32>(fWords[4 + 4 * i]); }
    bool IsAccessed(SInt32 i) const { return fWords[5 + 4 * i] != 0; }
    void SetAccessed(SInt32 i, bool accessed) { fWords[5 + 4 * i] = accessed ? 1 : 0; }

    // One bit for a name's length and first byte, the same for names equal
    // but for ASCII case: a name whose bit is not in the mask is not there.
    static UInt32 NameBit(const char* name, SInt32 length)
    {
        // For "id" the first byte is 105, plus 2 * 7 gives 119, and 119 & 31 is bit 23; "ID" gives
        // the same bit. Different names may share a bit, which costs a scan but no wrong answer.
        const UInt32 first = length > 0 ? (static_cast<unsigned char>(name[0]) | 0x20u) : 0u;
        return 1u << ((first + static_cast<UInt32>(length) * 7u) & 31u);
    }

    // Row of the name (ASCII case ignored, as the table finds it), or -1.
    SInt32 Find(const char* name, SInt32 length) const
    {
        // A clear bit proves that the name is absent, which spares the scan; a set bit may come
        // from another name, so the rows still have to be compared.
        if (fWords == nullptr || (fWords[1] & NameBit(name, length)) == 0)
            return -1;
        const SInt32 n = Count();
        const char* text = Text();
        // A first byte that differs even without case rules a row out before
        // any call (case folds only letters, whose bytes differ by 0x20).
        const unsigned char first = length > 0 ? static_cast<unsigned char>(name[0]) | 0x20 : 0;
        for (SInt32 i = 0; i < n; ++i) {
            if (static_cast<SInt32>(fWords[3 + 4 * i]) != length)
                continue;
            // An empty name has no first byte to compare, and equal lengths are already a full
            // match.
            if (length == 0)
                return i;
            const char* candidate = text + fWords[2 + 4 * i];
            if ((static_cast<unsigned char>(candidate[0]) | 0x20) != first)
                continue;
            // Names are nearly always written as asked for: the bytes first.
            if (std::memcmp(candidate, name, static_cast<size_t>(length)) == 0 ||
                SString::CaselessAsciiCompare(candidate, name, length, length) == 0)
                return i;
        }
        return -1;
    }

    // Both arrays alternate name and value: entry 2 * i belongs to the name, 2 * i + 1 to the
    // value. For id="7" and n="ab" the text becomes "id7nab", with name offsets 0 and 3. The words
    // must have room for WordsFor(count, sum of the lengths).
    void Fill(const char* const* texts, const SInt32* lengths, SInt32 count)
    {
        fWords[0] = static_cast<UInt32>(count);
        fWords[1] = 0;
        char* text = reinterpret_cast<char*>(fWords + 2 + 4 * count);
        UInt32 at = 0;
        for (SInt32 i = 0; i < count; ++i) {
            const SInt32 nameLength = lengths[2 * i];
            const SInt32 valueLength = lengths[2 * i + 1];
            fWords[2 + 4 * i] = at;
            fWords[3 + 4 * i] = static_cast<UInt32>(nameLength);
            fWords[4 + 4 * i] = static_cast<UInt32>(valueLength);
            fWords[5 + 4 * i] = 0;
            fWords[1] |= NameBit(texts[2 * i], nameLength);
            // An empty text may come with a null pointer, which memcpy must not be given even for
            // zero bytes.
            if (nameLength > 0)
                std::memcpy(text + at, texts[2 * i], static_cast<size_t>(nameLength));
            at += static_cast<UInt32>(nameLength);
            if (valueLength > 0)
                std::memcpy(text + at, texts[2 * i + 1], static_cast<size_t>(valueLength));
            at += static_cast<UInt32>(valueLength);
        }
    }

private:
    // Where the text starts depends on the count in word 0, so that word has to be set before a
    // name or value is reached through the view.
    const char* Text() const { return reinterpret_cast<const char*>(fWords + 2 + 4 * Count()); }

    UInt32* fWords;
};

}  // namespace

void XMLEscapeAttributeValue(const SString& in, SString& out) { Escape(in, out, AttributeEntity); }

void XMLEscapeContent(const SString& in, SString& out) { Escape(in, out, ContentEntity); }

// ---- the writer's output ------------------------------------------------------------------------

// Collects the written bytes and hands them to the stream in large blocks;
// every block write is checked (the stream throws its error).
class SXMLElement::Sink {
public:
    // Some room past a block is reserved, because Put adds its bytes first and tests the size
    // afterwards.
    explicit Sink(LStream* stream) : fStream(stream) { fBuffer.reserve(kBlock + 1024); }

    void Put(const char* p, size_t n)
    {
        fBuffer.insert(fBuffer.end(), p, p + n);
        // Without a stream nothing is ever flushed: the buffer grows to the whole text, which
        // Bytes() then hands out.
        if (fStream != nullptr && fBuffer.size() >= kBlock)
            Flush();
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Put(const SString& s) { Put(s.Data(), static_cast<size_t>(s.Length())); }
    void Put(char c)
    {
        fBuffer.push_back(c);
        if (fStream != nullptr && fBuffer.size() >= kBlock)
            Flush();
    }
    void Spaces(SInt32 n)
    {
        // Size is not tested here; the next Put does that and flushes if the block is full.
        if (n > 0)
            fBuffer.insert(fBuffer.end(), static_cast<size_t>(n), ' ');
    }
    template <class Entity>
    void PutEscaped(const SString& s, Entity entity)
    {
        PutEscaped(s.Data(), static_cast<size_t>(s.Length()), entity);
    }
    template <class Entity>
    void PutEscaped(const char* p, size_t n, Entity entity)
    {
        // Works as Escape does: plain stretches go out in one Put, and run marks the first byte
        // not yet written.
        size_t run = 0;
        for (size_t i = 0; i < n; ++i) {
            if (const char* e = entity(static_cast<unsigned char>(p[i]))) {
                Put(p + run, i - run);
                Put(e);
                run = i + 1;
            }
        }
        Put(p + run, n - run);
    }
    // No destructor does this, so whoever makes a Sink on a stream has to call Flush after the
    // last Put, or the bytes still in the buffer are lost. The buffer is cleared only after
    // WriteBlock has returned.
    void Flush()
    {
        if (fStream != nullptr && !fBuffer.empty()) {
            fStream->WriteBlock(fBuffer.data(), static_cast<SInt32>(fBuffer.size()));
            fBuffer.clear();
        }
    }
    const std::vector<char>& Bytes() const { return fBuffer; }

private:
    static constexpr size_t kBlock = 64 * 1024;
    LStream* fStream;
    std::vector<char> fBuffer;
};

// ---- shared element names ------------------------------------------------------------------------

namespace {

// One copy of each element name for every element of every document: a
// document names its hundreds of thousands of elements with a few dozen
// names. The copies live as long as the program; past kSharedXMLNameLimit
// names (a document made to grow the table) an element keeps its own.
constexpr size_t kSharedXMLNameLimit = 1 << 16;

// Returns a name that is either shared and permanent or held by own, which the caller must keep as
// long as it uses the pointer. Since own is emptied first, data must not point into the string it
// holds.
const SString* SharedXMLName(const char* data, size_t length, std::unique_ptr<SString>& own)
{
    own.reset();
    if (length == 0)
        return &kBlank;
    // Each thread remembers the names it met last, found without the lock
    // (the shared copies never go).
    thread_local const SString* recent[64] = {};
    // Slot from the length and the first and last byte: "Gate" gives 4 * 31 + 71 * 7 + 101 = 722,
    // and 722 & 63 is slot 18. Names that fall on the same slot replace each other there, which
    // only costs a trip through the lock.
    const SString*& slot =
        recent[(length * 31 + static_cast<unsigned char>(data[0]) * 7 + static_cast<unsigned char>(data[length - 1])) & 63];
    // The slot may hold another name with the same slot number, so the bytes have to be compared
    // in full.
    if (slot != nullptr && static_cast<size_t>(slot->Length()) == length && std::memcmp(slot->Data(), data, length) == 0)
        return slot;
    static std::mutex lock;
    static auto* names = new std::unordered_map<std::string_view, const SString*>;
    const std::string_view key(data, length);
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = names->find(key);
        if (found != names->end())
            return slot = found->second;
        if (names->size() < kSharedXMLNameLimit) {
            const SString* copy = new SString32(data, static_cast<SInt32>(length));
            // The map's key views the bytes of the permanent copy, not the caller's, which may be
            // gone after this call. The copy must therefore not be changed or deleted.
            names->emplace(std::string_view(copy->Data(), static_cast<size_t>(copy->Length())), copy);
            return slot = copy;
        }
    }
    // This copy is not put into the thread's slot, because it goes with its element while the slot
    // lives on.
    own = std::make_unique<SString32>(data, static_cast<SInt32>(length));
    return own.get();
}

}  // namespace

// ---- the element pool ---------------------------------------------------------------------------

namespace {

// Never destroyed: elements may outlive every static object.
SSlabPool& TheElementPool()
{
    static SSlabPool* pool = new SSlabPool(sizeof(SXMLElement));
    return *pool;
}

}  // namespace

void* SXMLElement::operator new(size_t size)
{
    // Pool slots have room for exactly one SXMLElement, so a derived class of another size takes
    // the general heap.
    if (size != sizeof(SXMLElement))
        return ::operator new(size);
    return TheElementPool().Take();
}

void SXMLElement::operator delete(void* p, size_t size) noexcept
{
    if (p == nullptr)
        return;
    // The same size test as in operator new, so that memory goes back to where it was taken from.
    if (size != sizeof(SXMLElement)) {
        ::operator delete(p);
        return;
    }
    TheElementPool().Give(p);
}

// ---- construction and tree --------------------------------------------------------------------

SXMLElement::SXMLElement()
    : fAttributeText(),
      fAttributes(),
      fReadAttributes(),
      fElements(0),
      fContent(),
      fName(&kBlank),
      fDescendantCount(0),
      fUnreadCursor(-1),
      fStepHint(-1),
      fRead(false),
      fContentRead(false),
      fQuiet(true)
{
}

SXMLElement::SXMLElement(const SString& name, SInt32 capacity) : SXMLElement()
{
    SetName(name);
    if (capacity > 0)
        PreAllocate(capacity);
}

SXMLElement::SXMLElement(const SString& name, const char* attributeName, const SString& value)
    : SXMLElement()
{
    // The delegated constructor has finished by now, so an exception from here on runs the
    // destructor and frees what was already built.
    SetName(name);
    AddAttribute(attributeName, value);
}

SXMLElement::SXMLElement(LStream& stream, SStringTable& errors, const char* docType,
                         const char* wrongKindMessage)
    : SXMLElement()
{
    // As this follows a finished delegated constructor, an exception while reading still runs the
    // destructor, which deletes the children attached so far.
    CreateXMLTreeFromDocument(stream, errors, docType, wrongKindMessage);
}

SXMLElement::~SXMLElement()
{
    // Leaves go out here, before a progress reporter is made, as there is nothing below them to
    // delete.
    SInt32 n = fElements.GetCount();
    if (n == 0)
        return;
    std::unique_ptr<SAnimationCursor> reporter;
    if (!fQuiet)
        reporter.reset(new SAnimationCursor(128, 95, 10, 94, false));
    // Guards the divisions below against a zero count.
    float total = fDescendantCount > 0 ? static_cast<float>(fDescendantCount) : 1.0f;
    SInt32 done = 0;
    for (SInt32 i = 0; i < n; ++i) {
        SXMLElement* child = fElements[i];
        // The slot is emptied before the child is deleted, so the array does not keep a pointer to
        // freed memory.
        fElements[i] = nullptr;
        if (child == nullptr)
            continue;
        if (reporter)
            reporter->DoTick(static_cast<float>(done) / total,
                             static_cast<float>(child->fDescendantCount + 1) / total, false);
        // A child's share is its descendants plus itself: with a total of 10, a child with 3
        // descendants moves the progress by 4 tenths.
        done += child->fDescendantCount + 1;
        child->fQuiet = fQuiet;
        delete child;
    }
}

// Deletes without showing progress, since each child is made quiet first. fDescendantCount is left
// to the caller, as Initialize does by setting it to 0.
void SXMLElement::DeleteChildren()
{
    SInt32 n = fElements.GetCount();
    for (SInt32 i = 0; i < n; ++i) {
        SXMLElement* child = fElements[i];
        fElements[i] = nullptr;
        if (child != nullptr) {
            child->fQuiet = true;
            delete child;
        }
    }
    fElements.Clear();
}

SStringAVTable& SXMLElement::Attributes()
{
    // Switches the element from block to table the first time the table is needed. Rows are added
    // in block order, because SetAccessed(i) takes the block's row number as the table's.
    if (!fAttributes) {
        std::unique_ptr<SStringAVTable> table(new SStringAVTable());
        SXMLReadAttributeBlock block(fReadAttributes.get());
        for (SInt32 i = 0, n = block.Count(); i < n; ++i) {
            table->AddItem(SStringSt(block.Name(i), block.NameLength(i)),
                           SStringSt(block.Value(i), block.ValueLength(i)));
            if (block.IsAccessed(i))
                table->SetAccessed(i);
        }
        // The members change only once the table is complete, so an exception during the copying
        // leaves the block in use. Resetting the block ends the life of pointers that
        // FindReadAttribute handed out.
        fAttributes = std::move(table);
        fReadAttributes.reset();
    }
    return *fAttributes;
}

void SXMLElement::SetReadAttributes(const char* const* texts, const SInt32* lengths, SInt32 count)
{
    // Both old forms go before the new texts are read, so texts must not point into this element's
    // own attributes.
    fAttributes.reset();
    fReadAttributes.reset();
    if (count <= 0)
        return;
    size_t textBytes = 0;
    // Names and values both count, hence twice count lengths.
    for (SInt32 i = 0; i < 2 * count; ++i)
        textBytes += static_cast<size_t>(lengths[i]);
    const size_t bytes = SXMLReadAttributeBlock::WordsFor(count, textBytes) * sizeof(UInt32);
    fReadAttributes.reset(static_cast<UInt32*>(SlabSizedTake(bytes)));
    // Fill writes the count and lengths from which the deleter works out the size, so nothing that
    // can throw may come between the allocation and this call.
    SXMLReadAttributeBlock(fReadAttributes.get()).Fill(texts, lengths, count);
}

void SXMLElement::ReadAttributesFree::operator()(UInt32* words) const noexcept
{
    if (words == nullptr)
        return;
    // The size is not stored; it is worked out again from the count and the lengths in the block.
    // Those words must therefore stay as Fill wrote them, while the accessed flags may change.
    const SInt32 count = static_cast<SInt32>(words[0]);
    size_t textBytes = 0;
    for (SInt32 i = 0; i < count; ++i)
        textBytes += static_cast<size_t>(words[3 + 4 * i]) + static_cast<size_t>(words[4 + 4 * i]);
    SlabSizedGive(words, SXMLReadAttributeBlock::WordsFor(count, textBytes) * sizeof(UInt32));
}

void SXMLElement::RemoveAttribute(const char* name)
{
    // Tested first so that removing from an element with neither block nor table does not create
    // an empty table.
    if ((fAttributes || fReadAttributes) && name != nullptr)
        Attributes().DeleteItem(SStringSt(name));
}

void SXMLElement::Initialize()
{
    fAttributes.reset();
    fReadAttributes.reset();
    DeleteChildren();
    fContent.reset();
    // The name may be the element's own string, so fName is turned to the blank one before
    // fOwnName frees it. fStepHint can stay as it is, since GetNextElement uses it only if that
    // slot holds the cursor.
    fName = &kBlank;
    fOwnName.reset();
    fRead = false;
    fContentRead = false;
    fDescendantCount = 0;
    fQuiet = true;
    fUnreadCursor = -1;
}

void SXMLElement::SetName(const SString& name)
{
    fName = SharedXMLName(name.Data(), static_cast<size_t>(name.Length()), fOwnName);
}

void SXMLElement::SetName(const char* name, SInt32 length)
{
    // A zero or negative length gives the blank name.
    fName = SharedXMLName(name, length > 0 ? static_cast<size_t>(length) : 0, fOwnName);
}

SString& SXMLElement::Content()
{
    // Made on first use, so elements without text carry no string.
    if (!fContent)
        fContent = std::make_unique<SString32>();
    return *fContent;
}

void SXMLElement::PreAllocate(SInt32 n)
{
    // Makes room for n children beyond those already there, not for n in total.
    if (n > 0)
        fElements.ExpandTo(fElements.GetCount() + n);
}

SXMLElement* SXMLElement::GetElementAt(SInt32 index) const
{
    if (index < 0 || index >= fElements.GetCount())
        return nullptr;
    return fElements.GetData()[index];
}

SInt32 SXMLElement::FindChild(const SXMLElement* child) const
{
    // Compares pointers, so this finds this very child and not one that looks like it.
    SXMLElement* const* items = fElements.GetData();
    for (SInt32 i = 0, n = fElements.GetCount(); i < n; ++i) {
        if (items[i] == child)
            return i;
    }
    return -1;
}

SInt32 SXMLElement::AddElement(SXMLElement* child)
{
    // Returns the new number of descendants, not the child's index. From here on the child belongs
    // to this element, whose destructor deletes it.
    if (child == nullptr)
        return 0;
    // An element holds either text or children; SetContent makes the opposite check.
    if (HasContent())
        AssertionFailed("fContent.IsEmpty()", __FILE__, __LINE__);
    if (child->fName->IsEmpty())
        AssertionFailed("!inElement->fName.IsEmpty()", __FILE__, __LINE__);
    // Indexing at the count appends a slot.
    fElements[fElements.GetCount()] = child;
    // A child that was read elsewhere counts as unread in its new place.
    child->fRead = false;
    // A child with 2 descendants adds 3. Elements above this one are not told, so the totals come
    // out right when a tree is put together from the leaves up.
    fDescendantCount += child->fDescendantCount + 1;
    return fDescendantCount;
}

void SXMLElement::ReplaceElement(SXMLElement* child)
{
    if (child == nullptr)
        return;
    if (HasContent())
        AssertionFailed("fContent.IsEmpty()", __FILE__, __LINE__);
    // Runs backwards, so that deleting an item does not move those still to be visited.
    for (SInt32 i = fElements.GetCount() - 1; i >= 0; --i) {
        SXMLElement* old = fElements[i];
        if (old != nullptr && old != child && old->fName->IsEqualCaseless(*child->fName)) {
            // Has to be taken off while the old child still exists, because its own count is
            // needed.
            fDescendantCount -= old->fDescendantCount + 1;
            fElements.DeleteItem(i);
            old->fQuiet = true;
            delete old;
        }
    }
    if (fUnreadCursor >= fElements.GetCount())
        fUnreadCursor = -1;
    AddElement(child);
}

void SXMLElement::DeleteElement(SXMLElement* child)
{
    SInt32 index = FindChild(child);
    if (index < 0)
        return;
    // Only takes the child out of the list; the object lives on and the caller becomes responsible
    // for it.
    fElements.DeleteItem(index);
    if (child != nullptr)
        fDescendantCount -= child->fDescendantCount + 1;
    // Items after the removed one move down by one, so the cursor follows: with cursor 3 and index
    // 1 it becomes 2. When the cursor's own item goes, the next search starts at the item that
    // took its place.
    if (fUnreadCursor >= index)
        fUnreadCursor = fUnreadCursor > 0 ? fUnreadCursor - 1 : -1;
}

void SXMLElement::AddAsElement(const char* name, const SString& text)
{
    std::unique_ptr<SXMLElement> child(new SXMLElement(SStringSt(name), 0));
    child->SetContent(text);
    AddElement(child.get());
    // Released only after AddElement has returned; until then an exception frees the child.
    child.release();
}

SXMLElement* SXMLElement::Wrap(const char* name)
{
    // The caller owns the wrapper, which now owns this element and will delete it, so this element
    // must come from new and have no other parent.
    SXMLElement* wrapper = new SXMLElement(SStringSt(name), 1);
    wrapper->AddElement(this);
    return wrapper;
}

SXMLElement* SXMLElement::Unwrap(SXMLElement* element, const char* name)
{
    // The element found stays in the wrapper and is marked read; deleting the wrapper deletes it
    // too.
    return element == nullptr ? nullptr : element->GetFirstElement(name);
}

void SXMLElement::SetContent(const SString& content)
{
    if (fElements.GetCount() != 0)
        AssertionFailed("fElements.GetCount() == 0", __FILE__, __LINE__);
    // Empty text drops the string, so that WriteTo can use the short closing form.
    if (content.IsEmpty())
        fContent.reset();
    else
        Content().Assign(content);
}

bool SXMLElement::GetContent(SString& out)
{
    out.Assign(PeekContent());
    fContentRead = true;
    // True says that the element has no children, not that there was text: an empty leaf gives
    // true and an empty string.
    return fElements.GetCount() == 0;
}

// ---- finders ---------------------------------------------------------------------------------------

SXMLElement* SXMLElement::GetFirstElement(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Names of another length never match; the same bytes always do. Only
    // a name of the same length in other capitals needs the caseless test.
    const SInt32 length = static_cast<SInt32>(std::strlen(name));
    // The string for the caseless comparison is made at most once, and only if a name of the right
    // length differs in its bytes.
    std::unique_ptr<SStringSt> wanted;
    for (SInt32 i = 0, n = fElements.GetCount(); i < n; ++i) {
        SXMLElement* child = fElements.GetData()[i];
        if (child == nullptr || child->fName->Length() != length)
            continue;
        bool match = std::memcmp(child->fName->Data(), name, static_cast<size_t>(length)) == 0;
        if (!match) {
            if (!wanted)
                wanted = std::make_unique<SStringSt>(name);
            match = child->fName->IsEqualCaseless(*wanted);
        }
        if (match) {
            // Marks the child but does not skip one already marked, so repeated calls return the
            // same first match. GetNextUnreadElement is the one that moves on.
            child->fRead = true;
            return child;
        }
    }
    return nullptr;
}

namespace {

bool NameInList(const SString& name, XMLNameListPtr names)
{
    if (names == nullptr)
        return false;
    // The list ends at a null entry or at an empty string. Names are compared with their capitals.
    for (SInt32 k = 0; names[k] != nullptr && **names[k] != 0; ++k) {
        if (NameIs(name, *names[k]))
            return true;
    }
    return false;
}

}  // namespace

SXMLElement* SXMLElement::GetFirstElement(XMLNameListPtr names)
{
    for (SInt32 i = 0, n = fElements.GetCount(); i < n; ++i) {
        SXMLElement* child = fElements.GetData()[i];
        if (child != nullptr && NameInList(*child->fName, names)) {
            child->fRead = true;
            return child;
        }
    }
    return nullptr;
}

// Steps through the children: a null cursor starts at the first, and at the end cursor becomes
// null and index -1, so one more call would start again. wasRead gives the mark from before this
// call, which itself sets the mark.
SXMLElement* SXMLElement::GetNextElement(SXMLElement*& cursor, bool& wasRead, SInt32& index)
{
    SInt32 n = fElements.GetCount();
    SXMLElement* const* items = fElements.GetData();
    if (cursor == nullptr) {
        index = 0;
    } else if (index >= 0 && index < n && items[index] == cursor) {
        // The caller's index still names the cursor: no search needed.
        index = index + 1;
    } else if (fStepHint >= 0 && fStepHint < n && items[fStepHint] == cursor) {
        // Loops step one child at a time: the last child handed out.
        index = fStepHint + 1;
    } else {
        SInt32 at = FindChild(cursor);
        // A cursor that is no longer among the children ends the loop, as if the last child had
        // been passed.
        index = at < 0 ? n : at + 1;
    }
    if (index >= n) {
        cursor = nullptr;
        index = -1;
        wasRead = false;
        return nullptr;
    }
    SXMLElement* child = items[index];
    wasRead = child->fRead;
    child->fRead = true;
    cursor = child;
    fStepHint = index;
    return child;
}

SXMLElement* SXMLElement::GetNextElement(SXMLElement*& cursor, bool* wasRead)
{
    bool was = false;
    // No index is kept between calls here, so stepping relies on fStepHint and falls back on a
    // search when two loops over the same element take turns.
    SInt32 index = -1;
    SXMLElement* child = GetNextElement(cursor, was, index);
    if (wasRead)
        *wasRead = was;
    return child;
}

SXMLElement* SXMLElement::GetNextElement(const char* name, SXMLElement*& cursor)
{
    if (cursor == nullptr) {
        cursor = GetFirstElement(name);
        return cursor;
    }
    SInt32 index = -1;
    for (;;) {
        bool was = false;
        SXMLElement* child = GetNextElement(cursor, was, index);
        if (child == nullptr)
            return nullptr;
        if (NameIs(*child->fName, name))
            return child;
        // The step marked a child that is only being passed over, so its earlier mark is put back;
        // otherwise it would be missing from the list of unread elements.
        child->fRead = was;
    }
}

SXMLElement* SXMLElement::GetNextUnreadElement(SXMLElement*& cursor)
{
    SInt32 index = -1;
    for (;;) {
        bool was = false;
        SXMLElement* child = GetNextElement(cursor, was, index);
        // A child passed over here was already read, so its mark needs no restoring.
        if (child == nullptr || !was)
            return child;
    }
}

SInt32 SXMLElement::ScanElementsForOneName(const char* name, SInt32 from, SInt32 to,
                                           TSArray<SXMLElement*>& children)
{
    // Looks at from up to but not including to, after both are brought into range. Only the child
    // that is returned gets its mark.
    SInt32 n = children.GetCount();
    if (to > n)
        to = n;
    if (from < 0)
        from = 0;
    SXMLElement* const* items = children.GetData();
    for (SInt32 i = from; i < to; ++i) {
        SXMLElement* child = items[i];
        if (child != nullptr && !child->fRead && NameIs(*child->fName, name)) {
            child->fRead = true;
            return i;
        }
    }
    return -1;
}

// Continues behind the last child found and then wraps around: with 5 children and the cursor at 2
// it looks at 3 and 4, then 0, 1 and 2. Children in document order are thus found without starting
// over each time. out is only a result here, not a cursor to step from.
SXMLElement* SXMLElement::GetNextUnreadElement(const char* name, SXMLElement*& out)
{
    out = nullptr;
    if (name == nullptr)
        return nullptr;
    SInt32 n = fElements.GetCount();
    if (fUnreadCursor >= n)
        fUnreadCursor = -1;
    SInt32 index = ScanElementsForOneName(name, fUnreadCursor + 1, n, fElements);
    if (index < 0)
        index = ScanElementsForOneName(name, 0, fUnreadCursor + 1, fElements);
    // When nothing was found this becomes -1, so the next call starts at the first child.
    fUnreadCursor = index;
    if (index >= 0)
        out = fElements.GetData()[index];
    return out;
}

SXMLElement* SXMLElement::GetNextUnreadElement(XMLNameListPtr names, SXMLElement*& out)
{
    out = nullptr;
    // Starts at the first child each time and relies on the read marks alone to move on;
    // fUnreadCursor is neither used nor changed.
    for (SInt32 i = 0, n = fElements.GetCount(); i < n; ++i) {
        SXMLElement* child = fElements.GetData()[i];
        if (child != nullptr && !child->fRead && NameInList(*child->fName, names)) {
            child->fRead = true;
            out = child;
            return child;
        }
    }
    return nullptr;
}

SInt32 SXMLElement::CountElements(const char* name) const
{
    SInt32 count = 0;
    for (SInt32 i = 0, n = fElements.GetCount(); i < n; ++i) {
        SXMLElement* child = fElements.GetData()[i];
        // Counting leaves the read marks alone, so it can come before a reading loop.
        if (child != nullptr && NameIs(*child->fName, name))
            ++count;
    }
    return count;
}

bool SXMLElement::GetAsElement(const char* name, SString& out)
{
    out.Clear();
    SXMLElement* child = nullptr;
    // Marks the child it takes, so repeated calls give the texts of successive children of that
    // name, and false once none is left.
    if (GetNextUnreadElement(name, child) == nullptr)
        return false;
    return child->GetContent(out);
}

// ---- read marks -------------------------------------------------------------------------------------

void SXMLElement::SetAllRead()
{
    if (fReadAttributes) {
        SXMLReadAttributeBlock block(fReadAttributes.get());
        for (SInt32 row = 0, n = block.Count(); row < n; ++row)
            block.SetAccessed(row, true);
    }
    // An element keeps its attributes in the block or in the table, so only one of the two loops
    // has rows to mark.
    for (SInt32 row = 0, n = fAttributes ? AttributeRows() : 0; row < n; ++row)
        fAttributes->SetAccessed(row);
    fRead = true;
    // With everything marked there is no place left to continue from.
    fUnreadCursor = -1;
    for (SInt32 i = 0, n = fElements.GetCount(); i < n; ++i) {
        if (SXMLElement* child = fElements.GetData()[i])
            child->SetAllRead();
    }
}

void SXMLElement::SetAllUnRead(SInt32 depth, bool recursive, bool attributesToo)
{
    fRead = false;
    if (attributesToo) {
        if (fReadAttributes) {
            SXMLReadAttributeBlock block(fReadAttributes.get());
            for (SInt32 row = 0, n = block.Count(); row < n; ++row)
                block.SetAccessed(row, false);
        }
        for (SInt32 row = 0, n = fAttributes ? AttributeRows() : 0; row < n; ++row)
            fAttributes->UnSetAccessed(row);
    }
    fUnreadCursor = -1;
    // Without recursive, depth is the number of levels below this one: 1 resets this element and
    // its children and then stops. With recursive the depth does not matter. The content mark
    // stays as it was.
    if (recursive || depth > 0) {
        for (SInt32 i = 0, n = fElements.GetCount(); i < n; ++i) {
            if (SXMLElement* child = fElements.GetData()[i])
                child->SetAllUnRead(depth - 1, recursive, attributesToo);
        }
    }
}

void SXMLElement::RecordUnreadElements(SStringTable& table, SString* parentName,
                                       SString* grandparentName)
{
    // Most elements of a document were read whole: the row and the list of
    // names are made only for something to record.
    std::unique_ptr<SStringArray> madeRow;
    // Cells 0 to 2 hold the grandparent, the parent and this element; one row serves all records
    // of this element, and only cell 3 is filled anew each time.
    auto row = [&]() -> SStringArray& {
        if (!madeRow) {
            madeRow = std::make_unique<SStringArray>(4);
            if (grandparentName != nullptr)
                (*madeRow)[0]->Assign(*grandparentName);
            if (parentName != nullptr)
                (*madeRow)[1]->Assign(*parentName);
            (*madeRow)[2]->Assign(*fName);
        }
        return *madeRow;
    };

    // Text counts as unread until GetContent has been called, even if someone looked at it through
    // PeekContent.
    if (HasContent() && !fContentRead) {
        row()[3]->Assign(SXML_ContentKey);
        table.AddUnique(row());
    }

    std::unique_ptr<SStringArray> names;
    if (fReadAttributes) {
        // A table of the unread ones lists them (it knows the names to
        // leave out); the element keeps its block.
        SXMLReadAttributeBlock block(fReadAttributes.get());
        std::unique_ptr<SStringAVTable> unread;
        for (SInt32 r = 0, n = block.Count(); r < n; ++r) {
            if (block.IsAccessed(r))
                continue;
            if (!unread)
                unread.reset(new SStringAVTable());
            unread->AddItem(SStringSt(block.Name(r), block.NameLength(r)),
                            SStringSt(block.Value(r), block.ValueLength(r)));
        }
        if (unread) {
            names = std::make_unique<SStringArray>(0);
            unread->GetUnaccessedAttributes(*names, const_cast<SString*>(fName));
        }
    } else if (fAttributes) {
        names = std::make_unique<SStringArray>(0);
        fAttributes->GetUnaccessedAttributes(*names, const_cast<SString*>(fName));
    }
    for (SInt32 i = 0, n = names ? names->GetCount() : 0; i < n; ++i) {
        row()[3]->Assign(*(*names)[i]);
        table.AddUnique(row());
    }

    SXMLElement* cursor = nullptr;
    bool wasRead = false;
    SInt32 index = -1;
    // Stepping marks each child as read, and the marks are not put back. A second run would
    // therefore go into children that this one reported as unread, so the list is to be taken
    // once.
    while (SXMLElement* child = GetNextElement(cursor, wasRead, index)) {
        if (wasRead) {
            // Names move up one place: this element is the child's parent, and this element's
            // parent its grandparent. An unread child is recorded below by itself, without what it
            // contains.
            child->RecordUnreadElements(table, const_cast<SString*>(fName), parentName);
            continue;
        }
        row()[3]->Assign(*child->fName);
        SInt32 at = table.AddUnique(row());
        if (child->fReadAttributes) {
            SXMLReadAttributeBlock block(child->fReadAttributes.get());
            // Looked up in the block directly, so that the report does not mark the attribute as
            // accessed.
            SInt32 nameRow = block.Find("name", 4);
            if (nameRow >= 0) {
                SStringSt value(block.Value(nameRow), block.ValueLength(nameRow));
                if (!value.IsBlank()) {
                    // Appended and not assigned, so that a name already in the cell is kept.
                    SString* cell = (*table[at])[4];
                    cell->Append("Name=");
                    cell->Append(value);
                }
            }
            continue;
        }
        SInt32 nameRow = child->fAttributes ? child->fAttributes->FindName(SStringSt("name")) : -1;
        if (nameRow >= 0) {
            const SString* value = child->fAttributes->GetCell(nameRow, 1);
            if (value != nullptr && !value->IsBlank()) {
                SString* cell = (*table[at])[4];
                cell->Append("Name=");
                cell->Append(*value);
            }
        }
    }
}

// ---- untyped attributes ---------------------------------------------------------------------------------

void SXMLElement::AddAttribute(const char* name, const SString& value)
{
    if (name == nullptr)
        return;
    // As long as there is no block or table row, attributes are gathered as text ready to be
    // written, which saves the table for elements that are only written. Such attributes cannot be
    // found by name until ConvertAttributes has run. The value is escaped here, because WriteTo
    // puts this text out unchanged.
    if (AttributeRows() == 0) {
        SStringSt escaped;
        XMLEscapeAttributeValue(value, escaped);
        if (!fAttributeText)
            fAttributeText.reset(new SStringSt());
        fAttributeText->Append(name);
        fAttributeText->Append("=\"", 2);
        fAttributeText->Append(escaped);
        fAttributeText->Append("\" ", 2);
    } else {
        // The table takes the plain value, since WriteTo escapes table values itself.
        Attributes().AddItem(SStringSt(name), value);
    }
}

void SXMLElement::AddAttribute(const char* name, const SString& value, const char* defaultText)
{
    if (!kStreamDefaultValues && defaultText != nullptr && NameIs(value, defaultText)) {
        // An older value in the block or table must go, or it would be written in place of the
        // default.
        RemoveAttribute(name);
        return;
    }
    AddAttribute(name, value);
}

bool SXMLElement::GetAttributeValue(const char* name, SString& out)
{
    if (name == nullptr) {
        out.Clear();
        return false;
    }
    const char* bytes = nullptr;
    SInt32 length = 0;
    if (FindReadAttribute(name, bytes, length)) {
        // An element with a block has no table to look in as well, so a name missing from the
        // block is final.
        if (bytes == nullptr) {
            out.Clear();
            return false;
        }
        out.Assign(bytes, length);
        return true;
    }
    if (!fAttributes) {
        out.Clear();
        return false;
    }
    return fAttributes->GetValue(SStringSt(name), out);
}

// The result says whether the element keeps a block at all; an absent name still gives true, with
// value null. An empty attribute gives a pointer that is not null and length 0. The pointer has no
// closing zero and lasts only as long as the block.
bool SXMLElement::FindReadAttribute(const char* name, const char*& value, SInt32& length)
{
    value = nullptr;
    length = 0;
    if (!fReadAttributes || name == nullptr)
        return false;
    SXMLReadAttributeBlock block(fReadAttributes.get());
    SInt32 row = block.Find(name, static_cast<SInt32>(std::strlen(name)));
    if (row >= 0) {
        value = block.Value(row);
        length = block.ValueLength(row);
        block.SetAccessed(row, true);
    }
    return true;
}

bool SXMLElement::GetAttributeValue(const char* name, SString& out, const char* defaultText)
{
    if (GetAttributeValue(name, out))
        return true;
    // The false result still tells the caller that the text is the default and was not in the
    // document.
    out.Assign(defaultText, -1);
    return false;
}

bool SXMLElement::GetAttributeValue(SInt32 index, SString& name, SString& value)
{
    if (fReadAttributes) {
        SXMLReadAttributeBlock block(fReadAttributes.get());
        if (index < 0 || index >= block.Count()) {
            name.Clear();
            value.Clear();
            return false;
        }
        name.Assign(block.Name(index), block.NameLength(index));
        value.Assign(block.Value(index), block.ValueLength(index));
        // Going through attributes by index counts as reading them, just as asking by name does.
        block.SetAccessed(index, true);
        return true;
    }
    if (!fAttributes) {
        name.Clear();
        value.Clear();
        return false;
    }
    if (!fAttributes->GetPair(index, name, value))
        return false;
    fAttributes->SetAccessed(index);
    return true;
}

// Gives the position in the list of the entry equal to the value, capitals ignored. An absent
// attribute, a null list and an unknown value all give defaultIndex, so the caller cannot tell
// them apart.
SInt32 SXMLElement::MatchAttributeValueFromList(const char* name, XMLNameListPtr names,
                                                SInt32 defaultIndex)
{
    SStringSt value;
    const char* text = nullptr;
    SInt32 length = 0;
    if (FindReadAttribute(name, text, length)) {
        if (text == nullptr || names == nullptr)
            return defaultIndex;
        // The text as far as a zero byte, as a C string would give it.
        if (const void* zero = std::memchr(text, 0, static_cast<size_t>(length)))
            length = static_cast<SInt32>(static_cast<const char*>(zero) - text);
    } else {
        if (!GetAttributeValue(name, value) || names == nullptr)
            return defaultIndex;
        // Borrows the characters of value, which is why value is declared outside this branch.
        text = value;
        length = static_cast<SInt32>(std::strlen(text));
    }
    for (SInt32 k = 0; names[k] != nullptr && **names[k] != 0; ++k) {
        const char* candidate = *names[k];
        if (SString::CaselessEqual(text, candidate, length, static_cast<SInt32>(std::strlen(candidate))))
            return k;
    }
    return defaultIndex;
}

namespace {

// Decodes the five entities in one pass, so "&amp;lt;" gives "&lt;".
void DecodeEntities(SString& text)
{
    static const char* const kNames[] = {"&amp;", "&lt;", "&quot;", "&gt;", "&apos;"};
    static const char kChars[] = {'&', '<', '"', '>', '\''};
    // Text without an ampersand stays as it is and needs no copy.
    if (text.Find('&') < 0)
        return;
    SString out;
    const char* p = text.Data();
    SInt32 n = text.Length();
    for (SInt32 i = 0; i < n;) {
        bool done = false;
        if (p[i] == '&') {
            for (int k = 0; k < 5; ++k) {
                SInt32 len = static_cast<SInt32>(std::strlen(kNames[k]));
                if (i + len <= n && std::memcmp(p + i, kNames[k], static_cast<size_t>(len)) == 0) {
                    out.Append(kChars[k]);
                    i += len;
                    done = true;
                    break;
                }
            }
        }
        // An ampersand that starts none of the five names is copied like any other character, so
        // "&#10;" stays as written.
        if (!done)
            out.Append(p[i++]);
    }
    text.Assign(out);
}

}  // namespace

void SXMLElement::ConvertAttributes()
{
    if (fAttributeText && !fAttributeText->IsBlank()) {
        const SString& text = *fAttributeText;
        SInt32 length = text.Length();
        SInt32 position = 0;
        SString name;
        SString value;
        // After the last pair only its closing space is left, and the loop has to stop there. For
        // a="1" with that space the length is 6 and the position after the pair 5, which is not
        // below 4.
        while (position < length - 2) {
            SInt32 equals = text.Find('=', position);
            if (equals < 0)
                break;
            text.Substring(name, position, equals - position);
            name.Trim(3, " \t\r\n");
            SInt32 open = text.Find('"', equals);
            if (open < 0)
                break;
            // The next quote is the value's end, because AddAttribute wrote quotes inside the
            // value as entities. An equals sign inside the value does no harm either, since
            // position jumps past the closing quote.
            SInt32 close = text.Find('"', open + 1);
            // Without a closing quote the rest of the text is taken as the value.
            SInt32 end = close < 0 ? length : close;
            text.Substring(value, open + 1, end - open - 1);
            DecodeEntities(value);
            Attributes().AddItem(name, value);
            position = end + 1;
        }
    }
    // Dropped once the pairs are in the table, so that a second call does not add them again.
    fAttributeText.reset();
    for (SInt32 i = 0, n = fElements.GetCount(); i < n; ++i) {
        if (SXMLElement* child = fElements.GetData()[i])
            child->ConvertAttributes();
    }
}

void SXMLElement::AddError(SStringTable& errors, const SString& context, const SString& message,
                           const SInt32& position, const SInt32& line)
{
    // Columns are context, message, line and position, in another order than the parameters.
    SStringArray* row = errors[errors.GetNRows()];
    (*row)[0]->Assign(context);
    (*row)[1]->Assign(message);
    (*row)[2]->Assign(line);
    (*row)[3]->Assign(position);
}

// ---- writer -------------------------------------------------------------------------------------------------

void SXMLElement::WriteTo(Sink& out, SInt32 depth) const
{
    out.Spaces(depth);
    out.Put('<');
    out.Put(*fName);

    SInt32 rows = AttributeRows();
    // Only one form is written: the block, then the table, then the gathered text if there are no
    // rows. Block and table values are plain and are escaped here.
    if (fReadAttributes) {
        SXMLReadAttributeBlock block(fReadAttributes.get());
        for (SInt32 row = 0; row < rows; ++row) {
            out.Put(' ');
            out.Put(block.Name(row), static_cast<size_t>(block.NameLength(row)));
            out.Put("=\"", 2);
            out.PutEscaped(block.Value(row), static_cast<size_t>(block.ValueLength(row)), AttributeEntity);
            out.Put('"');
        }
    } else if (rows > 0) {
        for (SInt32 row = 0; row < rows; ++row) {
            const SString* name = fAttributes->GetCell(row, 0);
            const SString* value = fAttributes->GetCell(row, 1);
            out.Put(' ');
            if (name != nullptr)
                out.Put(*name);
            out.Put("=\"", 2);
            if (value != nullptr)
                out.PutEscaped(*value, AttributeEntity);
            out.Put('"');
        }
    } else if (fAttributeText) {
        // The text ends with a space after each pair: drop trailing blanks.
        SInt32 n = fAttributeText->Length();
        const char* p = fAttributeText->Data();
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t'))
            --n;
        if (n > 0) {
            out.Put(' ');
            out.Put(p, static_cast<size_t>(n));
        }
    }

    SInt32 children = fElements.GetCount();
    if (!HasContent() && children == 0) {
        out.Put(" />\r", 4);
        return;
    }
    out.Put('>');
    // Text follows the start tag directly, with no return or indent, because such characters would
    // become part of the content when it is read back. Children do get lines of their own, one
    // space further in for each level.
    if (HasContent()) {
        out.PutEscaped(*fContent, ContentEntity);
    } else {
        out.Put('\r');
        SXMLElement* const* items = fElements.GetData();
        for (SInt32 i = 0; i < children; ++i) {
            if (items[i] != nullptr)
                items[i]->WriteTo(out, depth + 1);
        }
        // Indents the closing tag after children only; after text it has to follow at once.
        out.Spaces(depth);
    }
    out.Put("</", 2);
    out.Put(*fName);
    out.Put(">\r", 2);
}

void SXMLElement::StreamTo(LStream& stream, SInt32 depth)
{
    Sink out(&stream);
    WriteTo(out, depth);
    // Needed for whatever did not fill a whole block, which for a short element is everything.
    out.Flush();
}

void SXMLElement::CreateDocumentFromXMLTree(LStream& stream, const char* prologue,
                                            const char* docType)
{
    // Lets the destructor show progress later when this tree is deleted; children take the setting
    // over from their parent there.
    fQuiet = false;
    Sink out(&stream);
    if (prologue != nullptr)
        out.Put(prologue);
    // Written even without a prologue, so the output then starts with an empty line.
    out.Put('\r');
    if (docType != nullptr && *docType != 0) {
        out.Put('<');
        out.Put(XMLKey_DocType);
        out.Put(' ');
        out.Put(docType);
        out.Put(">\r", 2);
    }
    WriteTo(out, 0);
    out.Flush();
}

void SXMLElement::StreamTo(SString& out)
{
    // With no stream the Sink keeps all bytes in memory, so no Flush is needed before they are
    // copied.
    Sink sink(nullptr);
    WriteTo(sink, 0);
    const std::vector<char>& bytes = sink.Bytes();
    out.Assign(bytes.data(), static_cast<SInt32>(bytes.size()));
}

void SXMLElement::StreamTo(Handle& out)
{
    Sink sink(nullptr);
    WriteTo(sink, 0);
    const std::vector<char>& bytes = sink.Bytes();
    SInt32 n = static_cast<SInt32>(bytes.size());
    // Whatever handle out held before is overwritten and not released, so the caller must not pass
    // in one that is still needed. The new one is the caller's to dispose of.
    out = SMemoryManager::MyNewHandle(n, "SClass/Strings/SXMLElement", 717, kStreamValueUntagged);
    // Checked before the copy, which goes through the handle to its block.
    ThrowIfNil_(out);
    if (n > 0)
        std::memcpy(*out, bytes.data(), static_cast<size_t>(n));
}
