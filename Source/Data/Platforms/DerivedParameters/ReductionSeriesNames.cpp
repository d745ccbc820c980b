/*
 * Parses parameter names to decide which reduction series, if any, they belong to. RSNSplitTail
 * cuts off the closing number pair and RSNMatches adds the tests of prefix, base and kind; the
 * public member tests, the splitter and the descriptor test rest on these two. The sample, menu
 * and list functions at the end apply the tests to each entry. Nothing is stored between calls,
 * and the helpers pass views into the caller's strings instead of copies.
 */
#include "Source/Data/Platforms/DerivedParameters/ReductionSeriesNames.h"

#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <string_view>

namespace {

// The view borrows the string's characters, so the string must outlive it and stay unchanged while
// it is used.
std::string_view RSNView(const SString& s)
{
    return std::string_view(s.Data(), static_cast<size_t>(s.Length()));
}

bool RSNAllDigits(std::string_view s)
{
    // An empty part is no number; without this test "PCA A /3" and "PCA A 1/" would pass.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Splits "<rest> <k>/<n>" at the last blank; k and n must be digits.
bool RSNSplitTail(std::string_view name, std::string_view& rest, std::string_view& k, std::string_view& n)
{
    // Searching from the end lets the base contain blanks: "PCA My base 2/5" is cut before "2/5".
    const size_t blank = name.rfind(' ');
    if (blank == std::string_view::npos)
        return false;
    const std::string_view tail = name.substr(blank + 1);
    // The first slash divides the tail, so in "1/2/3" n becomes "2/3" and fails the digit test.
    const size_t slash = tail.find('/');
    if (slash == std::string_view::npos)
        return false;
    // k and n are set before they are checked, so after a false answer they may hold rejected
    // text.
    k = tail.substr(0, slash);
    n = tail.substr(slash + 1);
    if (!RSNAllDigits(k) || !RSNAllDigits(n))
        return false;
    rest = name.substr(0, blank);
    return true;
}

// Expects digits only, and stops at the largest SInt32 instead of wrapping: "2147483648" gives
// 2147483647.
SInt32 RSNNumber(std::string_view digits)
{
    SInt64 value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 0x7FFFFFFF)
            return 0x7FFFFFFF;
    }
    return static_cast<SInt32>(value);
}

bool RSNMatches(std::string_view name, EReductionKind kind, std::string_view base)
{
    const std::string_view prefix = ReductionPrefix(kind);
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    std::string_view rest, k, n;
    // rest keeps the prefix's closing blank, so "PCA 1/3" (no blank left
    // for a base) belongs to no series.
    if (!RSNSplitTail(name.substr(prefix.size() - 1), rest, k, n) || rest.empty())
        return false;
    if (rest.substr(1) != base)
        return false;
    // The texts are compared, not their values, so "01/2" is no t-SNE member.
    if (kind == EReductionKind::kTSNE)
        return (k == "1" || k == "2") && n == "2";
    return true;
}

}  // namespace

const char* ReductionPrefix(EReductionKind kind)
{
    switch (kind) {
    case EReductionKind::kPCA: return "PCA ";
    case EReductionKind::kLDA: return "LDA ";
    case EReductionKind::kTSNE: return "tSNE ";
    }
    return "";
}

SString ReductionSeriesName(EReductionKind kind, const SString& base, SInt32 k, SInt32 n)
{
    SString name(ReductionPrefix(kind));
    name.Append(base);
    name.Append(' ');
    name.Append(k);
    name.Append('/');
    name.Append(n);
    return name;
}

bool IsReductionSeriesMember(const SString& name, EReductionKind kind, const SString& base)
{
    return RSNMatches(RSNView(name), kind, RSNView(base));
}

bool IsReductionSeriesMemberOrAll(const SString& name, EReductionKind kind, const SString& base)
{
    // A plain prefix test, so with an empty base even "PCA score" is accepted, though it has no
    // number pair.
    if (base.Length() == 0)
        return name.StartsWith(ReductionPrefix(kind));
    return IsReductionSeriesMember(name, kind, base);
}

bool SplitReductionSeriesName(const SString& name, EReductionKind& kind, SString& base, SInt32& k, SInt32& n)
{
    const std::string_view view = RSNView(name);
    for (EReductionKind candidate : {EReductionKind::kPCA, EReductionKind::kLDA, EReductionKind::kTSNE}) {
        const std::string_view prefix = ReductionPrefix(candidate);
        if (view.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view rest, kText, nText;
        // No prefix begins another one, so a failure after a matching prefix is final and the
        // other kinds need no try.
        if (!RSNSplitTail(view.substr(prefix.size() - 1), rest, kText, nText) || rest.empty())
            return false;
        const std::string_view baseText = rest.substr(1);
        // The base was cut from this same name, so only the t-SNE number rule can still fail here,
        // as for "tSNE A 1/3".
        if (!RSNMatches(view, candidate, baseText))
            return false;
        kind = candidate;
        // base must be a different object from name, because kText and nText still point into
        // name's characters.
        base.Assign(baseText.data(), static_cast<SInt32>(baseText.size()));
        k = RSNNumber(kText);
        n = RSNNumber(nText);
        return true;
    }
    return false;
}

bool ReductionSeriesOf(const SString& name, SString& series)
{
    EReductionKind kind;
    SString base;
    SInt32 k = 0, n = 0;
    // t-SNE names are split correctly but refused here, so they have no series text.
    if (!SplitReductionSeriesName(name, kind, base, k, n) || kind == EReductionKind::kTSNE)
        return false;
    series.Assign(ReductionPrefix(kind));
    series.Append(base);
    return true;
}

bool IsMemberOfReductionSeries(const SString& name, const SString& series)
{
    SString own;
    return ReductionSeriesOf(name, own) && RSNView(own) == RSNView(series);
}

bool ReductionDescriptorInSeries(const SString& descriptor, EReductionKind kind, const SString& base)
{
    const std::string_view text = RSNView(descriptor);
    if (RSNMatches(text, kind, RSNView(base)))
        return true;
    // The name is what comes before one of the ": " that start a stain.
    for (size_t at = text.find(": "); at != std::string_view::npos; at = text.find(": ", at + 1))
        if (RSNMatches(text.substr(0, at), kind, RSNView(base)))
            return true;
    return false;
}

bool SampleHasReductionSeries(FSample& sample, EReductionKind kind, const SString& base)
{
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
        GParameter* p = sample.GetParmNoLoad(i);
        if (p != nullptr && IsReductionSeriesMember(p->Name(), kind, base))
            return true;
    }
    return false;
}

bool MenuHasReductionSeries(const SMenuUtility& menu, EReductionKind kind, const SString& base)
{
    SString text;
    for (SInt32 item = 1; item <= menu.GetCount(); ++item) {
        menu.GetItemText(item, text);
        if (ReductionDescriptorInSeries(text, kind, base))
            return true;
    }
    return false;
}

SInt32 RemoveReductionSeriesFromMenu(SMenuUtility& menu, EReductionKind kind, const SString& base)
{
    SInt32 removed = 0;
    SString text;
    // Removing an item renumbers those after it; going backwards, the items still to be visited
    // keep their numbers. Going forwards would skip the second of two neighbouring members.
    for (SInt32 item = menu.GetCount(); item >= 1; --item) {
        menu.GetItemText(item, text);
        if (ReductionDescriptorInSeries(text, kind, base)) {
            menu.RemoveItem(item);
            ++removed;
        }
    }
    return removed;
}

SInt32 RemoveReductionSeriesFromList(SStringArray& names, EReductionKind kind, const SString& base)
{
    SInt32 removed = 0;
    // Backwards for the same reason as in the menu, but indexes here start at 0.
    for (SInt32 i = names.GetCount() - 1; i >= 0; --i) {
        if (IsReductionSeriesMember(*names[i], kind, base)) {
            names.Delete(i);
            ++removed;
        }
    }
    return removed;
}
