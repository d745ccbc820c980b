/*
 * Solves for the log-scale exponent, spaces values geometrically and turns the text form of a
 * compensation matrix into column-ordered blocks of doubles. A reader walks the text once, front
 * to back: the name line, the prefix and suffix line, the name lines, one line of values per row,
 * then optional sections headed by a word. Its position is the state the parsing steps share, so
 * they must run in that order. Blocks come from the memory manager, and a parse that fails frees
 * what it allocated before it returns.
 */
#include "Source/Data/Platforms/Compensation/Compensation.h"

#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

// Newton's method kept inside a bracket. For positive a and b the function rises throughout, goes
// to minus infinity at 0 and is 2ab at a, so exactly one root lies between. With a = 1 and b = 1
// it starts at 0.5, where g is 0.1137 and the slope 5, and the first step leads to 0.4773.
double Compensation::LogRoot(double a, double b)
{
    // Without b the root is a itself, the end of the bracket and not inside it.
    if (b == 0)
        return a;
    const double logA = std::log(a);
    auto g = [&](double x) { return 2 * std::log(x) + b * x + b * a - 2 * logA; };
    double low = 0, high = a;
    double x = a / 2;
    double step = high - low, previous = step;
    double gx = g(x), dg = 2 / x + b;
    for (SInt32 i = 0; i < 100; ++i) {
        // Bisect when the Newton step would leave the bracket, or when it is more than half the
        // step before last, which means convergence is too slow.
        if (((x - high) * dg - gx) * ((x - low) * dg - gx) >= 0 || std::fabs(2 * gx) > std::fabs(previous * dg)) {
            previous = step;
            step = (high - low) / 2;
            x = low + step;
            // The bracket has collapsed. (The first bisection may land on the
            // starting point a / 2 itself, which is no answer yet.)
            if (x == low)
                return x;
        } else {
            previous = step;
            step = gx / dg;
            const double last = x;
            x -= step;
            if (x == last)
                return x;
        }
        // The tolerance is absolute, in units of x, and applies to bisection and Newton steps
        // alike.
        if (std::fabs(step) < 1e-12)
            return x;
        gx = g(x);
        dg = 2 / x + b;
        // Since g rises, a negative value puts the root above x. Moving that end keeps the root
        // bracketed.
        if (gx < 0)
            low = x;
        else
            high = x;
    }
    return x;
}

// Both v[first] and x must be positive, as their logarithms are taken. From 1 towards 16 over four
// places gives 1, 2, 4, 8; the 16 itself is not written.
void Compensation::LogInterpolate(double* v, SInt32 first, SInt32 end, double x)
{
    const SInt32 n = end - first;
    if (n <= 0)
        return;
    // Read before the loop, which writes v[first] again.
    const double l0 = std::log(v[first]);
    const double l1 = std::log(x);
    const float fraction = 1.0f / float(n);
    for (SInt32 i = 0; i < n; ++i)
        v[first + i] = std::exp(l0 + i * double(fraction) * (l1 - l0));
}

// ---- matrix text ----------------------------------------------------------------------------

bool kBadCompNotified = false;

namespace {

// Numbers in matrix texts are C-locale text whatever the process locale.
locale_t CompTextCLocale()
{
    // Made on the first call and kept for the life of the process, so callers must not free it.
    static locale_t sLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return sLocale;
}

bool IsCompTextBlank(char c) { return c == ' ' || c == '\t'; }

// A number token as "%lf" reads it; 0 when it does not convert.
double CompTextNumber(const char* s, SInt32 n)
{
    // The token is copied to get a terminating zero. Read in place, an empty token would let
    // strtod skip the blank after it and take the next token's number.
    char small[64];
    std::string large;
    const char* text;
    if (n < SInt32(sizeof small)) {
        std::memcpy(small, s, size_t(n));
        small[n] = 0;
        text = small;
    } else {
        large.assign(s, size_t(n));
        text = large.c_str();
    }
    char* end = nullptr;
    const double v = strtod_l(text, &end, CompTextCLocale());
    // Only a token with no number at its start gives 0; "1.5x" gives 1.5, and "inf" or "nan" pass
    // through as such.
    return end == text ? 0 : v;
}

// One pass through a matrix text. Lines end at CR only; a line feed stays
// part of the text it precedes.
class CompTextReader {
public:
    // Keeps a pointer into the text, which must outlive the reader and stay unchanged meanwhile.
    explicit CompTextReader(const SString& text) : fData(text.Data()), fLength(text.Length()) {}

    bool AtEnd() const { return fPos >= fLength; }

    // The rest of the line; the position moves past its CR.
    void Line(SInt32& begin, SInt32& end)
    {
        begin = fPos;
        while (fPos < fLength && fData[fPos] != '\r')
            ++fPos;
        end = fPos;
        if (fPos < fLength) ++fPos;
    }

    // Up to the next stop character; the position moves past it. Answers the
    // stop character, or 0 at the end of the text.
    char Field(const char* stops, SInt32& begin, SInt32& end)
    {
        begin = fPos;
        while (fPos < fLength && std::strchr(stops, fData[fPos]) == nullptr)
            ++fPos;
        end = fPos;
        if (fPos >= fLength) return 0;
        return fData[fPos++];
    }

    // Trailing blanks are always removed, leading ones only on request, so a name keeps the blanks
    // in front of it.
    void Text(SInt32 begin, SInt32 end, bool trimLeading, SString& out) const
    {
        while (trimLeading && begin < end && IsCompTextBlank(fData[begin]))
            ++begin;
        while (end > begin && IsCompTextBlank(fData[end - 1]))
            --end;
        out.Assign(fData + begin, end - begin);
    }

    // One line of count values into block[first + k * stride], k = 0 ..
    // count - 1. Tokens end at one space or TAB each; empty tokens after the
    // values are allowed, anything else makes the line wrong (false).
    bool Values(double* block, SInt32 first, SInt32 stride, SInt32 count)
    {
        if (AtEnd()) return false;
        SInt32 begin, end;
        Line(begin, end);
        SInt32 taken = 0;
        SInt32 tokenStart = begin;
        // Runs to end inclusive so that the end of the line closes the last token; the i < end
        // test below keeps that position from being read.
        for (SInt32 i = begin; i <= end; ++i) {
            if (i < end && !IsCompTextBlank(fData[i])) continue;
            const SInt32 n = i - tokenStart;
            // An empty token among the first count is stored as 0. With count 2, "1 2" followed by
            // blanks is accepted, but "1", two spaces, "2" yields 1 and 0 and then fails on the
            // third token.
            if (taken < count)
                block[first + SInt64(taken) * stride] = CompTextNumber(fData + tokenStart, n);
            else if (n > 0)
                return false;
            ++taken;
            tokenStart = i + 1;
        }
        return taken >= count;
    }

    // The names of one line, tokens ending at TAB or CR; false when there
    // are more than kMaxCompMatrixSide.
    bool Names(SStringArray& names, SInt32& count)
    {
        count = 0;
        SString name;
        for (;;) {
            SInt32 begin, end;
            const char stop = Field("\t\r", begin, end);
            // Tested once a further field has been read, so exactly the maximum is accepted. A TAB
            // after the last name adds an empty name, which counts too.
            if (count == kMaxCompMatrixSide) return false;
            Text(begin, end, false, name);
            names[count]->Assign(name);
            ++count;
            if (stop != '\t') return true;
        }
    }

private:
    const char* fData;
    SInt32 fLength;
    SInt32 fPos = 0;
};

OSErr NewCompBlock(double*& block, SInt64 count)
{
    if (block != nullptr) return noErr;   // a section given twice fills its block again
    // The size fits 32 bits because sides are limited to 256: 65536 doubles take 524288 bytes.
    block = reinterpret_cast<double*>(SMemoryManager::MyNewPtrClear(SInt32(count * SInt64(sizeof(double)))));
    if (block != nullptr) return noErr;
    const OSErr err = MemError();
    // A failure must not be reported as noErr, even when MemError has nothing to tell.
    return err != noErr ? err : OSErr(memFullErr);
}

}  // namespace

// Nulling the pointer makes a second call harmless. Not for the pointer from Wanted, which is no
// allocated block.
void Compensation::FreeBlock(double*& block)
{
    if (block != nullptr) SMemoryManager::MyDisposePtr(block);
    block = nullptr;
}

double* Compensation::Wanted()
{
    static double sWanted = 0;
    return &sWanted;
}

UInt8 Compensation::LookupCompensationAttribute(SString& line)
{
    SInt32 begin = 0, end = line.Length();
    const char* s = line.Data();
    while (begin < end && IsCompTextBlank(s[begin]))
        ++begin;
    while (end > begin && IsCompTextBlank(s[end - 1]))
        --end;
    const std::string word(s + begin, size_t(end - begin));
    // Tested before the upper-casing, so "af" is no section. The whole trimmed line must match; a
    // word followed by anything else is none.
    if (word == "AF") return kCompSectionAutofluorescence;
    std::string upper = word;
    for (char& c : upper)
        c = SString::ToUpper(c);
    if (upper == "AUTOFLUORESCENCE") return kCompSectionAutofluorescence;
    if (upper == "ORIGINAL") return kCompSectionOriginal;
    if (upper == "WEIGHTS") return kCompSectionWeights;
    if (upper == "ORIGIN") return kCompSectionOrigin;
    if (upper == "SPECEDITFACTORS") return kCompSectionSpecEditFactors;
    return kCompSectionNone;
}

SInt16 Compensation::ParseSpecification(SString& text, SStringArray& rowNames, SStringArray& colNames,
                                        double*& values, SInt32& rows, SInt32& cols, SString& prefix,
                                        SString& suffix, SString& name, double*& original, double*& weights,
                                        double*& origin, double*& specEditFactors)
{
    // The requests are noted before the pointers are cleared. Left in place, a request pointer
    // would pass for an allocated block in NewCompBlock and be written to and freed.
    const bool wantValues = values != nullptr, wantOriginal = original != nullptr;
    const bool wantWeights = weights != nullptr, wantOrigin = origin != nullptr;
    const bool wantFactors = specEditFactors != nullptr;
    values = original = weights = origin = specEditFactors = nullptr;
    rows = cols = 0;

    CompTextReader reader(text);
    SInt16 result = noErr;
    auto fail = [&](SInt16 code) {
        FreeBlock(values);
        FreeBlock(original);
        FreeBlock(weights);
        FreeBlock(origin);
        FreeBlock(specEditFactors);
        rows = cols = 0;
        return code;
    };

    SInt32 begin, end;
    reader.Line(begin, end);
    reader.Text(begin, end, true, name);
    // A leading '*' marks a matrix with its own line of column names; the star stays in the name.
    const bool spectral = name.StartsWith('*');
    reader.Field("\t", begin, end);
    reader.Text(begin, end, true, prefix);
    reader.Field("\r", begin, end);
    reader.Text(begin, end, true, suffix);

    SInt32 r = 0, c = 0;
    // The AtEnd test matters because Names would take an exhausted text as one empty name.
    if (reader.AtEnd() || !reader.Names(rowNames, r)) return fail(kCompSpecMalformedErr);
    if (spectral) {
        if (reader.AtEnd() || !reader.Names(colNames, c)) return fail(kCompSpecMalformedErr);
    } else {
        for (SInt32 i = 0; i < r; ++i)
            colNames[i]->Assign(*rowNames[i]);
        c = r;
    }
    rows = r;
    cols = c;
    if (!wantValues) return noErr;

    const SInt64 cells = SInt64(r) * c;
    if ((result = NewCompBlock(values, cells)) != noErr) return fail(result);
    // Each line fills one row of a column-ordered block: with 2 rows and 3 columns, row 1 goes to
    // elements 1, 3 and 5.
    for (SInt32 row = 0; row < r; ++row)
        if (!reader.Values(values, row, r, c)) return fail(kCompSpecMalformedErr);

    while (!reader.AtEnd()) {
        reader.Line(begin, end);
        SString header;
        reader.Text(begin, end, true, header);
        switch (LookupCompensationAttribute(header)) {
        case kCompSectionAutofluorescence:
            // Recognised but unused: its line of values is passed over.
            if (!reader.AtEnd()) reader.Line(begin, end);
            break;
        case kCompSectionOriginal:
            // The value lines of a section not asked for are left to the loop, which reads them as
            // headers; numbers match no section word.
            if (!wantOriginal) break;
            if ((result = NewCompBlock(original, cells)) != noErr) return fail(result);
            for (SInt32 row = 0; row < r; ++row)
                if (!reader.Values(original, row, r, r)) return fail(kCompSpecMalformedErr);
            break;
        case kCompSectionWeights:
            if (!wantWeights) break;
            // One weight per column, on a single line.
            if ((result = NewCompBlock(weights, c)) != noErr) return fail(result);
            if (!reader.Values(weights, 0, 1, c)) return fail(kCompSpecMalformedErr);
            break;
        case kCompSectionOrigin:
            if (!wantOrigin) break;
            if ((result = NewCompBlock(origin, c)) != noErr) return fail(result);
            if (!reader.Values(origin, 0, 1, c)) return fail(kCompSpecMalformedErr);
            break;
        case kCompSectionSpecEditFactors:
            if (!wantFactors) break;
            if ((result = NewCompBlock(specEditFactors, SInt64(r) * r)) != noErr) return fail(result);
            for (SInt32 row = 0; row < r; ++row)
                if (!reader.Values(specEditFactors, row, r, r)) return fail(kCompSpecMalformedErr);
            break;
        default:
            break;   // other lines, "BackgroundInfo" and its values among them
        }
    }
    return noErr;
}

void Compensation::GetCompensationItems(SString& text, SStringArray& rowNames, SStringArray& colNames,
                                        double*& values, SInt32& rows, SInt32& cols, SString& name,
                                        double*& original, double*& weights, double*& origin,
                                        double*& specEditFactors)
{
    SString prefix, suffix;
    // All five requests can share one address, since the parser only compares them with null and
    // then replaces them.
    values = original = weights = origin = specEditFactors = Wanted();
    ParseSpecification(text, rowNames, colNames, values, rows, cols, prefix, suffix, name, original, weights,
                       origin, specEditFactors);
}
