/*
 * Keeps a logical formula over other populations, in which each variable "G" plus digits is an
 * index into a list of population paths. TryParsingForBooleanGate turns typed text into that
 * formula and list, and streams and XML carry the two together. For a calculation,
 * ComputeDependents has the operands' gates computed and GetMasks then gives one mask per
 * variable; both take the variables from CheckedVariables and must treat negation alike.
 * OperandsResolve and ReachesItself answer beforehand, by return value, whether the formula fits
 * its paths and whether the gate depends on itself.
 */
#include "Source/Data/Gates/FBooleanGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/StringUtilities.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parser/SimpleParser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kNoticeMissingBooleanOperand = 197;

std::string Upper(std::string s)
{
    for (char& c : s)
        c = SString::ToUpper(c);
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Case-insensitive search from `from` (A to Z folded, as the text is
// compared upper-cased).
size_t FindCaseless(const std::string& text, const std::string& what, size_t from = 0)
{
    // An empty search text counts as absent. Callers loop until nothing is found, and an empty
    // match would keep them looping without end.
    if (what.empty() || what.size() > text.size())
        return std::string::npos;
    // Folding goes character by character and keeps the length, so a position found in the folded
    // copy is valid in the original text.
    const std::string t = Upper(text), w = Upper(what);
    return t.find(w, from);
}

// The first occurrence of what standing as a word: after the start, a blank
// or "(", before the end, a blank or ")".
size_t FindWholeWord(const std::string& text, const std::string& what)
{
    // A rejected hit moves the search on by one character only. For "AB" in "ABC AB" the hit at 0
    // fails because "C" follows, and the one at 4 is returned.
    for (size_t at = FindCaseless(text, what); at != std::string::npos;
         at = FindCaseless(text, what, at + 1)) {
        const bool startOK = at == 0 || IsBlank(text[at - 1]) || text[at - 1] == '(';
        const size_t end = at + what.size();
        const bool endOK = end == text.size() || IsBlank(text[end]) || text[end] == ')';
        if (startOK && endOK)
            return at;
    }
    return std::string::npos;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement is not searched again. Runs
    // can therefore survive one pass: three blanks with two replaced by one become two, not one.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// No fields at all for an empty text.
std::vector<std::string> Split(const std::string& s, char separator)
{
    return s.empty() ? std::vector<std::string>() : SplitAt(s, separator);
}

// The path written relative to a gate made under the parent: one "/" per
// level to climb to the deepest common ancestor, then the way down.
std::string RelativeForm(const std::string& parentPath, const std::string& path)
{
    const std::vector<std::string> parent = Split(parentPath, '/');
    std::vector<std::string> parts = Split(path, '/');
    size_t k = 0;
    while (k < parts.size() && k < parent.size() && parts[k] == parent[k]) {
        // Shared leading names are emptied but keep their separators, so the joined text starts
        // with k slashes when a name follows them.
        parts[k].clear();
        ++k;
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += '/';
        text += parts[i];
    }
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    // The slashes needed are the parent's levels below the common ancestor plus one for the new
    // gate itself. Parent "A/B" and path "A/C" share k = 1, so m = 2 and "/C" becomes "//C"; path
    // "A/B/C" has k = 2 and m = 1, so "//C" is cut to "/C".
    const size_t m = parent.size() - k + 1;
    if (m < k)
        text.erase(0, std::min(k - m, text.size()));
    else if (m > k)
        text.insert(0, m - k, '/');
    return text;
}

bool ParsesAsFormula(const SString& specification)
{
    // The interpreter reports bad text by throwing from its constructor, so building one and
    // dropping it is the whole test.
    try {
        SimpleFunctionInterpreter interpreter(specification);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

FBooleanGate::FBooleanGate() { Init(); }

FBooleanGate::FBooleanGate(const FBooleanGate& source, SInt16 gateBit, FPopulationNode* population)
    : FGate(source, gateBit, population), fSpecification(source.fSpecification), fPaths(source.fPaths)
{
    // Runs after the formula and paths are copied and leaves them alone; it only makes the copy
    // start as not calculating and with no operand missing.
    Init();
}

FBooleanGate::FBooleanGate(UInt32, SCommonStreamIO& stream, FSample*)
{
    Init();
    // The order of reading mirrors WriteSelf: the formula first, then the paths, either as a list
    // or through the shared table.
    stream >> fSpecification;
    SStringArray* table = stream.GetBGCompression();
    if (stream.GetVersion() >= 120 && table) {
        SInt32 v = 0;
        stream >> v;
        SString joined;
        // Zero or less announces a list not seen before, whose text follows; a positive number
        // refers back to an earlier one. The first list arrives as -1 (index 0) and its repetition
        // as 1. A value of 0 gives index -1 and is refused. Widening before the negation keeps the
        // smallest SInt32 from overflowing.
        if (v <= 0) {
            const SInt64 index = -static_cast<SInt64>(v) - 1;
            // A new list must take the next free slot, otherwise later references would pick the
            // wrong paths.
            if (index != table->GetCount())
                Throw_(err_BadStreamData);
            stream >> joined;
            *(*table)[table->GetCount()] = joined;
        } else {
            const SInt32 index = v - 1;
            if (index >= table->GetCount())
                Throw_(err_BadStreamData);
            joined = *(*table)[index];
        }
        fPaths.Clear();
        // The tab is the separator WriteSelf joins with. An empty text gives no paths at all, not
        // one empty path.
        const std::vector<std::string> parts = Split(StdOfSString(joined), '\t');
        for (size_t i = 0; i < parts.size(); ++i)
            *fPaths[static_cast<SInt32>(i)] = SStringOfStd(parts[i]);
    } else if (!fPaths.StreamFrom(stream)) {
        Throw_(err_BadStreamData);
    }
}

FBooleanGate::~FBooleanGate() = default;

void FBooleanGate::Init()
{
    fGateType = kGateTypeBoolean;
    fCalculating = 0;
    fMissingNode = 0;
}

void FBooleanGate::WriteSelf(SCommonStreamIO& stream)
{
    FGate::WriteSelf(stream);
    stream.LogMilestone(SString("Boolean gate specifics."), SString());
    stream << fSpecification;
    SStringArray* table = stream.GetBGCompression();
    if (!table) {
        if (!fPaths.StreamTo(stream))
            Throw_(writErr);
        return;
    }
    SString joined;
    // Gates with the same paths share one table entry, so the joined text is written once per
    // table and later gates write only its number.
    fPaths.Concatenate(joined, SString("\t"));
    const SInt32 n = table->GetCount();
    for (SInt32 i = 0; i < n; ++i) {
        if ((*table)[i]->IsEqual(joined)) {
            stream << static_cast<SInt32>(i + 1);
            return;
        }
    }
    *(*table)[n] = joined;
    // The one is added so that entry 0 also has a sign: -1 when new, 1 when repeated. The entry
    // goes into the table here just as the reader adds it, which keeps both numberings in step.
    stream << static_cast<SInt32>(-(n + 1));
    stream << joined;
}

void FBooleanGate::StreamSelfToXML(SXMLElement* element)
{
    FGate::StreamSelfToXML(element);
    element->AddAttribute("specification", fSpecification);
    auto paths = std::make_unique<SXMLElement>(SString("GatePaths"), 1);
    paths->AddElement(fPaths.StreamToXML());
    // Ownership passes to the parent element, hence the release.
    element->AddElement(paths.release());
}

void FBooleanGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (!element)
        return;
    FGate::StreamSelfFromXML(element, context);
    // Both fields are emptied first, so an absent attribute or "GatePaths" element leaves them
    // empty and not with their former contents.
    fSpecification.Clear();
    element->GetAttributeValue("specification", fSpecification);
    fPaths.Clear();
    SXMLElement* paths = nullptr;
    if (element->GetNextUnreadElement("GatePaths", paths) && paths)
        fPaths.StreamFromXML(SXMLElement::Unwrap(paths, XMLElem_StringArray));
}

// Compares the text and the order of the paths, not the logic: "G0&G1" and "G1&G0" are different
// gates here. The base comparison has to reject gates of another type, since the cast below is
// asserted.
bool FBooleanGate::IsGateEquivalent(FGate* other)
{
    if (!FGate::IsGateEquivalent(other))
        return false;
    auto* boolean = dynamic_cast<FBooleanGate*>(other);
    AssertMsg_(boolean, "comparator");
    return fSpecification.IsEqual(boolean->fSpecification) && fPaths == boolean->fPaths;
}

// Returns the former state, so that a caller can put it back or notice that a calculation was
// already running.
bool FBooleanGate::SetCalculating(bool calculating)
{
    const bool previous = fCalculating != 0;
    fCalculating = calculating ? 1 : 0;
    return previous;
}

// True for a plain chain of "and" terms such as "G0&!G1", where a "!" can only apply to a single
// variable. "!(G0&G1)" gives false, because there the negation covers a group.
bool FBooleanGate::IsWithoutAlternatives(const SString& specification)
{
    return specification.Find('|') < 0 && specification.Find('(') < 0;
}

// The first occurrence that stands alone decides; later ones are not examined. Blanks between "!"
// and the name are skipped, so "! G1" counts as negated, while "G1" is not found inside "G10".
bool FBooleanGate::IsVariableNegated(const SString& specification, const SString& variable)
{
    const std::string s = StdOfSString(specification), v = StdOfSString(variable);
    if (v.empty())
        return false;
    for (size_t at = s.find(v); at != std::string::npos; at = s.find(v, at + 1)) {
        const size_t end = at + v.size();
        if (end < s.size() && std::isalnum(static_cast<unsigned char>(s[end])))
            continue;  // a longer name that begins with this one
        if (at > 0 && std::isalnum(static_cast<unsigned char>(s[at - 1])))
            continue;
        size_t p = at;
        while (p > 0 && IsBlank(s[p - 1]))
            --p;
        return p > 0 && s[p - 1] == '!';
    }
    return false;
}

// Delivers the names in the interpreter's order, which need not be the order of the paths. The
// formula must parse and have as many variables as there are paths; both are asserted, and the
// caught exception only leads to the first assertion.
void FBooleanGate::CheckedVariables(SStringArray& names)
{
    names.Clear();
    std::unique_ptr<SimpleFunctionInterpreter> interpreter;
    try {
        interpreter = std::make_unique<SimpleFunctionInterpreter>(fSpecification);
    } catch (...) {
    }
    AssertMsg_(interpreter != nullptr, "false");
    const SInt32 nValues = interpreter->GetNumberOfVariables();
    AssertMsg_(nValues == fPaths.GetCount(), "nValues == fPaths.GetCount()");
    for (SInt32 i = 0; i < nValues; ++i)
        interpreter->GetVariableName(i, *names[i]);
}

// Null for an index outside the list, which includes the -1 that VariableIndex returns for a
// malformed name.
FPopulationNode* FBooleanGate::ResolvePath(SInt32 index) const
{
    if (index < 0 || index >= fPaths.GetCount())
        return nullptr;
    const SString& path = *fPaths[index];
    return GatePopulationAccess::Get().FindByPath(fPopulation, path, path.StartsWith('/'));
}

bool FBooleanGate::PathUnresolved() const
{
    // Without a population there is nothing to resolve against, so false here does not prove that
    // the paths exist.
    if (fPopulation == nullptr) return false;
    for (SInt32 i = 0; i < fPaths.GetCount(); ++i)
        if (ResolvePath(i) == nullptr) return true;
    return false;
}

namespace {

// The path index a variable stands for: its name without the "G".
SInt32 VariableIndex(const SString& name)
{
    SString digits;
    name.Substring(digits, 1);
    SInt32 index = -1;
    // "G12" gives 12; a bare "G" or text that is no number gives -1.
    if (digits.IsEmpty() || digits.CopyTo(index) != 1)
        return -1;
    return index;
}

}  // namespace

// Accepts a formula only when each path is used by exactly one variable. With two paths "G0&G1"
// passes, "G0&G0" fails at the repeated index and "G0" alone fails at the final count.
bool FBooleanGate::OperandsResolve(bool withPaths) const
{
    const std::string spec = StdOfSString(fSpecification);
    const SInt32 n = fPaths.GetCount();
    std::vector<bool> seen(size_t(std::max<SInt32>(n, 0)), false);
    SInt32 variables = 0;
    for (size_t i = 0; i < spec.size();) {
        const char c = spec[i];
        if (IsBlank(c) || c == '&' || c == '|' || c == '!' || c == '(' || c == ')') {
            ++i;
            continue;
        }
        if (c != 'G') return false;
        size_t j = i + 1;
        while (j < spec.size() && std::isdigit(static_cast<unsigned char>(spec[j]))) ++j;
        // Digits beyond any path count are no operand either.
        if (j == i + 1 || j - i - 1 > 9 || (j < spec.size() && spec[j] == 'G')) return false;
        // At most nine digits get this far, so the value fits even a 32-bit long.
        const long index = std::strtol(spec.substr(i + 1, j - i - 1).c_str(), nullptr, 10);
        if (index >= n || seen[size_t(index)]) return false;
        seen[size_t(index)] = true;
        ++variables;
        i = j;
    }
    // Distinct indices below n that number n must cover every path. The scan ignores the order of
    // operators and variables, which is left to the interpreter.
    if (variables != n || !ParsesAsFormula(fSpecification)) return false;
    if (withPaths && fPopulation != nullptr)
        for (SInt32 i = 0; i < n; ++i)
            if (ResolvePath(i) == nullptr) return false;
    return true;
}

bool FBooleanGate::ReachesItself(SMemberMgr& manager) const
{
    // An operand is computed through every gate of its full mask: its own
    // and its ancestors'.
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    std::vector<const FBooleanGate*> pending{this};
    // Gates already queued are remembered, so a circle among other gates cannot keep the search
    // running.
    std::set<const FGate*> seen{this};
    while (!pending.empty()) {
        const FBooleanGate* gate = pending.back();
        pending.pop_back();
        for (SInt32 i = 0; i < gate->fPaths.GetCount(); ++i) {
            FPopulationNode* operand = gate->ResolvePath(i);
            if (operand == nullptr) continue;
            StMask mask(access.GetFullMask(operand));
            unsigned char* bytes = nullptr;
            SInt16 size = 0;
            GMM_MaskInfo(mask, bytes, size);
            for (SInt32 bit = 1; bit < SInt32(size) * 8; ++bit) {
                if (!GMM_TestBit(mask, SInt16(bit))) continue;
                FGate* member = manager.GetMember(SInt16(bit));
                // Tested before the set is consulted: this gate is in it from the start, so the
                // insertion below would pass over it silently.
                if (member == this) return true;
                auto* boolean = dynamic_cast<const FBooleanGate*>(member);
                // Only boolean gates have operands to follow; for other gates, or none, the cast
                // gives null.
                if (boolean != nullptr && seen.insert(boolean).second) pending.push_back(boolean);
            }
        }
    }
    return false;
}

void FBooleanGate::ComputeDependents()
{
    SStringArray names;
    CheckedVariables(names);
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    const bool andOnly = IsWithoutAlternatives(fSpecification);
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        FPopulationNode* node = ResolvePath(VariableIndex(*names[i]));
        if (node) {
            // In a pure "and" chain a negated operand is served by its not gate. GetMasks makes
            // the same choice, so the mask it asks for belongs to what was computed here.
            if (andOnly && IsVariableNegated(fSpecification, *names[i]))
                access.ComputeNotGate(node);
            else
                access.ComputePopulationGates(node);
        } else {
            SString path;
            if (fPopulation)
                access.Path(fPopulation, path);
            // A missing operand is reported with the path of this gate's own population, empty
            // without one, and the remaining operands are still computed.
            Notify(kNoticeMissingBooleanOperand, path);
        }
    }
}

// Entry i belongs to the i-th variable name, whose digits select the path. An operand without a
// valid mask keeps its place as -1 and sets fMissingNode, which each call starts by clearing.
void FBooleanGate::GetMasks(TSArray<SInt32>& masks)
{
    masks.Clear();
    fMissingNode = 0;
    SStringArray names;
    CheckedVariables(names);
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    const bool andOnly = IsWithoutAlternatives(fSpecification);
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        FPopulationNode* node = ResolvePath(VariableIndex(*names[i]));
        SInt32 mask = -1;
        if (node) {
            mask = andOnly && IsVariableNegated(fSpecification, *names[i]) ? access.GetNotMask(node)
                                                                           : access.GetFullMask(node);
        }
        if (mask < 0 || !GMM_MaskValid(mask)) {
            mask = -1;
            fMissingNode = 1;
        }
        masks[i] = mask;
    }
}

void FBooleanGate::GetCoordinateString(SString& out, FPopulationNode*)
{
    const std::string spec = StdOfSString(fSpecification);
    std::string text;
    // One pass over the formula, so an inserted path is not scanned for variables again. A number
    // without a path stays as written. "G0&!G1" with "/A" and "/B" ends as "/A and not /B".
    for (size_t i = 0; i < spec.size();) {
        if (spec[i] == 'G') {
            size_t j = i + 1;
            while (j < spec.size() && std::isdigit(static_cast<unsigned char>(spec[j])))
                ++j;
            if (j > i + 1) {
                const long n = std::strtol(spec.substr(i + 1, j - i - 1).c_str(), nullptr, 10);
                if (n >= 0 && n < fPaths.GetCount()) {
                    text += StdOfSString(*fPaths[static_cast<SInt32>(n)]);
                    i = j;
                    continue;
                }
            }
        }
        text += spec[i++];
    }
    ReplaceAll(text, "|", " or ");
    ReplaceAll(text, "&", " and ");
    ReplaceAll(text, "!", " not ");
    // Neighbouring operators each bring their own blanks, and one pass can leave pairs behind,
    // hence the repetition.
    while (text.find("  ") != std::string::npos)
        ReplaceAll(text, "  ", " ");
    out = SStringOfStd(text);
}

bool FBooleanGate::TryParsingForBooleanGate(FAnalysisNode* parent, SStringArray& allPaths,
                                            SString& text, SString& outSpecification,
                                            SStringArray& outPaths)
{
    SString parentPath;
    if (parent)
        GatePopulationAccess::Get().PopulationPath(parent, parentPath);
    return TryParsingForBooleanGate(parentPath, allPaths, text, outSpecification, outPaths);
}

// Works on two copies: spec gets a variable for each path found, while work loses the path, so
// that only operators may remain there. "Live and not Dead" gives "G0 & ! G1" with both paths. The
// outputs are filled even when the result is false, so use them only after true.
bool FBooleanGate::TryParsingForBooleanGate(const SString& parentPopulationPath,
                                            SStringArray& allPaths, const SString& text,
                                            SString& outSpecification, SStringArray& outPaths)
{
    outPaths.Clear();
    std::string spec = StdOfSString(text), work = spec;
    SInt32 count = 0;
    auto variable = [&count]() { return "G" + std::to_string(count); };

    std::vector<std::string> paths;
    for (SInt32 i = 0; i < allPaths.GetCount(); ++i)
        paths.push_back(StdOfSString(*allPaths[i]));
    // Longer paths go first, because a shorter one could match part of them: "T" would otherwise
    // claim the start of "T cells".
    std::stable_sort(paths.begin(), paths.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

    for (const std::string& path : paths) {
        for (size_t at = FindWholeWord(work, path); at != std::string::npos;
             at = FindWholeWord(work, path)) {
            // The copies drift apart in length, so the place is looked up in each separately.
            const size_t inSpec = FindWholeWord(spec, path);
            if (inSpec == std::string::npos)
                break;
            *outPaths[count] = SStringOfStd(path);
            spec.replace(inSpec, path.size(), variable());
            work.erase(at, path.size());
            // Every occurrence gets its own variable and path entry, even for a repeated path: "A
            // or A" becomes G0 and G1. This keeps variables and paths equal in number, as
            // CheckedVariables demands.
            ++count;
        }
    }

    const std::string parent = StdOfSString(parentPopulationPath);
    for (const std::string& path : paths) {
        // Only what the full paths left over is tried in relative form, and that form is what gets
        // stored. The parent itself has an empty relative form, which is never found.
        const std::string relative = RelativeForm(parent, path);
        for (size_t at = FindCaseless(work, relative); at != std::string::npos;
             at = FindCaseless(work, relative)) {
            const size_t inSpec = FindCaseless(spec, relative);
            if (inSpec == std::string::npos)
                break;
            *outPaths[count] = SStringOfStd(relative);
            spec.replace(inSpec, relative.size(), variable());
            work.erase(at, relative.size());
            ++count;
        }
    }

    // Folding waits until the paths are replaced, so the stored ones keep the spelling of the
    // list; the variables are unaffected.
    spec = Upper(spec);
    work = Upper(work);
    for (const char* word : {"AND", "OR", "NOT"})
        ReplaceAll(work, word, "");
    ReplaceAll(spec, "AND", "&");
    ReplaceAll(spec, "OR", "|");
    ReplaceAll(spec, "NOT", "!");
    outSpecification = SStringOfStd(spec);

    // Only the numbers of brackets are compared here; their order is judged by the final parse.
    if (std::count(work.begin(), work.end(), '(') != std::count(work.begin(), work.end(), ')'))
        return false;
    std::erase_if(work, [](char c) { return c == '(' || c == ')' || IsBlank(c); });
    if (!work.empty())
        return false;
    // Operators that are missing or misplaced leave nothing behind in work, so they can only show
    // up when the formula is parsed.
    return ParsesAsFormula(outSpecification);
}
