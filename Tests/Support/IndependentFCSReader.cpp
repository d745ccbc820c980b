/*
 * Turns the bytes of a list-mode file into a filled struct in one forward pass: HEADER offsets,
 * TEXT words, the layout that the keywords state, then DATA as columns of doubles. Each stage
 * relies on the checks of the one before, so their order matters. The first fault ends the pass
 * through Failed, which sets the error and empties the columns but keeps what was read until then.
 * ScaleValue and RuleBreaks work later on the stored struct; they look keywords up again and do
 * not go back to the bytes.
 */
#include "Tests/Support/IndependentFCSReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fcsread {

namespace {

std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// A whole unsigned decimal number, blanks around it allowed; false otherwise.
bool WholeNumber(const std::string& text, size_t& out)
{
    const std::string t = Trimmed(text);
    // Blank text succeeds with 0, so a blank HEADER offset, or a missing keyword passed as "",
    // reads as 0. Callers that cannot take 0 have to test for it themselves.
    if (t.empty()) {
        out = 0;
        return true;
    }
    if (!std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
    out = size_t(std::strtoull(t.c_str(), nullptr, 10));
    return true;
}

// A real number making up the whole text, blanks around it allowed.
bool RealNumber(const std::string& text, double& out)
{
    const std::string t = Trimmed(text);
    // strtod consumes nothing from an empty string, and the end test below would then pass, so
    // blank text is refused here.
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // The number has to reach the end of the text: "1.5x" stops at the x and is refused.
    return end == t.c_str() + t.size();
}

uint64_t Unsigned(const unsigned char* at, size_t bytes, bool little)
{
    // Builds the value from the most significant byte down, which for little-endian data means
    // from the last byte back. The bytes 34 12 (hex) give 0x12, then 0x1234. At most 8 bytes fit.
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned char b = little ? at[bytes - 1 - i] : at[i];
        v = v << 8 | b;
    }
    return v;
}

IndependentFCS Failed(IndependentFCS f, const std::string& why)
{
    f.error = why;
    f.columns.clear();
    return f;
}

}  // namespace

const std::string* IndependentFCS::Keyword(const std::string& key) const
{
    // The map holds upper-cased keys, so the key asked for is upper-cased too. The pointer leads
    // into the map and lasts only as long as that entry does.
    const auto it = keywords.find(Upper(key));
    return it == keywords.end() ? nullptr : &it->second;
}

std::string IndependentFCS::KeywordOr(const std::string& key, const std::string& fallback) const
{
    // The fallback stands in for an absent keyword only; one present with a blank value comes back
    // blank.
    const std::string* v = Keyword(key);
    return v != nullptr ? *v : fallback;
}

int IndependentFCS::Column(const std::string& name) const
{
    // Of several parameters with the same name, the first is found.
    for (size_t p = 0; p < names.size(); ++p)
        if (names[p] == name) return int(p);
    return -1;
}

std::string IndependentFCS::ParmKey(size_t p, const char* suffix)
{
    return "$P" + std::to_string(p + 1) + suffix;
}

double IndependentFCS::ScaleValue(size_t p, size_t e) const
{
    // at() throws std::out_of_range for a wrong index, and so for any index after a failed read,
    // when the columns are empty.
    const double v = columns.at(p).at(e);
    double step = 0;
    // Time is tried first, whatever the data type, and then skips amplifier and gain: 250 with a
    // $TIMESTEP of 0.01 gives 2.5. Without a usable step it goes on like any other parameter.
    if (Upper(names.at(p)) == "TIME" && RealNumber(KeywordOr("$TIMESTEP", ""), step) && step > 0) return v * step;
    if (dataType != 'I') return v;
    const std::string amplifier = KeywordOr(ParmKey(p, "E"), "0,0");
    const size_t comma = amplifier.find(',');
    double decades = 0, offset = 0;
    if (comma != std::string::npos && RealNumber(amplifier.substr(0, comma), decades) && decades > 0) {
        if (!RealNumber(amplifier.substr(comma + 1), offset) || offset <= 0) offset = 1;
        // With $PnE "4,1" and $PnR 1024, a stored 512 gives 1 x 10^(4 x 512 / 1024) = 100.
        return offset * std::pow(10.0, decades * v / ranges.at(p));
    }
    double gain = 0;
    // Reached only when the amplifier is not logarithmic. A stored 300 with a gain of 2 gives 150.
    if (RealNumber(KeywordOr(ParmKey(p, "G"), ""), gain) && gain > 0) return v / gain;
    return v;
}

std::vector<std::string> IndependentFCS::RuleBreaks() const
{
    std::vector<std::string> out;
    // Each further occurrence of a key made its own entry, so a key given three times is reported
    // twice.
    for (const std::string& key : repeatedKeys) out.push_back(key + " given twice");
    // Goes through the pairs rather than the map, so that a blank value of a repeated key is found
    // too.
    for (const auto& [key, value] : pairs)
        if (Trimmed(value).empty()) out.push_back(key + " has a blank value");
    std::vector<std::string> required = {"$BYTEORD", "$DATATYPE", "$MODE", "$NEXTDATA",
                                         "$PAR",     "$TOT",      "$BEGINDATA", "$ENDDATA"};
    for (size_t p = 0; p < parameters; ++p)
        for (const char* suffix : {"B", "E", "N", "R"}) required.push_back(ParmKey(p, suffix));
    for (const std::string& key : required)
        if (Keyword(key) == nullptr) out.push_back(key + " missing");
    // A HEADER offset of 0 leaves the place of DATA to the keywords, so there is nothing to
    // compare them with and the check is skipped.
    size_t stated = 0;
    if (dataBegin != 0 && (!WholeNumber(KeywordOr("$BEGINDATA", ""), stated) || stated != dataBegin))
        out.push_back("$BEGINDATA is not the HEADER's DATA begin");
    if (dataEnd != 0 && (!WholeNumber(KeywordOr("$ENDDATA", ""), stated) || stated != dataEnd))
        out.push_back("$ENDDATA is not the HEADER's DATA end");
    for (size_t p = 0; p < parameters; ++p) {
        const std::string e = KeywordOr(ParmKey(p, "E"), "0,0");
        const size_t comma = e.find(',');
        double f1 = 0, f2 = 0;
        // f1 and f2 must both be 0 or both be positive: "0,0" and "4,1" fit integer data, "4,0"
        // does not, and real data take only "0,0".
        if (comma == std::string::npos || !RealNumber(e.substr(0, comma), f1) || !RealNumber(e.substr(comma + 1), f2) ||
            f1 < 0 || (f1 == 0) != (f2 == 0) || f2 < 0 || (dataType != 'I' && f1 != 0))
            out.push_back(ParmKey(p, "E") + " \"" + e + "\" does not fit " + std::string(1, dataType) + " data");
        if (const std::string* g = Keyword(ParmKey(p, "G")); g != nullptr) {
            double gain = 0;
            // Written as !(gain > 0) so that a NaN, which strtod accepts, is refused as well.
            if (!RealNumber(*g, gain) || !(gain > 0) || (f1 > 0 && gain != 1))
                out.push_back(ParmKey(p, "G") + " \"" + *g + "\" does not fit $PnE \"" + e + "\"");
        }
    }
    return out;
}

IndependentFCS ParseIndependentFCS(const std::string& bytes, Leniency leniency)
{
    const bool lenient = leniency == Leniency::kInstrumentQuirks;
    IndependentFCS f;
    // 58 bytes are 10 before the offsets plus six offset fields of 8 bytes. The third field,
    // DATA's begin, starts at 10 + 8 x 2 = 26.
    if (bytes.size() < 58) return Failed(f, "shorter than a HEADER");
    f.version = bytes.substr(0, 6);
    if (f.version.compare(0, 3, "FCS") != 0) return Failed(f, "no FCS version");
    size_t* offsets[] = {&f.textBegin, &f.textEnd, &f.dataBegin, &f.dataEnd, &f.analysisBegin, &f.analysisEnd};
    for (size_t i = 0; i < 6; ++i)
        if (!WholeNumber(bytes.substr(10 + 8 * i, 8), *offsets[i])) return Failed(f, "HEADER offset not a number");
    // textEnd is the place of the last TEXT byte, not one past it, so it must be below the file's
    // size. As it also lies beyond textBegin, TEXT has at least two bytes and a first one to take
    // as delimiter.
    if (f.textBegin < 58 || f.textEnd <= f.textBegin || f.textEnd >= bytes.size())
        return Failed(f, "TEXT outside the file");

    // TEXT: the first byte is the delimiter; a doubled delimiter stands for
    // one inside a keyword or value.
    const std::string text = bytes.substr(f.textBegin, f.textEnd - f.textBegin + 1);
    const char d = text[0];
    f.delimiter = d;
    std::vector<std::string> words;
    std::string word;
    // True while the current word has at least one character. It tells an unfinished last word
    // from the nothing after a closing delimiter.
    bool open = false;
    // The lenient case has to come first, because the doubled delimiter it looks for also matches
    // the second case. Strictly, "/A/1//2/" gives A = "1/2". "/K//N/5/" strictly gives the key
    // "K/N" with the value 5, but leniently an empty K and then N = 5, since an even count of
    // words means that a keyword is being read.
    for (size_t i = 1; i < text.size(); ++i) {
        // A doubled delimiter right after a keyword: the keyword's value is empty.
        if (lenient && text[i] == d && i + 1 < text.size() && text[i + 1] == d && words.size() % 2 == 0 && open) {
            words.push_back(word);
            words.emplace_back();
            word.clear();
            open = false;
            ++i;
        } else if (text[i] == d && i + 1 < text.size() && text[i + 1] == d) {
            word += d;
            open = true;
            ++i;
        } else if (text[i] == d) {
            words.push_back(word);
            word.clear();
            open = false;
        } else {
            word += text[i];
            open = true;
        }
    }
    // Some writers end TEXT with blanks after the last delimiter.
    if (open && lenient)
        word.erase(std::remove_if(word.begin(), word.end(), [](unsigned char c) { return c < 32; }), word.end());
    // A last value without its closing delimiter is kept, while mere blanks there are dropped; as
    // a word of their own they would make the count odd.
    if (open && !Trimmed(word).empty()) words.push_back(word);
    if (words.size() % 2 != 0) return Failed(f, "TEXT has a keyword without a value");
    for (size_t i = 0; i < words.size(); i += 2) {
        f.pairs.emplace_back(words[i], words[i + 1]);
        const std::string key = Upper(words[i]);
        // emplace leaves an existing entry alone and reports false, which is how a repeated key is
        // noticed.
        if (!f.keywords.emplace(key, words[i + 1]).second) f.repeatedKeys.push_back(key);
    }

    // The layout the keywords state.
    if (Upper(Trimmed(f.KeywordOr("$MODE", "L"))) != "L") return Failed(f, "not list mode");
    const std::string type = Upper(Trimmed(f.KeywordOr("$DATATYPE", "")));
    if (type != "I" && type != "F" && type != "D") return Failed(f, "$DATATYPE not I, F or D");
    f.dataType = type[0];
    const std::string order = Trimmed(f.KeywordOr("$BYTEORD", ""));
    if (order == "1,2,3,4" || order == "1,2")
        f.littleEndian = true;
    else if (order == "4,3,2,1" || order == "2,1")
        f.littleEndian = false;
    else
        return Failed(f, "$BYTEORD neither little- nor big-endian");
    if (!WholeNumber(f.KeywordOr("$PAR", ""), f.parameters) || f.parameters == 0) return Failed(f, "no $PAR");
    if (!WholeNumber(f.KeywordOr("$TOT", ""), f.events)) return Failed(f, "$TOT not a number");
    size_t begin = f.dataBegin, end = f.dataEnd;
    // An offset field of 8 digits cannot hold a place past 99,999,999; larger files put 0 there
    // and state the offsets in TEXT. If either one is 0, both are taken from the keywords.
    if (begin == 0 || end == 0) {
        if (!WholeNumber(f.KeywordOr("$BEGINDATA", ""), begin) || !WholeNumber(f.KeywordOr("$ENDDATA", ""), end))
            return Failed(f, "DATA offsets not numbers");
    }
    // Widths may differ between parameters, so the size of an event is their sum: 16 and 32 bits
    // make 6 bytes.
    size_t eventBytes = 0;
    for (size_t p = 0; p < f.parameters; ++p) {
        size_t b = 0;
        double r = 0;
        if (!WholeNumber(f.KeywordOr(IndependentFCS::ParmKey(p, "B"), ""), b)) return Failed(f, "$PnB not a number");
        // Read as a real number because a range may be 2^64, which no 64-bit integer holds.
        if (!RealNumber(f.KeywordOr(IndependentFCS::ParmKey(p, "R"), ""), r) || r <= 0)
            return Failed(f, "$PnR missing or not positive");
        if (f.dataType == 'I' ? (b != 8 && b != 16 && b != 32 && b != 64) : b != (f.dataType == 'F' ? 32u : 64u))
            return Failed(f, "$PnB does not fit $DATATYPE");
        f.names.push_back(f.KeywordOr(IndependentFCS::ParmKey(p, "N"), ""));
        f.bits.push_back(int(b));
        f.ranges.push_back(r);
        eventBytes += b / 8;
    }
    // DATA placed before TEXT must end before TEXT begins, and the stated end may overshoot the
    // events but not fall short of them.
    if (lenient) {
        // DATA may lie before TEXT, and its end may overshoot the events or
        // the file: the $TOT events from its beginning are read when the
        // file holds them.
        if (begin < 58 || (begin <= f.textEnd && begin + eventBytes * f.events > f.textBegin) ||
            begin + eventBytes * f.events > bytes.size() || end + 1 < begin + eventBytes * f.events)
            return Failed(f, "DATA outside the file");
    } else {
        if (begin < f.textEnd || end >= bytes.size() || end + 1 < begin) return Failed(f, "DATA outside the file");
        // The end is inclusive: 100 events of two 16-bit values are 400 bytes, from 1000 to 1399.
        if (end + 1 - begin != eventBytes * f.events) return Failed(f, "DATA length is not $TOT events of $PAR values");
    }

    // The loop tests no bounds of its own and relies on the length checks above.
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + begin;
    f.columns.assign(f.parameters, std::vector<double>(f.events));
    // The file stores whole events one after another; the columns turn this round to one vector
    // per parameter.
    for (size_t e = 0; e < f.events; ++e) {
        for (size_t p = 0; p < f.parameters; ++p) {
            const size_t n = size_t(f.bits[p]) / 8;
            const uint64_t raw = Unsigned(at, n, f.littleEndian);
            at += n;
            double v = 0;
            if (f.dataType == 'F') {
                uint32_t u = uint32_t(raw);
                float x;
                // The bits are copied, not converted: 0x3F800000 has to become 1.0, not
                // 1065353216.
                std::memcpy(&x, &u, 4);
                v = x;
            } else if (f.dataType == 'D') {
                std::memcpy(&v, &raw, 8);
            } else {
                // Bits above the range are not part of the value.
                const double range = f.ranges[p];
                // The mask is the smallest power of two not below the range, less one. Ranges of
                // 1000 and 1024 both give 1023, so a raw 3077 becomes 5. Above 2^63 the shift runs
                // out to 0, and from 2^64 on the cast would not fit; both leave every bit in
                // place.
                uint64_t mask = ~uint64_t(0);
                if (range < 18446744073709551616.0) {
                    uint64_t top = 1;
                    while (top < uint64_t(range) && top != 0) top <<= 1;
                    if (top != 0) mask = top - 1;
                }
                v = double(raw & mask);
            }
            f.columns[p][e] = v;
        }
    }
    return f;
}

IndependentFCS ReadIndependentFCS(const std::string& path, Leniency leniency)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        IndependentFCS f;
        f.error = "cannot open " + path;
        return f;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseIndependentFCS(bytes, leniency);
}

}  // namespace fcsread
