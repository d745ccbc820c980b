/*
 * Keeps a list of keyword commands, each a row of text cells, and carries them out on a sample's
 * keywords. ReadText or SetSearch fills the rows, Check tests their form and completes Search rows
 * without a keyword, and Execute works through them in order, so a later row sees what an earlier
 * one wrote. Check and Execute both walk a Join block as Match rows, then Define or Conditional
 * rows, then EndJoin, and must agree on that layout. The last function registers the related
 * workspace commands with their status rules.
 */
#include "Source/Documents/Workspace/FKeywordCommands.h"

#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"

#include <algorithm>
#include <cctype>

namespace {

// Check writes this mark into a Search row with a blank keyword, and Execute compares it exactly,
// case included.
constexpr const char* kAnyKeyword = "*AnyKeyword*";

// Works byte by byte and keeps the length, which DoKeywordReplace relies on when it uses positions
// from the upper-cased copy in the original. The cast to unsigned char is needed because toupper
// is undefined for negative values.
std::string KwUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool KwStartsWith(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

bool KwSameCaseless(std::string_view a, std::string_view b) { return KwUpper(a) == KwUpper(b); }

// A cell past the end of its row reads as empty. Short rows are normal, since ReadText drops
// trailing blank cells. The static string keeps the returned reference valid.
const std::string& KwCell(const FKeywordCommands::Row& row, size_t index)
{
    static const std::string kEmpty;
    return index < row.size() ? row[index] : kEmpty;
}

// A keyword the sample lacks reads as empty text, so callers cannot tell it from one with an empty
// value.
std::string KwValue(FSample* sample, const std::string& keyword)
{
    SString value;
    if (!sample->GetKeywordValue(SString(keyword.c_str()), value, false)) return {};
    return StdOfSString(value);
}

void KwSet(FSample* sample, const std::string& keyword, const std::string& value)
{
    SString v;
    v.Assign(value.data(), static_cast<SInt32>(value.size()));
    sample->SetKeywordValue(SString(keyword.c_str()), v, true, false);
}

// Accepts whole operator names in any case, whereas MatchSearchOperator goes by the beginning for
// some of them.
bool KwIsSearchOperator(const std::string& text)
{
    const std::string u = KwUpper(text);
    return u == "EQUALS" || u == "CONTAINS" || u == "STARTS" || u == "ENDS" || u == "ISBLANK" || u == "IS BLANK";
}

bool KwIsWord(const FKeywordCommands::Row& row, const char* word) { return KwSameCaseless(KwCell(row, 0), word); }

}  // namespace

// Empty text counts as blank too, since all_of is true for an empty range.
bool FKeywordCommands::IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

void FKeywordCommands::ReadText(std::string_view text)
{
    fRows.clear();
    std::string all(text);
    // Both kinds of line end become a carriage return. A CR LF pair then yields an extra empty
    // line, which is dropped below. The return added at the end closes the last line, so the loop
    // handles it like the others.
    std::replace(all.begin(), all.end(), '\n', '\r');
    all.push_back('\r');
    size_t start = 0;
    for (size_t end = all.find('\r'); end != std::string::npos; start = end + 1, end = all.find('\r', start)) {
        Row row;
        const std::string_view line(all.data() + start, end - start);
        size_t cellStart = 0;
        // Splits at tabs. A line of "Copy", "A", "B" and a final tab gives four cells, of which
        // the blank last one is then trimmed, leaving three.
        for (;;) {
            const size_t tab = line.find('\t', cellStart);
            row.emplace_back(line.substr(cellStart, tab == std::string_view::npos ? line.npos : tab - cellStart));
            if (tab == std::string_view::npos) break;
            cellStart = tab + 1;
        }
        while (!row.empty() && IsBlank(row.back())) row.pop_back();
        if (row.empty() || KwStartsWith(row[0], "//")) continue;
        fRows.push_back(std::move(row));
    }
}

void FKeywordCommands::SetSearch(const std::string& keyword, const std::string& searchOperator,
                                 const std::string& searchText, const std::string& replaceOperator,
                                 const std::string& replacement)
{
    // Same cell order as a typed Search line, so Check and Execute need no special case for it.
    fRows.assign(1, Row{"Search", keyword, searchOperator, searchText, replaceOperator, replacement});
}

bool FKeywordCommands::Check(std::string& failure)
{
    auto fail = [&failure](size_t index, const std::string& message) {
        // Counts kept rows from 1; blank lines and lines starting with two slashes were dropped by
        // ReadText and are not counted.
        failure = std::to_string(index + 1) + ": " + message;
        return false;
    };
    for (size_t i = 0; i < fRows.size(); ++i) {
        Row& row = fRows[i];
        auto blank = [&row](size_t cell) { return IsBlank(KwCell(row, cell)); };
        if (KwIsWord(row, "Search")) {
            if (blank(1)) {
                row.resize(std::max<size_t>(row.size(), 2));
                row[1] = kAnyKeyword;
                continue;
            }
            if (blank(3)) return fail(i, "Blank search string (Search)");
            if (!KwIsSearchOperator(KwCell(row, 2))) return fail(i, "Invalid search operator (Search)");
            const std::string op = KwUpper(KwCell(row, 4));
            if (op != "REPLACE SEARCH" && op != "REPLACE KEYWORD") return fail(i, "Invalid replace operator (Search)");
        } else if (KwIsWord(row, "Copy") || KwIsWord(row, "Merge")) {
            if (blank(1) || blank(2)) return fail(i, "Blank keyword name (Replace or Merge)");
        } else if (KwIsWord(row, "Concatenate")) {
            if (blank(1)) return fail(i, "Blank keyword name (Concatenate)");
        } else if (KwIsWord(row, "Define")) {
            if (blank(1) || blank(4)) return fail(i, "Blank keyword name (Define)");
            if (!KwIsSearchOperator(KwCell(row, 2))) return fail(i, "Invalid search operator (Define)");
            if (blank(3)) return fail(i, "Blank search string (Define)");
        } else if (KwIsWord(row, "Join")) {
            size_t j = i + 1;
            // Width of the longest Match row, which fixes where a Conditional keeps its test:
            // keyword in cell m, operator in m + 1, search text in m + 2. A longest row of Match,
            // Tube, A, B has 4 cells, so the test sits in cells 4, 5 and 6.
            size_t m = 0;
            const size_t firstMatch = j;
            for (; j < fRows.size() && KwIsWord(fRows[j], "Match"); ++j) {
                const Row& match = fRows[j];
                if (IsBlank(KwCell(match, 1)) || IsBlank(KwCell(match, 2)))
                    return fail(i, std::string("Blank keyword or value in Match (Join)") +
                                       (j == firstMatch ? "No Match commands (Join)" : ""));
                m = std::max(m, match.size());
            }
            if (j == firstMatch) return fail(i, "No Match commands (Join)");
            const size_t firstAssignment = j;
            for (; j < fRows.size() && (KwIsWord(fRows[j], "Define") || KwIsWord(fRows[j], "Conditional")); ++j) {
                const Row& r = fRows[j];
                const bool conditional = KwIsWord(r, "Conditional");
                const char* tail = j == firstAssignment ? "No Define or Conditional commands (Join)" : "";
                if (IsBlank(KwCell(r, 1)) || IsBlank(KwCell(r, 2)))
                    return fail(i, std::string(conditional ? "Blank keyword or value in Conditional (Join)"
                                                           : "Blank keyword or value in Define (Join)") +
                                       tail);
                // A Define in a Join block has just a target keyword and its values, with no test
                // of its own to check.
                if (!conditional) continue;
                if (IsBlank(KwCell(r, m)) || IsBlank(KwCell(r, m + 2)))
                    return fail(i, std::string("Blank conditional Keyword or value in Conditional (Join)") + tail);
                if (!KwIsSearchOperator(KwCell(r, m + 1)))
                    return fail(i, std::string("Invalid search operator in Conditional (Join); maybe you have the "
                                               "wrong number of columns in the command?") +
                                       tail);
            }
            if (j == firstAssignment) return fail(i, "No Define or Conditional commands (Join)");
            if (j >= fRows.size() || !KwIsWord(fRows[j], "EndJoin"))
                return fail(i, "EndJoin does not follow Defines and Conditionals (Join)");
            i = j;   // on past the EndJoin
        }
    }
    return true;
}

// Ignores case in operator, value and search text. An empty search text matches any value for
// CONTAINS, STARTS and ENDS; an unknown operator matches nothing.
bool FKeywordCommands::MatchSearchOperator(const std::string& value, const std::string& searchOperator,
                                           const std::string& searchText)
{
    const std::string op = KwUpper(searchOperator);
    const std::string v = KwUpper(value);
    const std::string s = KwUpper(searchText);
    if (op == "EQUALS") return v == s;
    if (op == "CONTAINS") return v.find(s) != std::string::npos;
    if (KwStartsWith(op, "STARTS")) return KwStartsWith(v, s);
    // The size test comes first because the unsigned subtraction would wrap around for a value
    // shorter than the search text.
    if (KwStartsWith(op, "ENDS")) return v.size() >= s.size() && v.compare(v.size() - s.size(), s.size(), s) == 0;
    // The blank test looks at the value alone and ignores the search text.
    if (KwStartsWith(op, "ISBLANK") || KwStartsWith(op, "IS BLANK")) return IsBlank(value);
    return false;
}

void FKeywordCommands::DoKeywordReplace(FSample* sample, const SString& keyword, const Row& row)
{
    if (sample == nullptr) return;
    const std::string& searchOperator = KwCell(row, 2);
    const bool blankTest = KwStartsWith(KwUpper(searchOperator), "IS");
    SString current;
    const bool has = sample->GetKeywordValue(keyword, current, false);
    // A missing keyword is skipped, except under a blank test, where it counts as empty and so can
    // be given a value.
    if (!has && !blankTest) return;
    std::string value = has ? StdOfSString(current) : std::string();
    const std::string search = KwUpper(KwCell(row, 3));
    if (!MatchSearchOperator(value, searchOperator, search)) return;
    const std::string& replacement = KwCell(row, 5);
    std::string result;
    // The ninth character tells "Replace Search" from "Replace Keyword". A blank test has no found
    // text to exchange, so it sets the whole value whatever the replace operator says.
    if (!KwStartsWith(KwUpper(KwCell(row, 4)), "REPLACE S") || blankTest) {
        result = replacement;
    } else {
        // Found in an upper-cased copy, so ASCII letters match whatever
        // their case; an empty search text would never end.
        result = value;
        if (!search.empty()) {
            std::string upper = KwUpper(value);
            // Both strings get the same edits, so a position found in one holds in the other. The
            // search resumes behind the replacement, which is therefore not searched itself:
            // "abcAB" with AB replaced by "xab" becomes "xabcxab" and ends there.
            for (size_t at = upper.find(search); at != std::string::npos;
                 at = upper.find(search, at + replacement.size())) {
                result.replace(at, search.size(), replacement);
                upper.replace(at, search.size(), replacement);
            }
        }
    }
    KwSet(sample, StdOfSString(keyword), result);
}

void FKeywordCommands::Execute(FSample* sample, const std::vector<SString>& interesting) const
{
    if (sample == nullptr) return;
    for (size_t i = 0; i < fRows.size(); ++i) {
        const Row& row = fRows[i];
        if (KwIsWord(row, "Search")) {
            if (KwCell(row, 1) == kAnyKeyword) {
                // The caller's list decides which keywords "any" covers; a row that names its
                // keyword does not use the list.
                for (const SString& keyword : interesting) DoKeywordReplace(sample, keyword, row);
            } else {
                DoKeywordReplace(sample, SString(KwCell(row, 1).c_str()), row);
            }
        } else if (KwIsWord(row, "Define")) {
            // An absent keyword reads as empty here, so a blank test succeeds for it and the
            // target keyword is written.
            if (MatchSearchOperator(KwValue(sample, KwCell(row, 1)), KwCell(row, 2), KwCell(row, 3)))
                KwSet(sample, KwCell(row, 4), KwCell(row, 5));
        } else if (KwIsWord(row, "Copy")) {
            // A missing source keyword reads as empty, so the target is then set to empty text.
            KwSet(sample, KwCell(row, 2), KwValue(sample, KwCell(row, 1)));
        } else if (KwIsWord(row, "Merge")) {
            // Unlike Copy, this fills the target only while it is missing or blank, so an existing
            // value survives.
            if (IsBlank(KwValue(sample, KwCell(row, 2)))) KwSet(sample, KwCell(row, 2), KwValue(sample, KwCell(row, 1)));
        } else if (KwIsWord(row, "Concatenate")) {
            std::string joined;
            for (size_t c = 2; c < row.size(); ++c) {
                const std::string& part = row[c];
                // A cell starting with a quotation mark is literal text, and its closing mark may
                // be absent; other cells name keywords. With Name = T and Day = 3, the cells Name,
                // "-", Day join to T-3.
                if (!part.empty() && part[0] == '"') {
                    std::string literal = part.substr(1);
                    if (!literal.empty() && literal.back() == '"') literal.pop_back();
                    joined += literal;
                } else {
                    joined += KwValue(sample, part);
                }
            }
            KwSet(sample, KwCell(row, 1), joined);
        } else if (KwIsWord(row, "Join")) {
            size_t j = i + 1;
            size_t m = 0;
            // Pointers into fRows stay valid because the list is not changed while Execute runs.
            std::vector<const Row*> matches, assignments;
            for (; j < fRows.size() && KwIsWord(fRows[j], "Match"); ++j) {
                matches.push_back(&fRows[j]);
                m = std::max(m, fRows[j].size());
            }
            for (; j < fRows.size() && (KwIsWord(fRows[j], "Define") || KwIsWord(fRows[j], "Conditional")); ++j)
                assignments.push_back(&fRows[j]);
            if (j < fRows.size() && KwIsWord(fRows[j], "EndJoin")) ++j;
            i = j - 1;   // the block's rows are not carried out on their own
            // Values start at cell 2, so a width of 2 or less means the Match rows offer nothing
            // to compare.
            if (m <= 2) continue;
            // Zero means no column was found, which is unambiguous as value columns start at 2.
            size_t record = 0;
            // Takes the first column in which all Match rows agree with the sample. With rows
            // Match, Tube, A1, A2 and Match, Plate, P, P, a sample with Tube a2 and Plate p gets
            // column 3, and the assignments then write their own cell 3.
            for (size_t c = 2; c < m && record == 0; ++c) {
                const bool all = std::all_of(matches.begin(), matches.end(), [&](const Row* match) {
                    return KwSameCaseless(KwValue(sample, KwCell(*match, 1)), KwCell(*match, c));
                });
                if (all) record = c;
            }
            if (record == 0) continue;
            for (const Row* a : assignments) {
                // The test reads the sample as it is now, so an earlier assignment of the same
                // block can change its outcome.
                if (KwIsWord(*a, "Conditional") &&
                    !MatchSearchOperator(KwValue(sample, KwCell(*a, m)), KwCell(*a, m + 1), KwCell(*a, m + 2)))
                    continue;
                KwSet(sample, KwCell(*a, 1), KwCell(*a, record));
            }
        }
    }
}

// ---- the workspace's keyword commands -------------------------------------------------------------

void RegisterWorkspaceKeywordCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    // Shared by the two commands that need samples on duty; the other two have rules that accept
    // groups as well.
    constexpr WorkspaceStatusRule samplesOnDuty = [](Status& c) { return c.Other(c.s.samplesOnDuty); };
    table.Add('KeyW', [](Status& c) { return c.Other(c.s.sampleSelection || c.s.groupSelection); }, Call::OnTarget);
    table.Add('CpKw', samplesOnDuty, Call::OnTarget);
    table.Add('ValS', samplesOnDuty, Call::OnSamples);
    table.Add('SrEd', [](Status& c) { return c.Other(c.s.samplesOnDuty || c.s.groupsOnDuty); }, Call::OnTarget);
}
