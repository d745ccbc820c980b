/*
 * Implements the text functions of the formula language. Each Evaluate first has its base class
 * evaluate the arguments, then checks their kinds where a text is required. It hands a text result
 * back through text with isString set and returns 0, or returns a number. The list functions share
 * macros: one generates the constructor with its argument check, the other opens each evaluation
 * and repeats that check on the evaluated arguments. Positions in formulas count from 1 and are
 * turned into byte offsets from 0.
 */
#include "Source/Data/Parser/TextFunctions.h"

#include "SClass/Strings/SStringArray.h"

#include <algorithm>
#include <cstring>

namespace {

// Case-sensitive byte comparison of the beginning or the end.
bool BeginsWith(const SString& text, const SString& part)
{
    // The length test comes first so that memcmp never reads past the end of text. An empty part
    // matches every text.
    return part.Length() <= text.Length() &&
           std::memcmp(text.Data(), part.Data(), static_cast<size_t>(part.Length())) == 0;
}

bool FinishesWith(const SString& text, const SString& part)
{
    // The comparison starts part.Length() bytes before the end: for "abcde" and "de" at offset 3.
    return part.Length() <= text.Length() &&
           std::memcmp(text.Data() + text.Length() - part.Length(), part.Data(),
                       static_cast<size_t>(part.Length())) == 0;
}

// Position of part in text at or after start, ignoring case; -1 when none.
SInt32 FindCaseless(const SString& text, const SString& part, SInt32 start)
{
    // An empty part counts as not found, unlike in BeginsWith and FinishesWith, where it matches.
    if (part.IsEmpty())
        return -1;
    SString p(part);
    return text.Find(static_cast<const char*>(p), start, false);
}

// Does no clamping: the caller must keep from and count inside text. The narrowing of count is
// harmless then, since it cannot exceed a Length().
SString Piece(const SString& text, SInt64 from, SInt64 count)
{
    return SString(text.Data() + from, static_cast<SInt32>(count));
}

}   // namespace

// ---- one-argument functions ----------------------------------------------------------------------

double NumToCharFunction::Evaluate(SString& text, bool& isString)
{
    EvaluateArgument(text, isString);
    // text was also passed to EvaluateArgument, so the result may only be written once that call
    // is done.
    text.Assign(ArgumentNumber(), 0);
    isString = true;
    return 0.0;
}

double CharToNumFunction::Evaluate(SString& text, bool& isString)
{
    EvaluateArgument(text, isString);
    if (!ElementIsString())
        ThrowError(kParseStringRequired, 0, 0);
    // Starting at 0 gives a defined result even if CopyTo stores nothing.
    double x = 0.0;
    fText.CopyTo(x);
    return x;
}

double LengthFunction::Evaluate(SString& text, bool& isString)
{
    EvaluateArgument(text, isString);
    if (!ElementIsString())
        ThrowError(kParseStringRequired, 0, 0);
    // Counted in bytes, the same unit as the positions used by the list functions below.
    return static_cast<double>(fText.Length());
}

double UppercaseFunction::Evaluate(SString& text, bool& isString)
{
    EvaluateArgument(text, isString);
    if (!ElementIsString())
        ThrowError(kParseStringRequired, 0, 0);
    text.Assign(fText);
    text.ToUpper();
    isString = true;
    return 0.0;
}

double LowercaseFunction::Evaluate(SString& text, bool& isString)
{
    EvaluateArgument(text, isString);
    if (!ElementIsString())
        ThrowError(kParseStringRequired, 0, 0);
    text.Assign(fText);
    text.ToLower();
    isString = true;
    return 0.0;
}

// ---- list functions ---------------------------------------------------------------------------------

// count: the required number of arguments (FIND takes 2 or 3, marked -1);
// texts: bit i set when argument i must be a text.
#define QY_TEXT_LIST_FUNCTION(Name, count, texts)                                          \
    Name::Name(ParseInfo* info) : ComplexFunctionParser(info) { CheckParameters(true); }   \
    ParseErrorType Name::CheckParametersSelf()                                             \
    {                                                                                      \
        const SInt32 n = GetArgumentCount();                                               \
        if ((count) < 0 ? (n < 2 || n > 3) : n != (count))                                 \
            return kParseWrongArgumentCount;                                               \
        for (SInt32 i = 0; i < n; ++i)                                                     \
            if (((texts) >> i) & 1)                                                        \
                if (!ElementIsString(i))                                                   \
                    return kParseStringRequired;                                           \
        return ExtraCheck();                                                               \
    }

namespace {
inline ParseErrorType NoExtraCheck() { return kParseNoError; }
}   // namespace

// The list macro mentions ExtraCheck(), which is resolved where the macro is used, not where it is
// defined. The name must therefore be defined before the uses below, and it can be redefined for a
// function that needs one more test.
#define ExtraCheck NoExtraCheck
// Bit 0 stands for the first argument: 0b101 demands texts as arguments 0 and 2 and leaves
// argument 1 untested. The count is tested first, so ElementIsString is asked only about arguments
// that exist.
QY_TEXT_LIST_FUNCTION(SubStringFunction, 3, 0b001)
QY_TEXT_LIST_FUNCTION(FindStringFunction, -1, 0b011)
QY_TEXT_LIST_FUNCTION(WordFunction, 3, 0b101)
QY_TEXT_LIST_FUNCTION(ReplaceStringFunction, 3, 0b111)
QY_TEXT_LIST_FUNCTION(Replace1StringFunction, 3, 0b111)
QY_TEXT_LIST_FUNCTION(DeleteFunction, 3, 0b001)
QY_TEXT_LIST_FUNCTION(InsertFunction, 3, 0b011)
QY_TEXT_LIST_FUNCTION(StartStringFunction, 2, 0b011)
QY_TEXT_LIST_FUNCTION(EndStringFunction, 2, 0b011)
QY_TEXT_LIST_FUNCTION(ContainsStringFunction, 2, 0b011)
#undef ExtraCheck
// TRUN's count must not be a text.
#define ExtraCheck() (ElementIsString(1) ? kParseStringRequired : kParseNoError)
QY_TEXT_LIST_FUNCTION(TruncateStringFunction, 2, 0b001)
#undef ExtraCheck
#undef QY_TEXT_LIST_FUNCTION

// Evaluates the arguments, sets the result kind and repeats the check.
#define QY_BEGIN_TEXT_EVALUATION(isText)                                                   \
    ComplexFunctionParser::Evaluate(text, isString);                                       \
    isString = (isText);                                                                   \
    CheckParameters(true);

double SubStringFunction::Evaluate(SString& text, bool& isString)
{
    // Must come before any argument is read. The macro sets isString after the base evaluation
    // because that call receives the same variable.
    QY_BEGIN_TEXT_EVALUATION(true)
    const SString& source = ArgumentText(0);
    // Widened before subtracting, so the smallest 32-bit number does not overflow.
    const SInt64 pos = static_cast<SInt64>(TruncateToLong(ArgumentValue(1))) - 1;
    const SInt64 count = TruncateToLong(ArgumentValue(2));
    const SInt64 length = source.Length();
    // source is still read after this, so it must not be the same object as text.
    ClearText(text);
    if (pos < 0 || pos >= length)
        return 0.0;
    // A count of -1 means up to the end; 0 and other negative counts give an empty text. With
    // "abcdef", position 5 and count 10, pos is 4 and the count is cut to 2, giving "ef".
    if (count == -1)
        text.Assign(Piece(source, pos, length - pos));
    else if (count >= 1)
        text.Assign(Piece(source, pos, std::min(count, length - pos)));
    return 0.0;
}

double FindStringFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(false)
    const SString& source = ArgumentText(0);
    const SString& part = ArgumentText(1);
    SInt64 from = GetArgumentCount() == 3 ? TruncateToLong(ArgumentValue(2)) : 0;
    // A missing start, or one below 1, searches from the first byte.
    const SInt32 start = from < 1 ? 0 : static_cast<SInt32>(from - 1);
    ClearText(text);
    const SInt32 at = FindCaseless(source, part, start);
    // Back to a position from 1, which leaves 0 free for "not found": "L" in "Hello" is met at
    // offset 2 and gives 3.
    return at < 0 ? 0.0 : static_cast<double>(at + 1);
}

double WordFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(true)
    SStringArray words;
    SString delimiters(ArgumentText(2));
    const SInt32 count =
        ArgumentText(0).GetTokens(words, static_cast<const char*>(delimiters), 0, nullptr);
    ClearText(text);
    if (count < 1)
        return 0.0;
    // The word number is clamped, not rejected: among three words, 0 gives the first and 9 the
    // last.
    SInt64 n = static_cast<SInt64>(TruncateToLong(ArgumentValue(1))) - 1;
    if (n < 0)
        n = 0;
    if (n >= count)
        n = count - 1;
    text.Assign(*words[static_cast<SInt32>(n)]);
    return 0.0;
}

double ReplaceStringFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(true)
    const SString& source = ArgumentText(0);
    const SString& old = ArgumentText(1);
    const SString& replacement = ArgumentText(2);
    ClearText(text);
    // With an empty old text the loop below would match without advancing i and never end.
    if (old.IsEmpty()) {
        text.Assign(source);
        return 0.0;
    }
    // Left to right, case-sensitive, without overlapping.
    SInt32 i = 0;
    const SInt32 n = source.Length(), m = old.Length();
    while (i < n) {
        // Inserted replacements are not searched again, as only source is scanned. Replacing "aa"
        // by "b" in "aaa" matches at 0, then copies the last "a", giving "ba".
        if (i + m <= n && std::memcmp(source.Data() + i, old.Data(), static_cast<size_t>(m)) == 0) {
            text.Append(replacement);
            i += m;
        } else {
            text.Append(source.Data()[i]);
            ++i;
        }
    }
    return 0.0;
}

double Replace1StringFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(true)
    const SString& source = ArgumentText(0);
    const SString& old = ArgumentText(1);
    text.Assign(source);
    // Only the first occurrence is replaced and case is ignored, unlike in ReplaceStringFunction.
    const SInt32 at = FindCaseless(source, old, 0);
    if (at < 0)
        return 0.0;
    text.Assign(Piece(source, 0, at));
    text.Append(ArgumentText(2));
    // The tail starts after the matched bytes: "Hello" with "L" replaced by "x" becomes "He", "x"
    // and "lo".
    text.Append(source.Data() + at + old.Length(), source.Length() - at - old.Length());
    return 0.0;
}

double DeleteFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(true)
    const SString& source = ArgumentText(0);
    const SInt64 pos = static_cast<SInt64>(TruncateToLong(ArgumentValue(1))) - 1;
    const SInt64 count = TruncateToLong(ArgumentValue(2));
    const SInt64 length = source.Length();
    // The unchanged source is the result when the position lies outside it or the count is 0.
    text.Assign(source);
    if (pos < 0 || pos >= length || count == 0)
        return 0.0;
    // Any negative count deletes to the end. Limiting n to length - pos keeps the tail length
    // below from going negative. For "abcdef", position 3 and count 2, "ab" and "ef" remain.
    const SInt64 n = count < 0 ? length - pos : std::min(count, length - pos);
    text.Assign(Piece(source, 0, pos));
    text.Append(source.Data() + pos + n, static_cast<SInt32>(length - pos - n));
    return 0.0;
}

double InsertFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(true)
    const SString& source = ArgumentText(0);
    const SString& insert = ArgumentText(1);
    SInt64 pos = static_cast<SInt64>(TruncateToLong(ArgumentValue(2))) - 1;
    const SInt64 length = source.Length();
    text.Assign(source);
    // A position below 1 inserts nothing and returns the source as it is.
    if (pos < 0 || insert.IsEmpty())
        return 0.0;
    if (pos > length)
        pos = length;   // beyond the end appends
    // The new text goes in front of the byte at the given position: "X" at 2 in "abc" gives
    // "aXbc".
    text.Assign(Piece(source, 0, pos));
    text.Append(insert);
    text.Append(source.Data() + pos, static_cast<SInt32>(length - pos));
    return 0.0;
}

double StartStringFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(false)
    ClearText(text);
    // Case matters here, and an empty second argument gives 1.
    return BeginsWith(ArgumentText(0), ArgumentText(1)) ? 1.0 : 0.0;
}

double EndStringFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(false)
    ClearText(text);
    return FinishesWith(ArgumentText(0), ArgumentText(1)) ? 1.0 : 0.0;
}

double ContainsStringFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(false)
    ClearText(text);
    // Ignores case, and an empty second argument gives 0, both unlike the start and end tests
    // above.
    return FindCaseless(ArgumentText(0), ArgumentText(1), 0) >= 0 ? 1.0 : 0.0;
}

double TruncateStringFunction::Evaluate(SString& text, bool& isString)
{
    QY_BEGIN_TEXT_EVALUATION(true)
    const SString& source = ArgumentText(0);
    const SInt64 n = TruncateToLong(ArgumentValue(1));
    const SInt64 length = source.Length();
    // A negative n drops bytes from the end instead of keeping them from the start: for "abcdef",
    // 2 gives "ab", -2 gives "abcd" and -6 or less gives an empty text. The tests run in this
    // order so that Piece gets a length within source.
    if (n >= length)
        text.Assign(source);
    else if (n >= 0)
        text.Assign(Piece(source, 0, n));
    else if (-n >= length)
        ClearText(text);
    else
        text.Assign(Piece(source, 0, length + n));
    return 0.0;
}
