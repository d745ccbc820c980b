// Matrices that data files carry in their keywords ("$SPILLOVER", "$SPILL",
// "SPILL", "$COMP"), converted to matrix texts, and the sample's assigned
// matrix given back as a "$SPILLOVER" value.
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using SpillTokens = std::vector<std::string>;

// Text between commas is kept as it stands, so "2,,a" gives three tokens with an empty middle one.
// The result holds at least one token even for an empty value, which is why callers may read
// tokens[0] without a check.
SpillTokens SplitSpilloverValue(const SString& value)
{
    SpillTokens tokens;
    const char* p = value.Data();
    const SInt32 n = value.Length();
    std::string token;
    for (SInt32 i = 0; i < n; ++i) {
        if (p[i] == ',') {
            tokens.push_back(token);
            token.clear();
        } else {
            token.push_back(p[i]);
        }
    }
    // The text after the last comma has no comma of its own to close it. A trailing comma
    // therefore adds an empty token, which counts in the size checks.
    tokens.push_back(token);
    return tokens;
}

// A name or value that would break the lines or fields of a matrix text.
bool SpillHasLineBreaker(const std::string& s)
{
    return s.find_first_of("\t\r\n") != std::string::npos;
}

std::string SpillTrimSpaces(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// The leading integer of a token (0 when there is none).
SInt32 SpillInteger(const std::string& s)
{
    SInt32 v = 0;
    SString(s.c_str()).CopyTo(v);
    return v;
}

// An unreadable token and a written zero can both end up as 0. The optional flag tells them apart
// through the count that CopyTo returns.
float SpillFloat(const std::string& s, bool* read = nullptr)
{
    float v = 0;
    const SInt32 r = SString(s.c_str()).CopyTo(v);
    if (read != nullptr) *read = r == 1;
    return v;
}

// The token count n + n^2 + 1 (or n^2 + 1) of a side n, refusing sides a
// matrix cannot have.
bool SpillSideFits(SInt32 n, int64_t expected, size_t count)
{
    // Callers work out expected in 64 bits before n is known to be in range, so a huge or negative
    // leading integer cannot overflow on its way here. For n = 3 the spillover form needs 3 + 9 +
    // 1 = 13 tokens and "$COMP" needs 10.
    if (n < 1 || n > kMaxCompMatrixSide) return false;
    return int64_t(count) == expected;
}

// Starts a matrix text. The caller adds a line of tab-separated names and then one line per matrix
// row, with '\r' ending each line.
void AppendSpillHeader(SString& text)
{
    text.Append(kAcquisitionDefinedName);
    text.Append('\r');
    text.Append("<\t>\r");
}

bool SpillStartsWith(const SString& s, const char* prefix) { return s.StartsWith(prefix); }

bool SpillEndsWith(const SString& s, const char* suffix)
{
    const std::string a(s.Data(), size_t(s.Length()));
    const std::string b(suffix);
    // The size test comes first because a.size() - b.size() is unsigned and would wrap for a
    // string shorter than the suffix.
    return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
}

bool SpillContains(const SString& s, const char* part)
{
    return std::string(s.Data(), size_t(s.Length())).find(part) != std::string::npos;
}

// The sample's parameter named name, or null.
GParameter* SpillParmNamed(FSample& sample, const char* name)
{
    const SInt16 i = sample.FindParmIndex(SString(name));
    return i < 0 ? nullptr : sample.GetParmNoLoad(i);
}

// The assigned matrix's names (values on request); false without one.
struct AssignedCompMatrix {
    SStringArray rowNames, colNames;
    double* values = nullptr;
    SInt32 rows = 0, cols = 0;
    ~AssignedCompMatrix()
    {
        if (values != nullptr) SMemoryManager::MyDisposePtr(values);
    }
    bool Read(FSample& sample, bool withValues)
    {
        if (sample.GetCompensatorID() == 0) return false;
        SString text;
        FCalcDimMgr::FindByID(sample.GetCompensatorID(), text, &sample);
        if (text.IsBlank()) return false;
        SString prefix, suffix, name;
        // Compensation::Wanted() is a marker that asks the parser for a block, while null asks for
        // none. Callers that need just names or sizes pass false and get no values.
        values = withValues ? Compensation::Wanted() : nullptr;
        double *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
        // Read without creating parameters: the writer asks in the middle of
        // writing a file whose parameters are already counted.
        const SInt16 err = Compensation::ParseSpecification(text, rowNames, colNames, values, rows, cols, prefix,
                                                            suffix, name, original, weights, origin, factors);
        if (err != noErr) {
            rows = cols = 0;
            return false;
        }
        return rows > 0;
    }
};

// A whole decimal number of at least one digit.
bool SpillDFCNumber(const std::string& s, SInt32& value)
{
    // Six digits at most keep the product below within SInt32. Signs and spaces are refused too,
    // so a keyword such as "$DFC1TO2X" is skipped instead of being read in part.
    if (s.empty() || s.size() > 6) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The spillover-form text of "$DFC" i "TO" j keywords (percentages of
// fluorescence parameter i seen in detector j); false when they give none.
bool SpillFromDFCKeywords(FSample& sample, SString& text)
{
    FFCSHeader* header = sample.GetFCSHeader();
    if (header == nullptr) return false;
    std::vector<SInt32> fluorescence;   // parameter numbers, 1-based
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
        GParameter* p = sample.GetParmNoLoad(i);
        if (p != nullptr && GParameter::IsFluorescenceParameter(p->Name(), p)) fluorescence.push_back(i + 1);
    }
    const SInt32 f = SInt32(fluorescence.size());
    if (f < 2) return false;
    // One row and one column more than needed, so the 1-based keyword numbers index it directly.
    // Entries with no keyword stay 0.
    std::vector<float> m(size_t(f + 1) * size_t(f + 1), 0.0f);
    std::vector<bool> used(size_t(f + 1), false);
    bool anyValue = false;
    for (SInt32 k = 1; k <= SInt32(header->GetCount()); ++k) {
        SString key, value;
        header->GetKeywordValueByIndex(k, key, value);
        const std::string name(key.Data(), size_t(key.Length()));
        if (name.compare(0, 4, "$DFC") != 0) continue;
        // "$DFC3TO12" has its "TO" at index 5, so the digits before it give i = 3 and those from
        // index 7 give j = 12.
        const size_t to = name.find("TO", 4);
        if (to == std::string::npos) continue;
        SInt32 i = 0, j = 0;
        if (!SpillDFCNumber(name.substr(4, to - 4), i) || !SpillDFCNumber(name.substr(to + 2), j)) continue;
        // These limits keep i and j inside m and used, which have f + 1 entries a side.
        if (i < 1 || j < 1 || i >= sample.GetNParms() || j >= sample.GetNParms() || i > f || j > f) continue;
        float v = 0;
        value.CopyTo(v);
        v *= 0.01f;
        m[size_t(i) * size_t(f + 1) + size_t(j)] = v;
        // A zero does not mark its parameters as used, so a parameter with nothing but zeros is
        // left out of the matrix altogether.
        if (v != 0) {
            anyValue = true;
            used[size_t(i)] = used[size_t(j)] = true;
        }
    }
    std::vector<SInt32> numbers;
    for (SInt32 k = 1; k <= f; ++k)
        if (used[size_t(k)]) numbers.push_back(k);
    if (!anyValue || numbers.size() < 2) return false;
    text.Clear();
    // With fluorescence parameters 3, 4 and 5 and a single "$DFC1TO2" of 10, the used numbers are
    // 1 and 2. The text then holds 2, the parameter numbers 3 and 4, and the values 1, 0.1, 0, 1.
    // The diagonal is written as 1 whatever the keywords say.
    text.Append(SInt32(numbers.size()));
    for (SInt32 k : numbers) {
        text.Append(',');
        text.Append(fluorescence[size_t(k - 1)]);
    }
    for (SInt32 r : numbers)
        for (SInt32 c : numbers) {
            text.Append(',');
            if (r == c)
                text.Append('1');
            else
                text.Append(m[size_t(r) * size_t(f + 1) + size_t(c)], 0);
        }
    return true;
}

bool SpillTextSolvableNow(SString& text);

// Whether the events can be solved by a converted text's matrix, factored
// as their compensation factors it. The wells of a plate share their
// matrix, asked of it several times each: the last few answers are kept.
bool SpillTextSolvable(SString& text)
{
    struct Answer {
        std::string text;
        bool solvable = false;
    };
    constexpr size_t kKept = 4;
    thread_local std::vector<Answer> tKept;
    // This views the characters of text itself and is read again after the matrix has been
    // factored, so text must not change in between.
    const std::string_view asked(text.Data(), size_t(text.Length()));
    for (size_t i = 0; i < tKept.size(); ++i)
        if (tKept[i].text == asked) {
            const bool solvable = tKept[i].solvable;
            // Moves the hit to the front and shifts those before it back by one: a hit on C in A,
            // B, C gives C, A, B. The answer is copied out beforehand because index i then refers
            // to another entry.
            std::rotate(tKept.begin(), tKept.begin() + static_cast<std::ptrdiff_t>(i),
                        tKept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return solvable;
        }
    const bool solvable = SpillTextSolvableNow(text);
    // The last entry is the one asked for longest ago, so it is the one to give way.
    if (tKept.size() >= kKept) tKept.pop_back();
    tKept.insert(tKept.begin(), Answer{std::string(asked), solvable});
    return solvable;
}

// Parses the text, lays its values out by rows and tries the LU factoring on them. A text that
// does not parse, or whose matrix is not square or is too large, counts as not solvable.
bool SpillTextSolvableNow(SString& text)
{
    SStringArray rowNames, colNames;
    double* values = Compensation::Wanted();
    double *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
    SInt32 rows = 0, cols = 0;
    SString prefix, suffix, name;
    const SInt16 err = Compensation::ParseSpecification(text, rowNames, colNames, values, rows, cols, prefix, suffix,
                                                        name, original, weights, origin, factors);
    // If the parser left the marker in place there is no block. It must become null here, or the
    // marker itself would be passed on to be read and freed.
    if (values == Compensation::Wanted()) values = nullptr;
    bool solvable = false;
    if (err == noErr && values != nullptr && rows == cols && rows >= 1 && rows <= kMaxCompMatrixSide) {
        // By rows, as the solve reads it: by columns that is the transpose.
        const size_t n = size_t(rows);
        std::vector<double> block(n * n);
        // The parser's values lie by columns. For n = 2, row 0, column 1 is taken from values[2]
        // and stored in block[1].
        for (size_t r = 0; r < n; ++r)
            for (size_t c = 0; c < n; ++c) block[r * n + c] = values[r + c * n];
        solvable = Compensation::LUDecomposable(block.data(), short(rows));
    }
    // Reached on failure as well as success, so blocks handed out before a parse error are
    // released too.
    Compensation::FreeBlock(values);
    Compensation::FreeBlock(original);
    Compensation::FreeBlock(weights);
    Compensation::FreeBlock(origin);
    Compensation::FreeBlock(factors);
    return solvable;
}

// The keyword whose value defines the sample's own matrix: the first present
// of "$SPILLOVER", "$SPILL" or "SPILL", "$COMP", the "$DFC" keywords of a
// marked file. False when there is none.
bool FindCompKeyword(FSample& sample, SString& text, ESpilloverKeywordType& kind, SString* keywordName)
{
    auto keyword = [&sample, keywordName](SInt32 which, SString& value) {
        const SString name(FCSKeywords[which]);
        // A blank value counts as absent, so the search goes on to the next keyword.
        if (!sample.GetKeywordValue(name, value, true) || value.IsBlank()) return false;
        if (keywordName != nullptr) keywordName->Assign(name);
        return true;
    };
    if (keyword(kFCS_SPILLOVER, text)) {
        kind = kSpilloverKeywordSPILLOVER;
    } else if (keyword(kFCS_SPILL, text) || keyword(kFCS_SPILL_LEGACY, text)) {
        kind = kSpilloverKeywordSPILL;
    } else if (keyword(kFCS_COMP, text)) {
        kind = kSpilloverKeywordCOMP;
    } else {
        SString corrected;
        if (!sample.GetKeywordValue(SString(sKeywordCXPCorrection), corrected, true) ||
            !corrected.IsEqual(SString("Yes")) || !SpillFromDFCKeywords(sample, text))
            return false;
        // The text built from the "$DFC" keywords is in spillover form with parameter numbers in
        // place of names, and the converter recognizes numbers for this kind alone.
        kind = kSpilloverKeywordSPILLOVER;
        if (keywordName != nullptr) keywordName->Assign("$DFC");
    }
    return true;
}

// The keyword matrix of one sample as found, converted and hashed, kept
// while an StKeywordMatrixOnce of it lives on this thread.
struct KeywordMatrixMemo {
    const FSample* sample = nullptr;
    bool converted = false;
    bool found = false;
    SString value;
    ESpilloverKeywordType kind = kSpilloverKeywordCOMP;
    SString text;
    bool hashed = false;
    bool hashFound = false;
    UInt32 hash = 0;
};

// The innermost live memo of this thread, or null. Outer ones are reached through the fOuter of
// the StKeywordMatrixOnce that replaced them.
thread_local KeywordMatrixMemo* tKeywordMatrixMemo = nullptr;

KeywordMatrixMemo* KeywordMemoOf(const FSample& sample)
{
    KeywordMatrixMemo* memo = tKeywordMatrixMemo;
    // A memo for another sample is no use here. Callers then simply compute the answer again, so
    // nesting objects for different samples costs time but does not change results.
    return memo != nullptr && memo->sample == &sample ? memo : nullptr;
}

// The comp keyword's value, kind and its conversion (empty when it does not
// convert); false without such a keyword.
bool ConvertedCompKeyword(FSample& sample, SString& value, ESpilloverKeywordType& kind, SString& text)
{
    KeywordMatrixMemo* memo = KeywordMemoOf(sample);
    if (memo != nullptr && memo->converted) {
        value.Assign(memo->value);
        kind = memo->kind;
        text.Assign(memo->text);
        return memo->found;
    }
    text.Clear();
    const bool found = FindCompKeyword(sample, value, kind, nullptr);
    // Leaves text empty for a value that is malformed, an identity, or not solvable; found still
    // says that the keyword was there.
    if (found) sample.ConvertCompKeywordValue(value, kind, text);
    if (memo != nullptr) {
        memo->converted = true;
        memo->found = found;
        memo->value.Assign(value);
        memo->kind = kind;
        memo->text.Assign(text);
    }
    return found;
}

}  // namespace

// Objects must end in the reverse order of their creation and on the same thread, since End puts
// back the memo that was current at construction.
FSample::StKeywordMatrixOnce::StKeywordMatrixOnce(const FSample& sample)
    : fMemo(new KeywordMatrixMemo), fOuter(tKeywordMatrixMemo)
{
    static_cast<KeywordMatrixMemo*>(fMemo)->sample = &sample;
    tKeywordMatrixMemo = static_cast<KeywordMatrixMemo*>(fMemo);
}

FSample::StKeywordMatrixOnce::~StKeywordMatrixOnce() { End(); }

void FSample::StKeywordMatrixOnce::End()
{
    // Lets End be called early: the destructor then finds null and neither frees the memo twice
    // nor restores an outdated outer one.
    if (fMemo == nullptr) return;
    tKeywordMatrixMemo = static_cast<KeywordMatrixMemo*>(fOuter);
    delete static_cast<KeywordMatrixMemo*>(fMemo);
    fMemo = nullptr;
}

// The value handed out is the raw keyword value, not the converted text, and it is assigned only
// on success. Kind is reset to the "$COMP" kind even when the answer is false.
bool FSample::HasKeywordDefinedCompMatrix(SString* value, ESpilloverKeywordType* kind)
{
    if (kind != nullptr) *kind = kSpilloverKeywordCOMP;
    SString text, converted;
    ESpilloverKeywordType found = kSpilloverKeywordCOMP;
    // A keyword present but not convertible hides the others.
    if (!ConvertedCompKeyword(*this, text, found, converted) || converted.IsEmpty()) return false;
    if (value != nullptr) value->Assign(text);
    if (kind != nullptr) *kind = found;
    return true;
}

// Tells a singular matrix from a malformed value. It goes through ConvertKeywordMatrix because
// ConvertCompKeywordValue clears the text in both cases. A "$COMP" matrix shows up as singular
// when its inversion fails, the others when the converted text cannot be factored. The memo is
// bypassed, as it does not hold the keyword's name.
bool FSample::KeywordCompMatrixUnsolvable(SString& keyword)
{
    keyword.Clear();
    SString text, converted, name;
    ESpilloverKeywordType found = kSpilloverKeywordCOMP;
    if (!FindCompKeyword(*this, text, found, &name)) return false;
    const bool singular =
        ConvertKeywordMatrix(text, found, converted) || (!converted.IsEmpty() && !SpillTextSolvable(converted));
    if (singular) keyword.Assign(name);
    return singular;
}

void FSample::ConvertKeyCompToQY(SString& text)
{
    // The conversion HasKeywordDefinedCompMatrix makes, taken as it is.
    SString value;
    ESpilloverKeywordType found = kSpilloverKeywordCOMP;
    ConvertedCompKeyword(*this, value, found, text);
}

void FSample::ConvertCompKeywordValue(SString& value, ESpilloverKeywordType kind, SString& text)
{
    (void)ConvertKeywordMatrix(value, kind, text);
    // A matrix no event can be solved by is no compensation either.
    if (!text.IsEmpty() && !SpillTextSolvable(text)) text.Clear();
}

// Returns true only for a "$COMP" matrix that cannot be inverted. False covers success and refusal
// alike, and a non-empty text marks success. The result is built in out and assigned last, so a
// refusal halfway leaves text empty. Value and text must be different objects, because text is
// cleared before value is read.
bool FSample::ConvertKeywordMatrix(SString& value, ESpilloverKeywordType kind, SString& text)
{
    text.Clear();
    const SpillTokens tokens = SplitSpilloverValue(value);
    const SInt32 n = SpillInteger(tokens[0]);
    const int64_t side = n;
    SString out;

    if (kind == kSpilloverKeywordCOMP) {
        if (!SpillSideFits(n, side * side + 1, tokens.size())) return false;
        const size_t nn = size_t(n) * size_t(n);
        std::vector<float> t(nn);
        for (size_t i = 0; i < nn; ++i) {
            bool read = false;
            // Values are first taken as percentages, so 100 becomes 1. A diagonal that is zero or
            // unreadable becomes 1, meaning that the parameter counts fully towards itself.
            t[i] = SpillFloat(tokens[1 + i], &read) * 0.01f;
            if (i / size_t(n) == i % size_t(n) && (!read || t[i] == 0)) t[i] = 1;
        }
        // If nothing exceeds 0.03 after the division, the file held fractions, not percentages,
        // and the division is undone. Raw values 1 and 0.05 become 0.01 and 0.0005 and are then
        // scaled back to 1 and 0.05.
        bool fractions = true;
        for (float v : t)
            if (v > 0.03f) fractions = false;
        if (fractions)
            for (float& v : t) v *= 100;
        auto at = [&](SInt32 r, SInt32 c) { return t[size_t(r) * size_t(n) + size_t(c)]; };
        std::vector<SInt32> used;
        for (SInt32 j = 0; j < n; ++j) {
            // A parameter takes part if its diagonal is not a plain 1 or if its row or column has
            // a nonzero value off the diagonal. In a 3 x 3 matrix with ones on the diagonal and
            // one other value at row 0, column 1, parameters 0 and 1 are used and 2 is dropped.
            bool u = at(j, j) != 1.0f && at(j, j) != 0.01f;
            for (SInt32 k = 0; k < n && !u; ++k)
                if (k != j && (at(j, k) != 0 || at(k, j) != 0)) u = true;
            if (u) used.push_back(j);
        }
        const SInt32 m = SInt32(used.size());
        if (m < 2) return false;
        std::vector<float> inv(size_t(m) * size_t(m));
        // Copies the used part transposed, since j picks the column and k the row of the source.
        // Invert then works in place, and its result is what the text carries.
        for (SInt32 j = 0; j < m; ++j)
            for (SInt32 k = 0; k < m; ++k) inv[size_t(j) * size_t(m) + size_t(k)] = at(used[size_t(k)], used[size_t(j)]);
        if (!Compensation::Invert(inv.data(), m)) return true;
        AppendSpillHeader(out);
        // "$COMP" carries no names, so they come from the sample. With an "FL1" parameter present,
        // position 2 is looked up as "FL3"; otherwise it is the third fluorescence parameter.
        // Positions refer to the full matrix, not to the reduced one.
        const bool hasFL1 = FindParmIndex(SString("FL1")) >= 0;
        std::vector<GParameter*> fluorescence;
        if (!hasFL1) {
            for (SInt16 i = 0; i < GetNParms(); ++i) {
                GParameter* p = GetParmNoLoad(i);
                if (p != nullptr && GParameter::IsFluorescenceParameter(p->Name(), p)) fluorescence.push_back(p);
            }
        }
        for (SInt32 j = 0; j < m; ++j) {
            const SInt32 position = used[size_t(j)];
            GParameter* p = nullptr;
            if (!hasFL1) {
                if (size_t(position) < fluorescence.size()) p = fluorescence[size_t(position)];
            } else {
                p = SpillParmNamed(*this, ("FL" + std::to_string(position + 1)).c_str());
            }
            if (p == nullptr) return false;
            const std::string name(p->Name().Data(), size_t(p->Name().Length()));
            if (SpillHasLineBreaker(name)) return false;
            if (j > 0) out.Append('\t');
            out.Append(p->Name());
        }
        out.Append('\r');
        for (SInt32 j = 0; j < m; ++j) {
            for (SInt32 k = 0; k < m; ++k) {
                if (k > 0) out.Append('\t');
                out.Append(inv[size_t(j) * size_t(m) + size_t(k)], 0);
            }
            out.Append('\r');
        }
        text.Assign(out);
        return false;
    }

    // Spillover form: n, n names or parameter numbers, n x n values.
    if (!SpillSideFits(n, side + side * side + 1, tokens.size())) return false;
    bool numbers = false;
    // The first name decides for all of them. In the other kinds a name made of digits stays a
    // name.
    if (kind == kSpilloverKeywordSPILLOVER) numbers = SString(tokens[1].c_str()).IsNumericString(false);
    AppendSpillHeader(out);
    SString creator, system;
    GetKeywordValue(SString("CREATOR"), creator, true);
    GetKeywordValue(SString("$SYS"), system, true);
    for (SInt32 i = 0; i < n; ++i) {
        std::string name;
        if (numbers) {
            const SInt32 p = SpillInteger(tokens[size_t(1 + i)]);
            // Checked before the subtraction and the narrowing to SInt16, so the index passed on
            // lies within the sample's parameters.
            if (p < 1 || p > GetNParms()) return false;
            GParameter* parm = GetParmNoLoad(SInt16(p - 1));
            if (parm == nullptr || parm->GetKind() != kParmMeasured) return false;
            if (creator.IsEqual(SString("Qyntel")) && parm->Name().StartsWith("<")) return false;
            name.assign(parm->Name().Data(), size_t(parm->Name().Length()));
        } else {
            name = tokens[size_t(1 + i)];
        }
        if (SpillHasLineBreaker(name)) return false;
        if (i > 0) out.Append('\t');
        out.Append(name.c_str());
    }
    out.Append('\r');
    // For these creators and systems a value with names is read by columns. With n = 2, row 0,
    // column 1 comes from token 5 instead of token 4. Values that use parameter numbers are read
    // by rows in all cases.
    const bool transposed =
        !numbers && (SpillEndsWith(creator, "3.1") || SpillEndsWith(creator, "4.0") || SpillEndsWith(creator, "4.0.1") ||
                     (SpillStartsWith(creator, "BD FACSCanto") && SpillContains(creator, "v.1")) ||
                     (SpillStartsWith(system, "Summit") && (SpillContains(system, "4.0") || SpillContains(system, "4.1"))));
    bool identity = true;
    for (SInt32 r = 0; r < n; ++r) {
        for (SInt32 c = 0; c < n; ++c) {
            const size_t k = size_t(1 + n) + (transposed ? size_t(c) * size_t(n) + size_t(r) : size_t(r) * size_t(n) + size_t(c));
            // Spaces around a number would end its field early in the text.
            const std::string v = SpillTrimSpaces(tokens[k]);
            if (SpillHasLineBreaker(v) || v.find(' ') != std::string::npos) return false;
            // The test compares numbers, so "1" and "1.0" count alike, while the token goes into
            // the text as written and loses no digits.
            if (SpillFloat(v) != (r == c ? 1.0f : 0.0f)) identity = false;
            out.Append(v.c_str());
            out.Append(c + 1 < n ? '\t' : '\r');
        }
    }
    // An identity matrix is no compensation.
    if (identity) return false;
    text.Assign(out);
    return false;
}

// Hash is 0 whenever the result is false. With a memo, both outcomes are kept, so a sample without
// a matrix is not searched again.
bool FSample::GetMatrixHashValue(UInt32& hash)
{
    KeywordMatrixMemo* memo = KeywordMemoOf(*this);
    if (memo != nullptr && memo->hashed) {
        hash = memo->hash;
        return memo->hashFound;
    }
    const bool found = HashKeywordMatrix(hash);
    if (memo != nullptr) {
        memo->hashed = true;
        memo->hashFound = found;
        memo->hash = hash;
    }
    return found;
}

bool FSample::HashKeywordMatrix(UInt32& hash)
{
    hash = 0;
    SString text;
    ConvertKeyCompToQY(text);
    if (text.IsEmpty()) return false;
    // The wells of a plate carry one matrix: the last text's hash is kept.
    thread_local std::string tLastText;
    thread_local UInt32 tLastHash = 0;
    const std::string_view converted(text.Data(), static_cast<size_t>(text.Length()));
    if (!tLastText.empty() && converted == tLastText) {
        hash = tLastHash;
        return true;
    }
    // Values that agree to 3 figures are the same matrix.
    SString joined;
    std::string token;
    // Rewrites one field into joined. Numbers are rounded, names go in unchanged, and an empty
    // field counts as the number 0. For instance, 0.1234 and 0.12341 both become 0.123.
    auto flush = [&](bool first) {
        if (!first) joined.Append('\t');
        SString t(token.c_str());
        if (token.empty() || t.IsNumericString(true)) {
            float v = 0;
            t.CopyTo(v);
            joined.Append(v, 3);
        } else {
            joined.Append(t);
        }
        token.clear();
    };
    bool first = true;
    for (SInt32 i = 0; i < text.Length(); ++i) {
        const char ch = text.Data()[i];
        // Line ends and tabs are treated alike, so joined is one tab-separated run of fields.
        if (ch == '\r' || ch == '\t') {
            flush(first);
            first = false;
        } else {
            token.push_back(ch);
        }
    }
    // A converted text ends in '\r', so this adds a last field for the empty token. It is part of
    // what gets hashed: leaving it out would change the hashes.
    flush(first);
    hash = static_cast<UInt32>(joined.HashValue());
    tLastText.assign(converted);
    tLastHash = hash;
    return true;
}

// Writes the spillover form that ConvertKeywordMatrix reads: the side, the row names, then the
// values row by row. Matrices that are not square or have fewer than two rows give false and an
// empty value.
bool FSample::GetCompMatrixAsKeyword(SString& value)
{
    value.Clear();
    AssignedCompMatrix m;
    if (!m.Read(*this, true) || m.rows < 2 || m.rows != m.cols) return false;
    // A name holding a comma would shift every later item of the value.
    for (SInt32 i = 0; i < m.rows; ++i)
        if (std::string(m.rowNames[i]->Data(), size_t(m.rowNames[i]->Length())).find(',') != std::string::npos)
            return false;
    value.Append(m.rows);
    for (SInt32 i = 0; i < m.rows; ++i) {
        value.Append(',');
        value.Append(*m.rowNames[i]);
    }
    for (SInt32 r = 0; r < m.rows; ++r)
        for (SInt32 c = 0; c < m.cols; ++c) {
            value.Append(',');
            // Turns column storage into row order. In a 2 x 2 matrix the second value written is
            // row 0, column 1, which is values[2].
            value.Append(float(m.values[r + c * m.rows]), 0);
        }
    return true;
}

// Gives 0 when no matrix is assigned or it does not parse. The matrix text is parsed anew on each
// call, as in the methods below, so loops over names or elements repeat that work.
SInt32 FSample::GetCompMatrixNFluors()
{
    AssignedCompMatrix m;
    return m.Read(*this, false) ? m.rows : 0;
}

SInt32 FSample::GetCompMatrixNDetectors()
{
    AssignedCompMatrix m;
    return m.Read(*this, false) ? m.cols : 0;
}

// Here n counts from 1, up to GetCompMatrixNFluors. Outside that range the name comes back empty.
bool FSample::GetCompMatrixFluorName(SInt32 n, SString& name)
{
    name.Clear();
    AssignedCompMatrix m;
    if (!m.Read(*this, false) || n < 1 || n > m.rows) return false;
    name.Assign(*m.rowNames[n - 1]);
    return true;
}

// The counterpart for columns: n runs from 1 to GetCompMatrixNDetectors, which may differ from the
// number of rows.
bool FSample::GetCompMatrixDetName(SInt32 n, SString& name)
{
    name.Clear();
    AssignedCompMatrix m;
    if (!m.Read(*this, false) || n < 1 || n > m.cols) return false;
    name.Assign(*m.colNames[n - 1]);
    return true;
}

bool FSample::GetCompMatrixElement(SInt32 row, SInt32 column, float& value)
{
    value = 0;
    AssignedCompMatrix m;
    if (!m.Read(*this, true) || m.values == nullptr || row < 1 || row > m.rows || column < 1 || column > m.cols)
        return false;
    // Row and column count from 1 and the values lie by columns: with 3 rows, row 2, column 3 is
    // values[1 + 2 * 3], that is values[7].
    value = float(m.values[(row - 1) + (column - 1) * m.rows]);
    return true;
}
