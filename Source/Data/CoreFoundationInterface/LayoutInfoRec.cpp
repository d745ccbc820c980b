// The layout record's texts, its discriminator lists and its byte order.
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"

#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <bit>
#include <cstring>

namespace {

// capacity counts the length byte, so a 64-byte field gives at most 63 characters: a length byte
// of 200 is cut to 63.
SString LayoutRecText(const unsigned char* field, size_t capacity)
{
    // A length byte past the field (damaged data) reads as the whole field.
    const size_t n = std::min<size_t>(field[0], capacity - 1);
    return SString(reinterpret_cast<const char*>(field + 1), static_cast<SInt32>(n));
}

void SetLayoutRecText(unsigned char* field, size_t capacity, const SString& text, const char* check)
{
    // Tested before the length is narrowed to one byte. capacity includes the length byte, so 127
    // characters fit a 128-byte field and 128 do not.
    if (static_cast<size_t>(text.Length()) >= capacity)
        AssertionFailed(check, __FILE__, __LINE__);
    const size_t n = static_cast<size_t>(text.Length());
    field[0] = static_cast<unsigned char>(n);
    if (n > 0)
        std::memcpy(field + 1, text.Data(), n);
}

constexpr SInt32 kDiscriminatorLimit = 63;

// The bytes pass through an unsigned integer by memcpy, so a float is swapped as plain bits and
// never loaded as a number while its bytes are reversed. On a big-endian host the body is empty.
template <typename T>
void SwapField(T& value)
{
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(T) == 4) {
            UInt32 raw;
            std::memcpy(&raw, &value, 4);
            raw = __builtin_bswap32(raw);
            std::memcpy(&value, &raw, 4);
        } else {
            UInt16 raw;
            std::memcpy(&raw, &value, 2);
            raw = __builtin_bswap16(raw);
            std::memcpy(&value, &raw, 2);
        }
    }
}

}  // namespace

SString LayoutInfoRec::GetIterator() const { return LayoutRecText(iterator, sizeof iterator); }
SString LayoutInfoRec::GetLayoutName() const { return LayoutRecText(layoutName, sizeof layoutName); }
SString LayoutInfoRec::GetDiscriminator() const { return LayoutRecText(discriminator, sizeof discriminator); }
SString LayoutInfoRec::GetIterationValue() const { return LayoutRecText(iterationValue, sizeof iterationValue); }
SString LayoutInfoRec::GetGroupName() const { return LayoutRecText(groupName, sizeof groupName); }

void LayoutInfoRec::SetIterator(const SString& text)
{
    // The limit itself comes from sizeof; the string is only handed to the failed check, so
    // resizing a field means changing both.
    SetLayoutRecText(iterator, sizeof iterator, text, "len < 128");
}

void LayoutInfoRec::SetLayoutName(const SString& text)
{
    SetLayoutRecText(layoutName, sizeof layoutName, text, "len < 64");
}

void LayoutInfoRec::SetDiscriminator(const SString& text)
{
    SetLayoutRecText(discriminator, sizeof discriminator, text, "len < 64");
}

void LayoutInfoRec::SetIterationValue(const SString& text)
{
    SetLayoutRecText(iterationValue, sizeof iterationValue, text, "len < 128");
}

void LayoutInfoRec::SetGroupName(const SString& text)
{
    SetLayoutRecText(groupName, sizeof groupName, text, "len < 128");
}

void LayoutInfoRec::ConvertDiscriminatorToArray(const SString& text, SStringArray& keywords)
{
    keywords.Clear();
    // Flag 4: a doubled "+" is a literal plus inside a keyword.
    text.GetTokens(keywords, "+", 4);
    keywords.RemoveEmptyStrings();
}

// Puts a plus behind each keyword and takes the last one off at the end: "a+b" and "c" become
// "a++b+c". The doubling is done on a copy, so the array keeps its keywords as they were.
void LayoutInfoRec::ConvertArrayToDiscriminator(SStringArray& keywords, SString& text)
{
    text = SString();
    for (SInt32 i = 0; i < keywords.GetCount(); ++i) {
        SString copy(*keywords[i]);
        copy.Replace('+', "++");
        // Doubled pluses and the separator count too: after 40 characters a keyword of 22 still
        // fits (63), one of 23 ends the loop. Shorter keywords behind it are not tried.
        if (text.Length() + copy.Length() + 1 > kDiscriminatorLimit)
            break;
        text.Append(copy).Append('+');
    }
    // With no keywords, or a first one that did not fit, there is no trailing plus to remove.
    if (text.Length() > 0)
        text.SetLength(text.Length() - 1);
}

// A new field wider than one byte needs its own line here; the texts, the two hide flags and the
// reserved bytes have no byte order.
void SwapLayoutBigToHost(LayoutInfoRec& r)
{
    SwapField(r.recordTag);
    SwapField(r.batchPanelsPerPage);
    SwapField(r.batchBodyHeight);
    SwapField(r.batchBodyWidth);
    SwapField(r.batchPanelArrangement);
    SwapField(r.batchPanelJustification);
    SwapField(r.singlePageBodyHeight);
    SwapField(r.singlePageBodyWidth);
    SwapField(r.printColumns);
    SwapField(r.layoutFlags);
    SwapField(r.defaultColumns);
    SwapField(r.pageBreaks);
    SwapField(r.magnification);
    // The coordinates are swapped one by one, since swapping a wider unit would also exchange
    // neighbouring coordinates.
    SwapField(r.windowPosition.top);
    SwapField(r.windowPosition.left);
    SwapField(r.windowPosition.bottom);
    SwapField(r.windowPosition.right);
    SwapField(r.recordVersion);
    SwapField(r.reportType);
}
