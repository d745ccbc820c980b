/*
 * Takes the CR-separated text of a matrix apart into names, numbers, optional sections and the
 * break points of background gates. ParseCalcDimMgrMatrix drives a reader whose position only
 * moves forward, so header, names and value rows must be read in the order they stand in the text.
 * The background part is instead searched for in the whole text, wherever the reader has got to.
 */
#include "Source/Platforms/Compensation/FCalcDimMgrText.h"

#include "Source/Platforms/Compensation/FCalcDimMgr.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// With leading false, blanks at the front stay and count as part of the name.
std::string CalcDimTrimField(const std::string& s, bool leading = true)
{
    size_t b = 0;
    size_t e = s.size();
    if (leading)
        while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Numbers are read in the C locale whatever the process's; text that is no
// number reads as 0.
double CalcDimTokenValue(const std::string& token)
{
    // Made once and kept for the life of the process. Passing it to strtod_l avoids switching the
    // global locale, under which a decimal comma could change how 0.5 is read.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (token.empty()) return 0.0;
    return strtod_l(token.c_str(), nullptr, cLocale);
}

// The fields of one line split at TABs and spaces, trailing empty ones
// dropped.
std::vector<std::string> CalcDimLineFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string current;
    for (char c : line) {
        if (c == '\t' || c == ' ') {
            // Each separator closes a field, so 1, TAB, TAB, 2 gives three fields, the middle one
            // empty and later read as 0.
            fields.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    fields.push_back(current);
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

// Works on its own copy of the text. The position never passes the size, so reading at the end
// gives empty strings and does not throw.
class CalcDimTextReader {
public:
    explicit CalcDimTextReader(std::string text) : fText(std::move(text)) {}
    bool AtEnd() const { return fPos >= fText.size(); }
    // Up to the next CR (or the end); the position moves past the CR.
    std::string Line()
    {
        const size_t cr = fText.find('\r', fPos);
        const size_t end = cr == std::string::npos ? fText.size() : cr;
        std::string line = fText.substr(fPos, end - fPos);
        fPos = cr == std::string::npos ? fText.size() : cr + 1;
        return line;
    }
    // Up to the next TAB (or the end).
    std::string UpToTab()
    {
        // A CR does not stop this search, so the caller must stand on a line that has a TAB.
        const size_t tab = fText.find('\t', fPos);
        const size_t end = tab == std::string::npos ? fText.size() : tab;
        std::string field = fText.substr(fPos, end - fPos);
        fPos = tab == std::string::npos ? fText.size() : tab + 1;
        return field;
    }
    // Names up to the end of the line, trailing blanks of each removed.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (;;) {
            const size_t e = fText.find_first_of("\t\r", fPos);
            const size_t end = e == std::string::npos ? fText.size() : e;
            names.push_back(CalcDimTrimField(fText.substr(fPos, end - fPos), false));
            fPos = e == std::string::npos ? fText.size() : e + 1;
            // A CR ends the list and a TAB continues it, so there is at least one name, possibly
            // empty. The position is already past the separator here.
            if (e == std::string::npos || fText[e] == '\r') break;
        }
        return names;
    }
    // Appends to out, which lets successive calls collect rows. The field count must match
    // exactly, and on failure out is unchanged.
    bool Values(size_t count, std::vector<double>& out)
    {
        if (AtEnd()) return false;
        const std::vector<std::string> fields = CalcDimLineFields(Line());
        if (fields.size() != count) return false;
        for (const std::string& f : fields) out.push_back(CalcDimTokenValue(f));
        return true;
    }
    // False when the text ends before n lines have been passed.
    bool SkipLines(size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            if (AtEnd()) return false;
            Line();
        }
        return true;
    }

private:
    std::string fText;
    size_t fPos = 0;
};

// Only the line is raised to capitals, so upper must be given in capitals. Comparing lengths first
// keeps ORIGIN from matching ORIGINAL.
bool CalcDimSectionIs(const std::string& line, const char* upper)
{
    if (line.size() != std::char_traits<char>::length(upper)) return false;
    for (size_t i = 0; i < line.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != upper[i]) return false;
    return true;
}

}  // namespace

// TAB and CR divide fields and lines in the parser below, so a name holding one would shift
// everything after it. Empty text passes.
bool CalcDimMgrTextIsClean(const std::string& text)
{
    return text.find_first_of("\t\r\n") == std::string::npos;
}

bool ParseCalcDimMgrMatrix(const SString& text, FCalcDimMgrMatrixParts& out)
{
    // Nothing from an earlier parse survives. After a false return, out holds only the parts read
    // so far.
    out = FCalcDimMgrMatrixParts();
    const std::string whole(text.Data(), static_cast<size_t>(text.Length()));
    CalcDimTextReader reader(whole);
    out.name = CalcDimTrimField(reader.Line());
    // The second line is prefix, TAB, suffix.
    out.prefix = CalcDimTrimField(reader.UpToTab());
    out.suffix = CalcDimTrimField(reader.Line());
    if (reader.AtEnd()) return false;
    out.rowNames = reader.Names();
    // A spectral matrix has its own line of column names. Any other is square and uses the row
    // names for both sides.
    out.colNames = out.IsSpectral() ? reader.Names() : out.rowNames;
    out.rows = static_cast<long>(out.rowNames.size());
    out.cols = static_cast<long>(out.colNames.size());
    // Tested before the value rows are read and r * c values are allocated, so the limit also
    // bounds the memory used.
    if (out.rows > kCalcDimMgrMaxMatrixSide || out.cols > kCalcDimMgrMaxMatrixSide) return false;
    const size_t r = static_cast<size_t>(out.rows);
    const size_t c = static_cast<size_t>(out.cols);
    std::vector<double> byRow;
    for (size_t i = 0; i < r; ++i)
        if (!reader.Values(c, byRow)) return false;
    out.values.assign(r * c, 0.0);
    // The text runs row by row, but values are stored column by column. With 2 rows and 3 columns,
    // row 0 column 1 moves from byRow[1] to values[2].
    for (size_t i = 0; i < r; ++i)
        for (size_t j = 0; j < c; ++j) out.values[i + j * r] = byRow[i * c + j];

    // Sections may come in any order, and unknown lines are passed over. A known section that is
    // cut short fails the whole parse.
    while (!reader.AtEnd()) {
        const std::string line = CalcDimTrimField(reader.Line());
        // AF must be in capitals, while the longer tags match in any case.
        if (line == "AF" || CalcDimSectionIs(line, "AUTOFLUORESCENCE")) {
            if (!reader.SkipLines(1)) return false;
        } else if (CalcDimSectionIs(line, "ORIGINAL") || CalcDimSectionIs(line, "SPECEDITFACTORS")) {
            if (!reader.SkipLines(r)) return false;
        } else if (CalcDimSectionIs(line, "WEIGHTS")) {
            // Values appends, so without this a repeated section would make the list longer than
            // c.
            out.weights.clear();
            if (!reader.Values(c, out.weights)) return false;
        } else if (CalcDimSectionIs(line, "ORIGIN")) {
            out.origin.clear();
            if (!reader.Values(c, out.origin)) return false;
        }
    }

    // Break points of background gates: the lines after the one holding the
    // tag, found anywhere after the first character.
    const size_t tag = whole.find(kBackgroundInfoTag, 1);
    if (tag != std::string::npos) {
        out.hasBackground = true;
        size_t pos = whole.find('\r', tag);
        pos = pos == std::string::npos ? whole.size() : pos + 1;
        // Gives exactly one token list per row. A row past the end of the text gets an empty list,
        // while a blank line gets one empty token.
        for (size_t j = 0; j < r; ++j) {
            std::vector<std::string> tokens;
            if (pos < whole.size()) {
                const size_t cr = whole.find('\r', pos);
                const size_t end = cr == std::string::npos ? whole.size() : cr;
                const std::string line = whole.substr(pos, end - pos);
                size_t start = 0;
                for (;;) {
                    const size_t tab = line.find('\t', start);
                    tokens.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
                    if (tab == std::string::npos) break;
                    start = tab + 1;
                }
                pos = cr == std::string::npos ? whole.size() : cr + 1;
            }
            out.background.push_back(std::move(tokens));
        }
    }
    return true;
}
